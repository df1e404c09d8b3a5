#include <cwchar>

#include "platform/display/Display.h"
#include "platform/text/Utf8.h"

namespace display {

char32_t Printable(char32_t c) {
    return text::Printable(c);
}

int CharWidth(char32_t c) {
    c = Printable(c);
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    if (w >= 0)
        return w;
    // wcwidth needs a UTF-8 LC_CTYPE; without one, fall back on the common wide ranges.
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
