/*
 * Turns drawing calls made in a painter's own coordinates into writes to the cells of a shared
 * frame. Callers pass positions relative to m_area; its origin is added, and PutCell then drops
 * what falls outside m_clip and keeps two-cell characters whole. Painters made by Sub and
 * SubOverflowing draw into the same frame, and their clip is cut by this painter's clip, so
 * nesting cannot widen it.
 */
#include "platform/framework/Painter.h"

#include "platform/text/Utf8.h"

namespace afx {

Painter::Painter(display::Frame& frame, Rect area) : Painter(frame, area, area) {}

// The clip is cut to the frame here, which is what lets PutCell and AddMark index the frame after
// testing Visible alone.
Painter::Painter(display::Frame& frame, Rect area, Rect clip)
    : m_frame(&frame),
      m_area(area),
      m_clip(clip.Intersect({0, 0, frame.size.width, frame.size.height})) {}

Painter Painter::Sub(Rect local) const {
    const Rect area = local.Offset(m_area.x, m_area.y);
    return Painter(*m_frame, area, area.Intersect(m_clip));
}

Painter Painter::SubOverflowing(Rect local, int extraWidth) const {
    const Rect area = local.Offset(m_area.x, m_area.y);
    Rect reach = area;
    // Only the clip grows: Width() and the default limit of Text still come from the box itself.
    reach.width += extraWidth > 0 ? extraWidth : 0;
    return Painter(*m_frame, area, reach.Intersect(m_clip));
}

void Painter::PutCell(int fx, int fy, char32_t ch, display::Style style) {
    if (!Visible(fx, fy))
        return;
    display::Cell& cell = m_frame->At(fx, fy);
    // Overwriting half of a wide character leaves a blank, never half a glyph. (A
    // continuation, ch 0, is the right half of the character just put to its left.)
    if (ch != 0 && cell.ch == 0 && fx > 0) {
        display::Cell& left = m_frame->At(fx - 1, fy);
        if (display::CharWidth(left.ch) == 2)
            left.ch = U' ';
    }
    // The mirror case: overwriting the left half blanks the right one. Both neighbours are checked
    // against the frame and not the clip, since the old character may straddle the clip's edge.
    if (cell.ch != 0 && display::CharWidth(cell.ch) == 2 && fx + 1 < m_frame->size.width &&
        m_frame->At(fx + 1, fy).ch == 0) {
        m_frame->At(fx + 1, fy).ch = U' ';
    }
    cell.ch = ch;
    cell.style = style;
}

void Painter::Fill(display::Style style, char32_t ch) {
    Fill({0, 0, m_area.width, m_area.height}, style, ch);
}

void Painter::Fill(Rect local, display::Style style, char32_t ch) {
    const Rect area = local.Offset(m_area.x, m_area.y).Intersect(m_clip);
    for (int y = area.y; y < area.Bottom(); ++y) {
        for (int x = area.x; x < area.Right(); ++x)
            PutCell(x, y, ch, style);
    }
}

void Painter::Put(int x, int y, char32_t ch, display::Style style) {
    const char32_t shown = display::Printable(ch);
    // A replaced character takes the Mark role, so it can be told from the same character typed as
    // text.
    if (shown != ch)
        style.role = display::Role::Mark;
    const int fx = m_area.x + x, fy = m_area.y + y;
    if (display::CharWidth(shown) == 2) {
        if (!Visible(fx + 1, fy)) {
            PutCell(fx, fy, U' ', style);
            return;
        }
        PutCell(fx, fy, shown, style);
        PutCell(fx + 1, fy, 0, style);
        return;
    }
    PutCell(fx, fy, shown, style);
}

void Painter::AddMark(int x, int y, char32_t mark) {
    if (text::IsFormatCharacter(mark))
        return;  // shown by no display; it would only take a real mark's place
    const int fx = m_area.x + x, fy = m_area.y + y;
    if (Visible(fx, fy) && m_frame->At(fx, fy).ch != 0)
        m_frame->At(fx, fy).AddMark(mark);
}

// With a limit of 5, "ab" and two wide characters use 1, 2 and 4 cells; the second wide one would
// need 6, so a blank fills the fifth cell and 5 is returned. An x at or past the right edge leaves
// a limit of 0 or less, and no character is written.
int Painter::Text(int x, int y, std::u32string_view text, display::Style style, int maxWidth) {
    const int limit = maxWidth < 0 ? m_area.width - x : maxWidth;
    int used = 0;
    int base = -1;  // where the last character went, for the marks that follow it
    for (char32_t c : text) {
        const int w = display::CharWidth(c);
        if (w == 0) {
            if (base >= 0)
                AddMark(base, y, c);
            continue;  // not laid out on their own: a lone one has nothing to ride on
        }
        if (used + w > limit) {
            if (used < limit)
                Put(x + used++, y, U' ', style);
            break;
        }
        Put(x + used, y, c, style);
        base = x + used;
        used += w;
    }
    return used;
}

int Painter::Text(int x, int y, std::wstring_view text, display::Style style, int maxWidth) {
    std::u32string wide;
    wide.reserve(text.size());
    // Each wchar_t is taken as one whole code point, which relies on wchar_t being 32 bits wide.
    for (wchar_t c : text)
        wide.push_back(static_cast<char32_t>(c));
    return Text(x, y, std::u32string_view(wide), style, maxWidth);
}

// The inside is left as it was, so a caller that wants it blank fills it first.
void Painter::Box(Rect local, display::Style style) {
    if (local.width < 2 || local.height < 2)
        return;
    const int right = local.Right() - 1, bottom = local.Bottom() - 1;
    for (int x = local.x + 1; x < right; ++x) {
        Put(x, local.y, U'─', style);
        Put(x, bottom, U'─', style);
    }
    for (int y = local.y + 1; y < bottom; ++y) {
        Put(local.x, y, U'│', style);
        Put(right, y, U'│', style);
    }
    Put(local.x, local.y, U'┌', style);
    Put(right, local.y, U'┐', style);
    Put(local.x, bottom, U'└', style);
    Put(right, bottom, U'┘', style);
}

void Painter::SetCursor(int x, int y) {
    const int fx = m_area.x + x, fy = m_area.y + y;
    if (!Visible(fx, fy))
        return;
    m_frame->cursorX = fx;
    m_frame->cursorY = fy;
    m_frame->cursorVisible = true;
}

}  // namespace afx
