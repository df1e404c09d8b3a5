#include "transfer/ZipLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/diagnostics/Log.h"
#include "transfer/Refusal.h"

namespace transfer {
namespace {

// The file name the build linked against (its SONAME), so the same ABI is loaded.
constexpr const char* kLibrary = QUENDRIX_LIBZIP_SONAME;

template <typename Function>
void Bind(void* handle, const char* name, Function& function, std::string& missing) {
    // dlsym answers an object pointer; POSIX guarantees it converts to a function pointer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr)
        missing += (missing.empty() ? "" : ", ") + std::string(name);
}

struct Loaded {
    ZipLibrary library;
    std::string whyNot;  // empty when loaded
};

Loaded Load() {
    Loaded loaded;
    // Never closed: loaded once for the program's life.
    void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        loaded.whyNot = std::string(kLibrary) +
                        " could not be loaded: " + (reason != nullptr ? reason : "no reason given");
        return loaded;
    }
    ZipLibrary& zip = loaded.library;
    std::string missing;
    Bind(handle, "zip_open", zip.open, missing);
    Bind(handle, "zip_discard", zip.discard, missing);
    Bind(handle, "zip_get_num_entries", zip.getNumEntries, missing);
    Bind(handle, "zip_get_name", zip.getName, missing);
    Bind(handle, "zip_name_locate", zip.nameLocate, missing);
    Bind(handle, "zip_fopen_index", zip.fopenIndex, missing);
    Bind(handle, "zip_fread", zip.fread, missing);
    Bind(handle, "zip_fclose", zip.fclose, missing);
    Bind(handle, "zip_strerror", zip.strerror, missing);
    Bind(handle, "zip_file_strerror", zip.fileStrerror, missing);
    Bind(handle, "zip_error_init_with_code", zip.errorInitWithCode, missing);
    Bind(handle, "zip_error_strerror", zip.errorStrerror, missing);
    Bind(handle, "zip_error_fini", zip.errorFini, missing);
    if (!missing.empty())
        loaded.whyNot = std::string(kLibrary) + " lacks " + missing;
    return loaded;
}

}  // namespace

const ZipLibrary& Zip() {
    static const Loaded loaded = [] {
        Loaded result = Load();
        if (!result.whyNot.empty())
            diag::Write("transfer", "ZIP archives cannot be read: " + result.whyNot);
        return result;
    }();
    if (!loaded.whyNot.empty())
        throw Refusal("ZIP archives cannot be read: " + loaded.whyNot);
    return loaded.library;
}

}  // namespace transfer
