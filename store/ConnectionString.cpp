/*
 * Builds the OLE DB connection string from fixed attributes and the server, user and password
 * settings. Each setting passes through QuoteConnectionValue, which asks NeedsQuotes first and
 * then picks the quote character that needs the least escaping.
 */
#include "store/ConnectionString.h"

namespace store {
namespace {
constexpr std::wstring_view kWhiteSpace = L" \t\r\n\v\f";

bool NeedsQuotes(std::wstring_view value) {
    // This must come first: front() and back() below are undefined on an empty view.
    if (value.empty())
        return false;
    if (value.find_first_of(L";'\"=") != std::wstring_view::npos)
        return true;
    return kWhiteSpace.find(value.front()) != std::wstring_view::npos ||
           kWhiteSpace.find(value.back()) != std::wstring_view::npos;
}
}  // namespace

std::wstring QuoteConnectionValue(std::wstring_view value) {
    if (!NeedsQuotes(value))
        return std::wstring(value);
    const bool hasDouble = value.find(L'"') != std::wstring_view::npos;
    const bool hasSingle = value.find(L'\'') != std::wstring_view::npos;
    // With only double quotes inside, single quotes enclose the value and nothing is doubled: a"b
    // becomes 'a"b'.
    if (hasDouble && !hasSingle)
        return L"'" + std::wstring(value) + L"'";
    std::wstring quoted = L"\"";
    // An inner double quote is written twice so that it does not close the value: a"b'c becomes
    // "a""b'c".
    for (wchar_t c : value) {
        quoted += c;
        if (c == L'"')
            quoted += c;
    }
    return quoted + L"\"";
}

std::wstring BuildConnectionString(const ConnectionSettings& settings) {
    return L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" +
           QuoteConnectionValue(settings.server) +
           L"; Data Source=(local); Initial Catalog=test; User ID=" +
           QuoteConnectionValue(settings.user) + L"; Password=" +
           QuoteConnectionValue(settings.password);
}

}  // namespace store
