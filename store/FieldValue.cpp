/*
 * Converts a column's VARIANT into text, an int or a float. For numbers, NumberIn gives a finite
 * double or nothing, and the int and float readers then apply the range of their own type. What
 * does not convert becomes empty text or 0 with a line in the log, while NULL and VT_EMPTY give
 * the same silently. The caller therefore cannot tell a stored 0 from an unreadable value.
 */
#include "store/FieldValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/diagnostics/Log.h"

namespace {

void NoteUnreadable(const VARIANT& value, const char* wanted) {
    diag::Write("store", "a column value of type " + std::to_string(value.vt) + " is not " +
                             wanted + "; read as empty");
}

// Decimal text such as "42", " -7.5 " or "1e3"; nothing else (no hex, inf or nan). Text
// of either width: every character of a number is ASCII, and no other is.
template <typename Char>
std::optional<double> NumberInText(std::basic_string_view<Char> text) {
    // Zero-terminated because the find calls take it as a C string; an array of Char serves both
    // text widths.
    constexpr Char kSpace[] = {' ', '\t', '\r', '\n', 0};
    const std::size_t first = text.find_first_not_of(kSpace);
    // Blank text is no number, and as it is not NULL either, the callers log it.
    if (first == std::basic_string_view<Char>::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    std::string narrow;
    for (Char c : text) {
        // Tested before narrowing, or U+0131 would be cut to 0x31 and pass as the digit 1. Where
        // char is signed, bytes above 0x7f show up as negative.
        if (static_cast<long>(c) < 0 || static_cast<long>(c) > 0x7f)
            return std::nullopt;
        narrow += static_cast<char>(c);
    }
    double number = 0;
    const char* end = narrow.data() + narrow.size();
    const auto [stop, error] = std::from_chars(narrow.data(), end, number);
    // Stopping short of the end refuses "42abc"; from_chars itself accepts "inf" and "nan", so
    // finiteness is tested too.
    if (error != std::errc() || stop != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<double> NumberIn(const VARIANT& value) {
    switch (value.vt) {
        case VT_I4:
            return value.lVal;
        case VT_R8:
            if (std::isfinite(value.dblVal))
                return value.dblVal;
            return std::nullopt;
        case VT_BSTR:
            return NumberInText(com::View(value.bstrVal));
        case VT_UTF8:
            return NumberInText(com::ByteView(value.bstrVal));
        default:
            return std::nullopt;
    }
}

bool IsNull(const VARIANT& value) {
    return value.vt == VT_NULL || value.vt == VT_EMPTY;
}

}  // namespace

CString FieldValueAsText(const VARIANT& value) {
    switch (value.vt) {
        case VT_BSTR:
        case VT_UTF8:
            return CString(com::VariantText(value));
        case VT_I4:
            return CString(std::to_wstring(value.lVal));
        case VT_R8: {
            // The shortest text that reads back as the same number.
            char buffer[64];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.dblVal);
            // to_chars writes no terminator, so result.ptr marks the end.
            return CString(std::wstring(buffer, result.ptr));
        }
        default:
            if (!IsNull(value))
                NoteUnreadable(value, "text");
            return CString();
    }
}

void AssignFieldText(CString& text, const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        text.SetString(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
    } else if (value.vt == VT_UTF8) {
        text.SetUtf8(com::ByteView(value.bstrVal));
    } else {
        text = FieldValueAsText(value);
    }
}

int FieldValueAsInt(const VARIANT& value) {
    if (value.vt == VT_I4)
        return value.lVal;
    const std::optional<double> number = NumberIn(value);
    // The upper bound is 2147483648, exclusive: 2147483647.5 still truncates to the largest int,
    // while 2147483648 is refused. Casting a double outside int's range would be undefined.
    if (number && *number >= std::numeric_limits<int>::min() &&
        *number < static_cast<double>(std::numeric_limits<int>::max()) + 1.0) {
        return static_cast<int>(std::trunc(*number));
    }
    if (!IsNull(value))
        NoteUnreadable(value, "a 32-bit whole number");
    return 0;
}

float FieldValueAsFloat(const VARIANT& value) {
    const std::optional<double> number = NumberIn(value);
    // Checked before the cast: 1e39 fits a double but no float, so it is logged and read as 0.
    if (number && std::fabs(*number) <= std::numeric_limits<float>::max()) {
        return static_cast<float>(*number);
    }
    if (!IsNull(value))
        NoteUnreadable(value, "a number in the range of a float");
    return 0.0f;
}
