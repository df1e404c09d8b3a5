#include <clocale>
#include <cwchar>

#include "platform/display/Display.h"
#include "platform/text/Utf8.h"

namespace display {
namespace {

// Widths come from the C library's UTF-8 table whatever LC_CTYPE says: a Latin-1 locale
// knows no width for characters outside Latin-1, yet they are laid out all the same.
locale_t Utf8Widths() {
    static const locale_t widths = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return widths;
}

int TableWidth(char32_t c) {
    const locale_t widths = Utf8Widths();
    if (widths == locale_t{})
        return ::wcwidth(static_cast<wchar_t>(c));
    const locale_t previous = ::uselocale(widths);
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    ::uselocale(previous);
    return w;
}

}  // namespace

char32_t Printable(char32_t c) {
    return text::Printable(c);
}

int CharWidth(char32_t c) {
    // Printable ASCII, nearly every cell of a frame: one cell, without the table's lookup.
    if (c >= 0x20 && c < 0x7F)
        return 1;
    if (text::IsFormatCharacter(c))
        return 0;  // never shown (the soft hyphen would otherwise take a cell)
    c = Printable(c);
    const int w = TableWidth(c);
    if (w >= 0)
        return w;
    // Without a UTF-8 table, fall back on the common wide and zero-width ranges.
    if ((c >= 0x0300 && c <= 0x036F) || c == 0x200B || c == 0x200C || c == 0x200D ||
        (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x20D0 && c <= 0x20FF)) {
        return 0;
    }
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
        (c >= 0x20000 && c <= 0x3FFFD)) {
        return 2;
    }
    return 1;
}

int TextWidth(std::u32string_view text) {
    int width = 0;
    for (char32_t c : text)
        width += CharWidth(c);
    return width;
}

int TextWidth(std::wstring_view text) {
    int width = 0;
    for (wchar_t c : text)
        width += CharWidth(static_cast<char32_t>(c));
    return width;
}

}  // namespace display
