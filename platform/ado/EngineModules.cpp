#include "platform/ado/EngineModules.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/diagnostics/Log.h"

// The module files, "a.so:b.so", of a program built to load its engines
// (quendrix_engine_modules in cmake/Quendrix.cmake); absent from one that links them all.
extern "C" __attribute__((weak)) const char* QuendrixEngineModules();

namespace ado {
namespace {

// The install's library folder, from the program's folder ("../lib/quendrix").
constexpr std::string_view kInstalledFolder = QUENDRIX_MODULE_FOLDER;

// Only the program's own folder and the install's, both from where the program really
// is: nothing from the environment or the working folder decides what code runs.
std::vector<std::filesystem::path> Folders() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder, (folder / kInstalledFolder).lexically_normal()};
}

bool Load(std::string_view module, std::string& whyNot) {
    std::string tried;
    for (const std::filesystem::path& folder : Folders()) {
        const std::filesystem::path file = folder / module;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            tried += (tried.empty() ? "" : ", ") + folder.string();
            continue;
        }
        // Never closed: the engine's code and its registration stay for the program's life.
        if (::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr) {
            diag::Write("ado", "loaded the engine module " + file.string());
            return true;
        }
        const char* reason = ::dlerror();
        whyNot = "the engine module " + file.string() +
                 " could not be loaded: " + (reason ? reason : "no reason given");
        return false;
    }
    whyNot = "the engine module " + std::string(module) + " is missing (looked in " +
             (tried.empty() ? "no folder: the program's own is unknown" : tried) + ")";
    return false;
}

}  // namespace

bool LoadEngineModules(std::string& whyNot) {
    static std::mutex lock;
    static std::set<std::string, std::less<>> loaded;
    std::lock_guard guard(lock);
    if (QuendrixEngineModules == nullptr)
        return true;
    for (std::string_view rest = QuendrixEngineModules(); !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string_view module = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (module.empty() || loaded.contains(module))
            continue;
        if (!Load(module, whyNot)) {
            diag::Write("ado", whyNot);
            return false;
        }
        loaded.emplace(module);
    }
    return true;
}

}  // namespace ado
