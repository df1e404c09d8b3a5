#include "store/Settings.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diagnostics/Log.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"

namespace store {
namespace {

bool SameKey(const char* a, const char* b) {
    return text::EqualsNoCase(a, b);
}

int OnSetting(void* user, const char* section, const char* name, const char* value) {
    SettingsFile& file = *static_cast<SettingsFile*>(user);
    if (section[0] != '\0') {
        file.notes.push_back("key \"" + text::ToPrintable(name) + "\" in section [" +
                             text::ToPrintable(section) + "] ignored; the file has no sections");
        return 1;
    }
    std::optional<std::wstring>* target = nullptr;
    if (SameKey(name, "server")) {
        target = &file.server;
    } else if (SameKey(name, "user")) {
        target = &file.user;
    } else if (SameKey(name, "password")) {
        target = &file.password;
    }
    if (target == nullptr) {
        file.notes.push_back("unknown key \"" + text::ToPrintable(name) + "\" ignored");
        return 1;
    }
    *target = text::FromUtf8(value);
    return 1;
}

void Note(const std::filesystem::path& path, const std::string& text) {
    diag::Write("settings", path.string() + ": " + text);
}

void RegisterPassword(const std::wstring& password) {
    if (!password.empty())
        diag::RegisterSecret(text::ToUtf8(password));
}

// The file's text, or nothing when it is missing or unusable (then the log says why).
// `ownerOnly` tells whether the file is closed to group and others.
std::optional<std::string> ReadFile(const std::filesystem::path& path, bool& ownerOnly) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            Note(path,
                 std::string("cannot be read (") + std::strerror(errno) + "); using defaults");
        }
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Note(path, "is not a regular file; using defaults");
    } else {
        ownerOnly = (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
        text.emplace();
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                Note(path,
                     std::string("read failed (") + std::strerror(errno) + "); using defaults");
                text.reset();
                break;
            }
            text->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

void Override(std::wstring& setting, const char* variable) {
    if (const char* value = std::getenv(variable))
        setting = text::FromUtf8(value);
}

}  // namespace

SettingsFile ParseSettingsText(std::string_view text) {
    // A value is everything after the `=`: a password may hold `;`, and lines of any
    // length are read whole.
    ini_allow_multiline = false;
    ini_allow_inline_comments = false;
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = 1 << 20;

    SettingsFile file;
    const std::string terminated(text.substr(0, text.find('\0')));
    const int result = ini_parse_string(terminated.c_str(), OnSetting, &file);
    if (result > 0) {
        file.notes.push_back("line " + std::to_string(result) +
                             " is not a key = value line (later bad lines not counted)");
    } else if (result < 0) {
        file.notes.push_back("could not be parsed (out of memory)");
    }
    return file;
}

std::filesystem::path SettingsPath() {
    std::filesystem::path base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : "/") / ".config";
    }
    return base / "quendrix" / "connection.conf";
}

ConnectionSettings ReadConnectionSettings() {
    ConnectionSettings settings;
    const std::filesystem::path path = SettingsPath();
    bool ownerOnly = false;
    if (const std::optional<std::string> text = ReadFile(path, ownerOnly)) {
        SettingsFile file = ParseSettingsText(*text);
        for (const std::string& note : file.notes)
            Note(path, note);
        if (file.server)
            settings.server = *file.server;
        if (file.user)
            settings.user = *file.user;
        if (file.password) {
            RegisterPassword(*file.password);
            if (ownerOnly) {
                settings.password = *file.password;
            } else if (std::getenv("QUENDRIX_PASSWORD") == nullptr) {
                Note(path,
                     "can be read by group or others, so its password is ignored "
                     "(chmod 600 to use it)");
            }
        }
    }
    Override(settings.server, "QUENDRIX_SERVER");
    Override(settings.user, "QUENDRIX_USER");
    Override(settings.password, "QUENDRIX_PASSWORD");
    RegisterPassword(settings.password);
    return settings;
}

}  // namespace store
