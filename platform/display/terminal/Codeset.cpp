#include "platform/display/terminal/Codeset.h"

#include <uninorm.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/text/Codeset.h"

namespace display::terminal {
namespace {

constexpr char32_t kSubstitute = U'?';
constexpr char32_t kReplacement = 0xFFFD;

// Characters the sheet draws itself, with their alternate-set letter or a look-alike.
struct Stand {
    char32_t c;
    char lineDrawing;
    char32_t lookAlike;
};
constexpr Stand kStands[] = {
    {U'\u2500', 'q', U'-'}, {U'\u2502', 'x', U'|'}, {U'\u250C', 'l', U'+'}, {U'\u2510', 'k', U'+'},
    {U'\u2514', 'm', U'+'}, {U'\u2518', 'j', U'+'}, {U'\u2588', '0', U'#'}, {U'\u2591', 'a', U':'},
    {U'\u25B2', '-', U'^'}, {U'\u25BC', '.', U'v'}, {U'\u2026', 0, U'.'},
};

}  // namespace

Codeset::Codeset() : m_utf8(text::CodesetIsUtf8()) {}

bool Codeset::Representable(char32_t c) const {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != static_cast<std::size_t>(-1);
}

Glyph Codeset::Map(char32_t base, const char32_t* marks, int markCount) const {
    Glyph glyph;
    if (m_utf8) {
        // A character the C library has no width for would throw curses' columns off.
        if (::wcwidth(static_cast<wchar_t>(base)) < 0) {
            glyph.text = kReplacement;
            glyph.substitute = true;
            return glyph;
        }
        glyph.text = base;
        for (int i = 0; i < markCount; ++i) {
            if (::wcwidth(static_cast<wchar_t>(marks[i])) == 0)
                glyph.text += marks[i];
        }
        return glyph;
    }
    // Compose what can be composed: e and U+0301 is é, which Latin-1 has.
    char32_t composed = base;
    int i = 0;
    for (; i < markCount; ++i) {
        const ucs4_t both = uc_composition(composed, marks[i]);
        if (both == 0)
            break;
        composed = both;
    }
    if (i == markCount && Representable(composed)) {
        glyph.text = composed;
        return glyph;
    }
    for (const Stand& stand : kStands) {
        if (stand.c == base && markCount == 0) {
            glyph.lineDrawing = stand.lineDrawing;
            glyph.text = stand.lookAlike;
            return glyph;
        }
    }
    glyph.text = kSubstitute;
    glyph.substitute = true;
    return glyph;
}

}  // namespace display::terminal
