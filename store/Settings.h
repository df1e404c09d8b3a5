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

// A line longer than this refuses the file (it would be a value no setting needs); a
// file longer than kLongestFile too.
inline constexpr std::size_t kLongestLine = 8192;
inline constexpr std::size_t kLongestFile = 1 << 20;

// What one settings file says. Notes describe lines that were not used, for the
// diagnostics log; they never quote a value.
struct SettingsFile {
    std::optional<std::wstring> server;
    std::optional<std::wstring> user;
    std::optional<std::wstring> password;
    std::vector<std::string> notes;
    // The first line longer than kLongestLine; then nothing else is read.
    std::size_t overlongLine = 0;
    // The parser's library could not be opened: nothing of the file is read.
    bool unparsed = false;
};

// Parses `key = value` lines (keys server, user, password; `;` or `#` starts a comment
// line). Any bytes are accepted; text after a NUL is not read.
SettingsFile ParseSettingsText(std::string_view text);

// $XDG_CONFIG_HOME/quendrix/connection.conf, or ~/.config/quendrix/connection.conf (see
// UserFolders.h); empty when the user has no home.
std::filesystem::path SettingsPath();

// The settings the store connects with. The file is used only when it is a regular file
// of the user's own that nobody else can write, with no overlong line; its password only
// when the file is readable by its owner alone. A server with a password inside, in
// any of libpq's forms (user:pw@host, ?password=, password=), is refused. When the settings are
// refused, the answer is the defaults and `refused` (when given) says why, for the user, without
// any value.
ConnectionSettings ReadConnectionSettings(std::wstring* refused = nullptr);

// Why these settings may not be used (their server holds a password, which would be shown
// wherever the server is), for the user; empty when they may.
std::wstring RefusedServer(const ConnectionSettings& settings);

}  // namespace store
