#include "platform/framework/controls/Graphemes.h"

#include <unictype.h>
#include <unigbrk.h>

namespace afx::controls {
namespace {

constexpr ucs4_t kZeroWidthJoiner = 0x200D;

ucs4_t At(std::wstring_view text, std::size_t i) {
    return static_cast<ucs4_t>(text[i]);
}

}  // namespace

bool IsClusterBoundary(std::wstring_view text, std::size_t at) {
    if (at == 0 || at >= text.size())
        return true;
    const ucs4_t before = At(text, at - 1);
    const ucs4_t after = At(text, at);
    // The rules libunistring's pairwise test predates: a skin tone stays on its emoji; an
    // emoji joined to the one before by a zero-width joiner stays with it; and regional
    // indicators pair off into flags, counted from the start of their run.
    if (uc_is_property_emoji_modifier(after) || after == kZeroWidthJoiner)
        return false;
    if (before == kZeroWidthJoiner && uc_is_property_extended_pictographic(after)) {
        std::size_t i = at - 1;
        while (i > 0 && uc_is_grapheme_break(At(text, i - 1), At(text, i)) == false &&
               !uc_is_property_extended_pictographic(At(text, i - 1)))
            --i;
        if (i > 0 && uc_is_property_extended_pictographic(At(text, i - 1)))
            return false;
    }
    if (uc_is_property_regional_indicator(before) && uc_is_property_regional_indicator(after)) {
        std::size_t run = 0;
        for (std::size_t i = at; i > 0 && uc_is_property_regional_indicator(At(text, i - 1)); --i)
            ++run;
        return run % 2 == 0;
    }
    return uc_is_grapheme_break(before, after);
}

}  // namespace afx::controls
