// Drawing into cells: clipping, display width, and marks for control characters.

#include <gtest/gtest.h>

#include "platform/display/scripted/Script.h"
#include "platform/framework/Layout.h"
#include "platform/framework/Painter.h"

namespace {

using afx::Painter;
using afx::Rect;

std::string Row(const display::Frame& frame, int y) {
    display::Frame line({frame.size.width, 1});
    for (int x = 0; x < frame.size.width; ++x)
        line.At(x, 0) = frame.At(x, y);
    return display::FrameText(line);
}

TEST(Painter, ClipsToItsAreaAndLaysTextOutByWidth) {
    display::Frame frame({12, 2});
    Painter screen(frame, {0, 0, 12, 2});
    Painter box = screen.Sub({2, 0, 5, 1});
    EXPECT_EQ(box.Text(0, 0, L"abcdefgh", {}), 5);
    EXPECT_EQ(Row(frame, 0), "  abcde");
    // A wide character that does not fit whole leaves a blank.
    EXPECT_EQ(screen.Sub({0, 1, 5, 1}).Text(0, 0, L"日本語", {}), 5);
    EXPECT_EQ(Row(frame, 1), "日本");
    EXPECT_EQ(frame.At(1, 1).ch, 0u);
}

TEST(Painter, ControlCharactersBecomeVisibleMarks) {
    display::Frame frame({8, 1});
    Painter(frame, {0, 0, 8, 1}).Text(0, 0, L"a\x1b[2Jb", {display::Role::Field});
    EXPECT_EQ(Row(frame, 0), "a␛[2Jb");
    EXPECT_EQ(frame.At(1, 0).style.role, display::Role::Mark);
    EXPECT_EQ(frame.At(2, 0).style.role, display::Role::Field);
}

TEST(Painter, ZeroWidthCharactersRideOnTheCharacterBefore) {
    // Combining marks and a variation selector take no cell of their own: what follows
    // them stays in its column. A joiner takes none either, and as a format character it
    // is not kept at all.
    const struct {
        std::wstring text;
        int cells;
        int markAt;  // the cell that carries the marks
        std::size_t marks;
    } cases[] = {
        {L"Café!", 5, 3, 1},  {L"é̂̃x", 2, 0, 3},  {L"❤️x", 2, 0, 1},
        {L"a‍b", 2, -1, 0}, {L"́ab", 2, -1, 0},  // nothing to ride on: dropped
    };
    for (const auto& c : cases) {
        display::Frame frame({8, 1});
        EXPECT_EQ(Painter(frame, {0, 0, 8, 1}).Text(0, 0, c.text, {}), c.cells);
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(static_cast<std::size_t>(frame.At(x, 0).MarkCount()),
                      x == c.markAt ? c.marks : 0u)
                << "cell " << x;
        }
    }
    display::Frame frame({8, 1});
    Painter(frame, {0, 0, 8, 1}).Text(0, 0, L"Café!", {});
    EXPECT_EQ(Row(frame, 0), "Café!");
    EXPECT_EQ(frame.At(4, 0).ch, U'!');
}

TEST(Painter, OverwritingHalfAWideCharacterLeavesNoHalfGlyph) {
    display::Frame frame({6, 1});
    Painter screen(frame, {0, 0, 6, 1});
    screen.Text(0, 0, L"日本語", {});
    screen.Text(0, 0, L"日本語", {});  // the same again keeps it whole
    EXPECT_EQ(Row(frame, 0), "日本語");
    screen.Put(1, 0, U'x', {});  // the right half of 日
    screen.Put(2, 0, U'y', {});  // the left half of 本
    EXPECT_EQ(Row(frame, 0), " xy 語");
}

TEST(Layout, DialogUnitsGoToTheNearestCellBoundary) {
    EXPECT_EQ(afx::DialogUnitsToCells(0, 0, 162, 150), (Rect{0, 0, 41, 19}));
    EXPECT_EQ(afx::DialogUnitsToCells(59, 7, 96, 12), (Rect{15, 1, 24, 1}));
    EXPECT_EQ(afx::DialogUnitsToCells(7, 131, 57, 12), (Rect{2, 16, 14, 2}));
    EXPECT_EQ(afx::DialogUnitsToCells(1, 1, 1, 1), (Rect{0, 0, 1, 1}));  // never vanishes
    EXPECT_EQ(afx::PixelsToCells(155), 26);
    EXPECT_EQ(afx::PixelsToCells(60), 10);
    // Rectangles side by side in dialog units stay side by side in cells.
    const Rect minute = afx::DialogUnitsToCells(98, 22, 22, 12),
               label = afx::DialogUnitsToCells(121, 25, 12, 8);
    EXPECT_LE(minute.Right(), label.x);
}

}  // namespace
