#pragma once
// The three connection settings: defaults, then the settings file, then the environment.
// Nothing here ever writes a setting.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct ConnectionSettings {
    std::wstring server = L"(local)";
    std::wstring user;
    std::wstring password;
};

// What one settings file says. Notes describe lines that were not used, for the
// diagnostics log; they never quote a value.
struct SettingsFile {
    std::optional<std::wstring> server;
    std::optional<std::wstring> user;
    std::optional<std::wstring> password;
    std::vector<std::string> notes;
};

// Parses `key = value` lines (keys server, user, password; `;` or `#` starts a comment
// line). Any bytes are accepted; text after a NUL is not read.
SettingsFile ParseSettingsText(std::string_view text);

// $XDG_CONFIG_HOME/quendrix/connection.conf, or ~/.config/quendrix/connection.conf.
std::filesystem::path SettingsPath();

// The settings the store connects with. A password is taken from the file only when the
// file is readable by its owner alone. Every password met is registered as a secret of
// the diagnostics log.
ConnectionSettings ReadConnectionSettings();

}  // namespace store
