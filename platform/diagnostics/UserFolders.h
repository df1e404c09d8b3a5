#pragma once
// The user's own folders for settings, data and the log, decided by one rule: the
// XDG_*_HOME variable when it is an absolute path (a relative one is ignored, as the XDG
// base directory rules say), else the usual folder under the home. The home is $HOME when
// it is an absolute path, else the user's entry in the password database. Never /tmp,
// never a relative path: with no home at all the answer is empty.

#include <filesystem>
#include <system_error>

namespace diag {

enum class UserFolder {
    Config,  // XDG_CONFIG_HOME, ~/.config
    Data,    // XDG_DATA_HOME, ~/.local/share
    State,   // XDG_STATE_HOME, ~/.local/state
};

// Absolute, or empty when there is no home.
std::filesystem::path HomeFolder();
// The base folder of that kind (without the program's own subfolder); empty when unknown.
std::filesystem::path UserFolderPath(UserFolder which);
// <base>/quendrix, or empty.
std::filesystem::path ProgramFolder(UserFolder which);

// Creates every missing folder of `path` private to the user (mode 0700).
std::error_code MakePrivateFolders(const std::filesystem::path& path);

}  // namespace diag
