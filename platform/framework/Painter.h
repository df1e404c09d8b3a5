#pragma once
// Drawing into a frame of cells. A painter has an origin (its window's top-left cell)
// and a clip; everything outside the clip is dropped, so a window cannot draw over its
// neighbours. Text is laid out by display width, and control characters are drawn as
// visible marks, so no stored text can reach the terminal raw.

#include <string_view>

#include "platform/display/Display.h"
#include "platform/framework/Layout.h"

namespace afx {

class Painter {
  public:
    // `area` is in frame cells; the clip is `area` within the frame.
    Painter(display::Frame& frame, Rect area);
    Painter(display::Frame& frame, Rect area, Rect clip);

    int Width() const { return m_area.width; }
    int Height() const { return m_area.height; }
    Rect Area() const { return m_area; }  // in frame cells
    Rect Clip() const { return m_clip; }  // in frame cells

    // A painter for a part of this one; `local` is relative to this painter's origin.
    Painter Sub(Rect local) const;
    // Like Sub, but its clip may reach `extraWidth` cells past its right edge (still
    // inside this painter's clip), for a label whose text is longer than its box.
    Painter SubOverflowing(Rect local, int extraWidth) const;

    void Fill(display::Style style, char32_t ch = U' ');
    void Fill(Rect local, display::Style style, char32_t ch = U' ');
    void Put(int x, int y, char32_t ch, display::Style style);
    // Adds a zero-width character (a combining mark, a joiner) to the character at (x, y).
    void AddMark(int x, int y, char32_t mark);
    // Writes text from (x, y) on one row, at most `maxWidth` cells (negative: up to the
    // right edge). A wide character that does not fit whole leaves a blank; zero-width
    // characters ride on the character before them. Answers the cells written.
    int Text(int x, int y, std::wstring_view text, display::Style style, int maxWidth = -1);
    int Text(int x, int y, std::u32string_view text, display::Style style, int maxWidth = -1);
    // A box of line characters around `local`.
    void Box(Rect local, display::Style style);
    // Puts the terminal cursor at (x, y) if that cell is inside the clip.
    void SetCursor(int x, int y);

    display::Frame& Target() { return *m_frame; }

  private:
    bool Visible(int fx, int fy) const { return m_clip.Contains(fx, fy); }
    void PutCell(int fx, int fy, char32_t ch, display::Style style);

    display::Frame* m_frame;
    Rect m_area;
    Rect m_clip;
};

}  // namespace afx
