// The connection-string parser on any text, and the store's connection string built from
// any settings: whatever a setting holds, it comes back as that one value and cannot add
// or change another attribute.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/ado/Ado.h"
#include "platform/ado/ConnectionString.h"
#include "store/ConnectionString.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
using fuzz::Escaped;
using fuzz::Require;
using Values = std::map<std::wstring, std::wstring>;

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z')
            c -= L'a' - L'A';
    }
    return text;
}

std::string Describe(const Values& values) {
    std::string out;
    for (const auto& [key, value] : values)
        out += "  [" + Escaped(key) + "] = [" + Escaped(value) + "]\n";
    return out;
}

// Parses the text, checks each key, then writes the attributes back and parses that too; refused
// text ends after the checks on the result code and the offset.
void CheckParse(const std::wstring& text) {
    ado::ConnectionString parsed;
    // Starts at the largest value, so the range check below fails unless the parser sets the
    // offset, on success as well as on failure.
    std::size_t errorAt = ~std::size_t{0};
    const HRESULT hr = ado::ParseConnectionString(text, parsed, errorAt);
    const auto input = [&] { return "input: " + Escaped(text); };
    Require(hr == S_OK || hr == DB_E_BADINITSTRING, "answers S_OK or DB_E_BADINITSTRING", input);
    Require(errorAt <= text.size(), "the error offset lies within the text", input);
    if (hr != S_OK)
        return;

    std::wstring again;
    for (const auto& entry : parsed.values) {
        // Named references rather than structured bindings, because a C++17 lambda cannot capture
        // a binding and withKey needs the key.
        const std::wstring& key = entry.first;
        const std::wstring& value = entry.second;
        const auto withKey = [&] { return input() + "\nkey: " + Escaped(key); };
        // The empty test comes first, since front() and back() are undefined on an empty string.
        Require(!key.empty() && !IsBlank(key.front()) && !IsBlank(key.back()),
                "keys are non-empty and trimmed", withKey);
        Require(key.find_first_of(L"=;ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::wstring::npos,
                "keys are lower case and hold no = or ;", withKey);
        Require(parsed.Has(Upper(key)) && parsed.Get(Upper(key)) == value,
                "keys are found in any case", withKey);
        // The key goes in unquoted: the check above has ruled out = and ; in it, while a value may
        // hold either.
        again += key + L"=" + store::QuoteConnectionValue(value) + L";";
    }
    // What was read, written back with the store's quoting, reads back the same.
    ado::ConnectionString reparsed;
    const HRESULT hr2 = ado::ParseConnectionString(again, reparsed, errorAt);
    Require(hr2 == S_OK && reparsed.values == parsed.values, "parsed values survive quoting", [&] {
        return input() + "\nwritten back: " + Escaped(again) + "\nfirst:\n" +
               Describe(parsed.values) + "then:\n" + Describe(reparsed.values);
    });
}

// Settings cannot hold NUL (they come from C strings), so NUL separates the three.
void CheckBuilt(const std::wstring& text) {
    store::ConnectionSettings settings;
    std::wstring* fields[] = {&settings.server, &settings.user, &settings.password};
    std::size_t at = 0;
    for (std::wstring* field : fields) {
        // With "a", NUL, "b" the size is 3: server becomes "a", user "b", then at is 4 and the
        // loop stops, leaving password as constructed. Without this test substr would throw; at
        // equal to the size is allowed and gives an empty field.
        if (at > text.size())
            break;
        // find gives npos, the largest value, when no NUL is left, so min picks the end of the
        // text.
        const std::size_t end = std::min(text.find(L'\0', at), text.size());
        *field = text.substr(at, end - at);
        at = end + 1;
    }
    const std::wstring built = store::BuildConnectionString(settings);
    ado::ConnectionString parsed;
    std::size_t errorAt = 0;
    const HRESULT hr = ado::ParseConnectionString(built, parsed, errorAt);
    // Keys are in lower case, as the parser stores them. The maps must match exactly, so an extra
    // attribute fails, and so does an empty setting whose key is missing.
    const Values expected = {
        {L"provider", L"ViaDB"},
        {L"viadb remote provider", L"SQLOLEDB"},
        {L"viadb remote server", settings.server},
        {L"data source", L"(local)"},
        {L"initial catalog", L"test"},
        {L"user id", settings.user},
        {L"password", settings.password},
    };
    Require(hr == S_OK && parsed.values == expected,
            "the built string reads back as exactly the settings", [&] {
                return "built: " + Escaped(built) + "\nexpected:\n" + Describe(expected) +
                       "read:\n" + Describe(parsed.values);
            });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = fuzz::WideText(data, size);
    CheckParse(text);
    CheckBuilt(text);
    return 0;
}
