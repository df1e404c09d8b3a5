#include "store/Settings.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diagnostics/LateLibrary.h"
#include "platform/diagnostics/Log.h"
#include "platform/diagnostics/ReadAll.h"
#include "platform/diagnostics/UserFolders.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"

namespace store {
namespace {

// libinih, opened the first time a settings file is read: most starts have none.
struct IniLibrary {
    decltype(&::ini_parse_string) parseString = nullptr;
    decltype(&::ini_allow_multiline) allowMultiline = nullptr;
    decltype(&::ini_allow_inline_comments) allowInlineComments = nullptr;
    decltype(&::ini_use_stack) useStack = nullptr;
    decltype(&::ini_allow_realloc) allowRealloc = nullptr;
    decltype(&::ini_max_line) maxLine = nullptr;
    std::string whyNot;  // empty when opened
};

const IniLibrary& Ini() {
    static const IniLibrary ini = [] {
        diag::LateLibrary library(QUENDRIX_LIBINIH_SONAME);
        IniLibrary result;
        library.Bind("ini_parse_string", result.parseString);
        library.Bind("ini_allow_multiline", result.allowMultiline);
        library.Bind("ini_allow_inline_comments", result.allowInlineComments);
        library.Bind("ini_use_stack", result.useStack);
        library.Bind("ini_allow_realloc", result.allowRealloc);
        library.Bind("ini_max_line", result.maxLine);
        result.whyNot = library.WhyNot();
        return result;
    }();
    return ini;
}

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

// What the file's owner and mode allow, as ssh judges its configuration: a file that
// someone else could have written is not used at all.
std::wstring Unsafe(const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        return L"it is not a regular file";
    if (info.st_uid != ::geteuid())
        return L"it is not owned by you";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return L"others can change it (chmod go-w to fix)";
    return {};
}

std::wstring RefusedFile(const std::filesystem::path& path, const std::wstring& why) {
    return L"The settings file " + text::FromUtf8(text::ToPrintable(path.string())) +
           L" is not used: " + why + L".  Please fix it and start again.";
}

// The file's text; nothing when it is missing or closed to this user. A file that is
// there but may not be used sets `refused`. `ownerOnly` tells whether the file is closed to
// group and others.
std::optional<std::string> ReadFile(const std::filesystem::path& path, bool& ownerOnly,
                                    std::wstring& refused) {
    // Not blocking: a FIFO in the file's place would wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return std::nullopt;
        // A folder on the way closed to this user reads as no file, as before; anything else
        // in the file's place (a socket, a device) is refused.
        Note(path, std::string("cannot be read (") + std::strerror(error) + ")" +
                       (error == EACCES ? "; using defaults" : "; nothing of it is used"));
        if (error != EACCES) {
            refused = RefusedFile(
                path, L"it cannot be opened (" + text::FromUtf8(std::strerror(error)) + L")");
        }
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        refused = RefusedFile(path, L"its kind and owner cannot be read");
    } else {
        refused = Unsafe(info);
        if (!refused.empty()) {
            Note(path, text::ToUtf8(refused) + "; nothing of it is used");
            refused = RefusedFile(path, refused);
        }
    }
    if (refused.empty()) {
        ownerOnly = (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
        text.emplace();
        if (const int error = diag::ReadAll(fd, *text, kLongestFile); error == EFBIG) {
            Note(path, "is larger than " + std::to_string(kLongestFile) + " bytes");
            refused = RefusedFile(path, L"it is too large for a settings file");
            text.reset();
        } else if (error != 0) {
            Note(path, std::string("read failed (") + std::strerror(error) + ")");
            refused = RefusedFile(path, L"it could not be read");
            text.reset();
        }
    }
    ::close(fd);
    return text;
}

// The line number of the first line longer than kLongestLine, or 0.
std::size_t OverlongLine(std::string_view text) {
    std::size_t number = 1;
    for (std::size_t start = 0; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end - start > kLongestLine)
            return number;
        start = end + 1;
    }
    return 0;
}

// A server value can carry a password in each of libpq's forms: "user:pw@host" (with or
// without a scheme), "?password=" in a URI and "password=" in the keyword form, percent-encoded
// or in any case. It would be shown wherever the server is, so any of them refuses it.
bool ServerHoldsPassword(std::wstring_view server) {
    std::wstring plain;
    for (std::size_t i = 0; i < server.size(); ++i) {
        const auto hex = [&](std::size_t at) {
            const wchar_t c = at < server.size() ? text::AsciiLower(server[at]) : L'\0';
            return (c >= L'0' && c <= L'9')   ? c - L'0'
                   : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                                              : -1;
        };
        if (server[i] == L'%' && hex(i + 1) >= 0 && hex(i + 2) >= 0) {
            plain += static_cast<wchar_t>(hex(i + 1) * 16 + hex(i + 2));
            i += 2;
        } else {
            plain += text::AsciiLower(server[i]);
        }
    }
    for (std::size_t at = plain.find(L"password"); at != std::wstring::npos;
         at = plain.find(L"password", at + 1)) {
        const std::size_t next = plain.find_first_not_of(L" \t\r\n\v\f", at + 8);
        if (next != std::wstring::npos && plain[next] == L'=')
            return true;
    }
    std::wstring_view authority = plain;
    if (const std::size_t scheme = authority.find(L"://"); scheme != std::wstring_view::npos)
        authority.remove_prefix(scheme + 3);
    authority = authority.substr(0, authority.find_first_of(L"/?"));
    const std::size_t at = authority.rfind(L'@');
    return at != std::wstring_view::npos &&
           authority.substr(0, at).find(L':') != std::wstring_view::npos;
}

void Override(std::wstring& setting, const char* variable) {
    if (const char* value = std::getenv(variable))
        setting = text::FromUtf8(value);
}

}  // namespace

SettingsFile ParseSettingsText(std::string_view text) {
    SettingsFile file;
    const IniLibrary& ini = Ini();
    if (!ini.whyNot.empty()) {
        file.notes.push_back("could not be read: " + ini.whyNot);
        file.unparsed = true;
        return file;
    }
    // A value is everything after the `=`: a password may hold `;`. A line too long is
    // refused with the whole text, never split into a second setting.
    *ini.allowMultiline = false;
    *ini.allowInlineComments = false;
    *ini.useStack = false;
    *ini.allowRealloc = true;
    // Longer than any line ReadConnectionSettings lets through, so none is ever split.
    *ini.maxLine = static_cast<int>(kLongestLine) + 2;

    const std::string terminated(text.substr(0, text.find('\0')));
    file.overlongLine = OverlongLine(terminated);
    if (file.overlongLine != 0) {
        file.notes.push_back("line " + std::to_string(file.overlongLine) + " is longer than " +
                             std::to_string(kLongestLine) + " bytes; nothing of the file is used");
        return file;
    }
    const int result = ini.parseString(terminated.c_str(), OnSetting, &file);
    if (result > 0) {
        file.notes.push_back("line " + std::to_string(result) +
                             " is not a key = value line (later bad lines not counted)");
    } else if (result < 0) {
        file.notes.push_back("could not be parsed (out of memory)");
    }
    return file;
}

std::filesystem::path SettingsPath() {
    const std::filesystem::path folder = diag::ProgramFolder(diag::UserFolder::Config);
    return folder.empty() ? folder : folder / "connection.conf";
}

std::wstring RefusedServer(const ConnectionSettings& settings) {
    if (!ServerHoldsPassword(settings.server))
        return {};
    diag::Write("settings", "the server setting holds a password; it is not used");
    return L"The server setting holds a password, so it is not used.  Name only the host "
           L"there, and put the password in the password setting of connection.conf, in "
           L"QUENDRIX_PASSWORD or in ~/.pgpass.";
}

ConnectionSettings ReadConnectionSettings(std::wstring* refused) {
    ConnectionSettings settings;
    std::wstring why;
    const std::filesystem::path path = SettingsPath();
    bool ownerOnly = false;
    std::optional<std::string> text;
    if (!path.empty())
        text = ReadFile(path, ownerOnly, why);
    if (text) {
        SettingsFile file = ParseSettingsText(*text);
        for (const std::string& note : file.notes)
            Note(path, note);
        if (file.overlongLine != 0) {
            why =
                RefusedFile(path, L"line " + std::to_wstring(file.overlongLine) + L" is too long");
        } else if (file.unparsed) {
            why = RefusedFile(path, L"it could not be read");
        }
        if (file.server)
            settings.server = *file.server;
        if (file.user)
            settings.user = *file.user;
        if (file.password && why.empty()) {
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
    if (why.empty())
        why = RefusedServer(settings);
    if (!why.empty()) {
        // Nothing of a refused file is used, and a refused server is never shown.
        settings = ConnectionSettings();
    }
    if (refused != nullptr)
        *refused = std::move(why);
    return settings;
}

}  // namespace store
