/*
 * Reduces each server value to a comparable form and compares the results. A value is first tried
 * as a SQLite folder; when neither is one, both become PostgreSQL keys of host, port and database.
 * A folder and a server never match.
 */
#include "transfer/SameCatalogue.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/diagnostics/UserFolders.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"

namespace transfer {
namespace {
// The folder of a SQLite server value; nothing for a server.
std::optional<std::filesystem::path> SqliteFolder(const std::wstring& server) {
    // An empty value and "(local)" both mean the program's own data folder, so they match each
    // other and a sqlite: value that spells out that folder.
    if (server.empty() || server == L"(local)")
        return diag::ProgramFolder(diag::UserFolder::Data);
    // The 7 is the length of "sqlite:", matched in whatever case; the rest is the path as written.
    if (text::StartsWithNoCase(server, L"sqlite:"))
        return std::filesystem::path(text::ToUtf8(server.substr(7)));
    return std::nullopt;
}

std::filesystem::path Resolved(const std::filesystem::path& folder) {
    // weakly_canonical follows links in the part of the path that exists and tidies the rest, so a
    // folder not made yet can still be compared. On an error, only the spelling is normalised.
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    return error ? folder.lexically_normal() : resolved;
}

// host:port/database, lower case, the default port filled in.
std::wstring ServerKey(std::wstring server) {
    for (const std::wstring_view scheme : {L"postgresql://", L"postgres://"}) {
        if (text::StartsWithNoCase(server, scheme)) {
            server.erase(0, scheme.size());
            break;
        }
    }
    // What follows ? (options) does not change which catalogue it is.
    server = server.substr(0, server.find(L'?'));
    // The options are cut off before this, so a slash or @ inside them cannot be mistaken for part
    // of the address.
    std::wstring address = server.substr(0, server.find(L'/'));
    std::wstring database =
        server.find(L'/') == std::wstring::npos ? L"" : server.substr(server.find(L'/') + 1);
    while (!database.empty() && database.back() == L'/')
        database.pop_back();
    // The user in front (user@host) is another login to the same catalogue.
    if (const std::size_t at = address.rfind(L'@'); at != std::wstring::npos)
        address.erase(0, at + 1);
    // An IPv6 address has colons of its own inside brackets, so only a colon after the last
    // bracket starts a port: "[::1]" has none and gets :5432, while "[::1]:5433" keeps its own.
    const std::size_t bracket = address.rfind(L']');
    const std::size_t colon = address.rfind(L':');
    if (colon == std::wstring::npos || (bracket != std::wstring::npos && colon < bracket))
        address += L":5432";
    // Only the address is lowered; database names that differ in case stay different.
    return text::AsciiLower(address) + L"/" + database;
}
}  // namespace

bool SameCatalogue(const std::wstring& a, const std::wstring& b) {
    const std::optional<std::filesystem::path> first = SqliteFolder(a);
    const std::optional<std::filesystem::path> second = SqliteFolder(b);
    if (first || second) {
        if (!first || !second)
            return false;
        std::error_code error;
        // This compares the folders themselves, so links and mounts are seen through. It fails
        // when a folder does not exist, and the resolved paths then decide.
        if (std::filesystem::equivalent(*first, *second, error))
            return true;
        return Resolved(*first) == Resolved(*second);
    }
    return ServerKey(a) == ServerKey(b);
}

}  // namespace transfer
