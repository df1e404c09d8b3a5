#pragma once
// Connection-string keys, server schemes and SQL keywords ignore ASCII case only; any
// other letter is part of a name and compares as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

constexpr wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c;
}

inline std::wstring AsciiLower(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        c = AsciiLower(c);
    return out;
}

// True when `text` starts with `prefix`, ignoring ASCII case.
constexpr bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
            return false;
    }
    return true;
}

}  // namespace text
