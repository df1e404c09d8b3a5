#include "platform/display/TextOffsets.h"

#include <algorithm>

namespace display {
namespace {

// The browser units of the character at `i` (a CR before LF counts nothing: the pair is
// one LF in the browser).
int UnitsAt(std::wstring_view text, std::size_t i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
        return 0;
    return static_cast<char32_t>(text[i]) > 0xFFFF ? 2 : 1;
}

}  // namespace

int BrowserOffset(std::wstring_view text, int position) {
    const std::size_t end = std::min(text.size(), static_cast<std::size_t>(std::max(0, position)));
    int offset = 0;
    for (std::size_t i = 0; i < end; ++i)
        offset += UnitsAt(text, i);
    return offset;
}

int PositionOfBrowserOffset(std::wstring_view text, int offset, bool roundUp) {
    int at = 0;
    std::size_t i = 0;
    while (i < text.size() && at < offset) {
        // A CR LF pair moves together: no position lies between its halves.
        const std::size_t width = UnitsAt(text, i) == 0 ? 2 : 1;
        const int units = width == 2 ? 1 : UnitsAt(text, i);
        if (at + units > offset)
            return static_cast<int>(roundUp ? i + width : i);
        at += units;
        i += width;
    }
    return static_cast<int>(i);
}

}  // namespace display
