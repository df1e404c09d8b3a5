/*
 * Converts between numbers and text independently of the user's locale. Parsing goes through one
 * strict check that turns wide text into ASCII, then through from_chars, and yields no value for
 * anything that is not wholly a number in range. Float parsing builds on double parsing, and both
 * floating formats share one helper that differs only in its number of digits.
 */
#include "platform/framework/NumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace afx {
namespace {

constexpr std::wstring_view kSpaces = L" \t\r\n\v\f";

std::wstring_view Trim(std::wstring_view text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    // Empty or all-blank text leaves here, so the subtraction below never works with npos.
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The text as ASCII for the C library's locale-free conversions, after checking it is a
// plain decimal number: sign, digits, one point, an exponent. The sign is kept apart
// (from_chars takes no '+').
std::optional<std::string> DecimalText(std::wstring_view text, bool allowFraction) {
    text = Trim(text);
    std::string out;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        // A plus sign is accepted but not copied: "+42" becomes "42".
        if (text[i] == L'-')
            out += '-';
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        out += static_cast<char>(text[i++]);
        ++digits;
    }
    // Without fractions the scan stops at the point, so "1.5" fails the final length check instead
    // of being cut to 1.
    if (allowFraction) {
        if (i < text.size() && text[i] == L'.') {
            out += '.';
            ++i;
            while (i < text.size() && IsDigit(text[i])) {
                out += static_cast<char>(text[i++]);
                ++digits;
            }
        }
        // An exponent needs a digit before it and one after it: "e5" and "1e" are both refused,
        // while ".5e3" and "5." pass.
        if (digits > 0 && i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
            out += 'e';
            ++i;
            if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
                out += static_cast<char>(text[i++]);
            std::size_t exponentDigits = 0;
            while (i < text.size() && IsDigit(text[i])) {
                out += static_cast<char>(text[i++]);
                ++exponentDigits;
            }
            if (exponentDigits == 0)
                return std::nullopt;
        }
    }
    // Refuses a lone sign or point, and anything left over, such as the unit in "12 mm".
    if (digits == 0 || i != text.size())
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<int> ParseInt(std::wstring_view text) {
    const std::optional<std::string> ascii = DecimalText(text, false);
    if (!ascii)
        return std::nullopt;
    int value = 0;
    const char* end = ascii->data() + ascii->size();
    const auto [ptr, error] = std::from_chars(ascii->data(), end, value);
    // An int that does not fit is refused, not clamped: 2147483648 gives no value with a 32-bit
    // int.
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> ParseDouble(std::wstring_view text) {
    const std::optional<std::string> ascii = DecimalText(text, true);
    if (!ascii)
        return std::nullopt;
    double value = 0;
    const char* end = ascii->data() + ascii->size();
    const auto [ptr, error] =
        std::from_chars(ascii->data(), end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves `value` as it was, so strtod (in the C locale) tells a value
        // too large from one too small to hold, which is zero to a user.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
        // "1e999" becomes infinite and is refused; "1e-999" does not, and gives 0. The locale is
        // made once and kept for the life of the process; if it can't be made, the text is
        // refused.
        if (cLocale == nullptr || std::isinf(::strtod_l(ascii->c_str(), nullptr, cLocale)))
            return std::nullopt;
        return 0.0;
    }
    if (error != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(std::wstring_view text) {
    const std::optional<double> value = ParseDouble(text);
    // Checked before the cast, because converting a double beyond the float range is undefined:
    // "1e39" is a fine double but gives no float. Values too small for a float pass and may become
    // zero.
    if (!value || std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*value);
}

std::wstring FormatInt(int value) {
    return std::to_wstring(value);
}

namespace {
std::wstring FormatGeneral(double value, int digits) {
    // Negative zero compares equal to 0 and is replaced, so "-0" is never shown; infinities and
    // NaN go through unchanged.
    if (value == 0 || !std::isfinite(value))
        value = std::isfinite(value) ? 0.0 : value;
    char buffer[64];
    const auto [ptr, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (error != std::errc())
        return L"0";
    // The characters are plain ASCII, so widening them one by one is enough.
    return std::wstring(buffer, ptr);
}
}  // namespace

std::wstring FormatFloat(float value) {
    // Six digits hide the float's binary error: 0.1f is about 0.10000000149 as a double and prints
    // as 0.1. Larger values lose digits, as 1234567 prints as 1.23457e+06.
    return FormatGeneral(static_cast<double>(value), 6);
}

std::wstring FormatDouble(double value) {
    // Fifteen digits are what a double holds reliably: 0.1 + 0.2 prints as 0.3, so the text need
    // not parse back to the identical value.
    return FormatGeneral(value, 15);
}

}  // namespace afx
