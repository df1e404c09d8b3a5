/*
 * Each lookup builds on another: the home feeds the base folder, the base feeds the program's
 * folder, and an empty path passes along unchanged to mean no place was found. Results are worked
 * out anew on each call, so a changed environment shows at once. The lookups create nothing;
 * making the folders is a separate step that answers with an error code.
 */
#include "platform/diagnostics/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace diag {
namespace {
std::filesystem::path Absolute(const char* value) {
    if (value == nullptr || value[0] != '/')
        return {};
    return std::filesystem::path(value).lexically_normal();
}

std::filesystem::path FromPasswordDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small. Doubling from 16384 stops at 1048576; if that is
    // still too small, the user counts as not found.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // pw_dir points into the buffer, so it must become a path before this function returns.
    return found != nullptr ? Absolute(found->pw_dir) : std::filesystem::path();
}
}  // namespace

std::filesystem::path HomeFolder() {
    if (std::filesystem::path home = Absolute(std::getenv("HOME")); !home.empty())
        return home;
    return FromPasswordDatabase();
}

std::filesystem::path UserFolderPath(UserFolder which) {
    const char* variable = "XDG_CONFIG_HOME";
    std::filesystem::path fallback = ".config";
    switch (which) {
        case UserFolder::Config:
            break;
        case UserFolder::Data:
            variable = "XDG_DATA_HOME";
            fallback = ".local/share";
            break;
        case UserFolder::State:
            variable = "XDG_STATE_HOME";
            fallback = ".local/state";
            break;
    }
    if (std::filesystem::path base = Absolute(std::getenv(variable)); !base.empty())
        return base;
    const std::filesystem::path home = HomeFolder();
    // Joining onto an empty home would give ".config", relative to the working directory.
    return home.empty() ? home : home / fallback;
}

std::filesystem::path ProgramFolder(UserFolder which) {
    const std::filesystem::path base = UserFolderPath(which);
    return base.empty() ? base : base / "quendrix";
}

std::error_code MakePrivateFolders(const std::filesystem::path& path) {
    std::filesystem::path built;
    for (const std::filesystem::path& part : path) {
        built /= part;
        // EEXIST also comes back for a plain file, so the last component is checked after the
        // loop.
        if (::mkdir(built.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        return {errno, std::generic_category()};
    }
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        return std::make_error_code(std::errc::not_a_directory);
    return {};
}

}  // namespace diag
