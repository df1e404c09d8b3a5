/*
 * Turns dialog units and pixels into whole terminal cells by rounding through one shared helper.
 */
#include "platform/framework/Layout.h"

namespace afx {
namespace {
// Nearest boundary, halves rounded up (away from the origin for positive values).
int Nearest(int units, int perCell) {
    const int q = units / perCell, r = units % perCell;
    if (r >= 0)
        return q + (2 * r >= perCell ? 1 : 0);
    // Division truncates toward zero, so r is negative here: -6 over 4 gives q -1 and r -2, an
    // exact half, which stays at -1, while -7 goes to -2.
    return q - (-2 * r > perCell ? 1 : 0);
}
}  // namespace

Rect DialogUnitsToCells(int x, int y, int cx, int cy) {
    const int left = Nearest(x, kDialogUnitsPerCellX),
              right = Nearest(x + cx, kDialogUnitsPerCellX);
    const int top = Nearest(y, kDialogUnitsPerCellY),
              bottom = Nearest(y + cy, kDialogUnitsPerCellY);
    // The size comes from the rounded edges, not from cx: x 3 with cx 6 gives edges 1 and 2, one
    // cell, though 6 alone would round to 2.
    return {left, top, cx > 0 ? std::max(1, right - left) : 0,
            cy > 0 ? std::max(1, bottom - top) : 0};
}

int PixelsToCells(int pixels) {
    return pixels <= 0 ? 0 : std::max(1, Nearest(pixels, kPixelsPerCell));
}

}  // namespace afx
