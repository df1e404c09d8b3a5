#pragma once
// Connection-string keys, server schemes, SQL keywords, settings keys and window class
// names ignore ASCII case only; any other letter is part of a name and compares as it is.
// Unlike towlower, the answer never depends on the user's locale.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace text {

template <typename Char>
requires std::is_integral_v<Char>
constexpr Char AsciiLower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + (Char('a') - Char('A'))) : c;
}

inline std::wstring AsciiLower(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        c = AsciiLower(c);
    return out;
}

namespace detail {
template <typename Char>
constexpr bool EqualsNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}
}  // namespace detail

// True when the two are equal, ignoring ASCII case.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    return detail::EqualsNoCase(a, b);
}
constexpr bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    return detail::EqualsNoCase(a, b);
}

// True when `text` starts with `prefix`, ignoring ASCII case.
constexpr bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace text
