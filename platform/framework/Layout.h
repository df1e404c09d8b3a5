#pragma once
// Rectangles of cells, and the one mapping from the templates' dialog units (and the
// list columns' pixels) to terminal cells.

#include <algorithm>

namespace afx {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Right() const { return x + width; }    // one past the last column
    int Bottom() const { return y + height; }  // one past the last row
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int px, int py) const {
        return px >= x && px < Right() && py >= y && py < Bottom();
    }
    Rect Offset(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
    Rect Intersect(const Rect& other) const {
        const int left = std::max(x, other.x), top = std::max(y, other.y);
        const int right = std::min(Right(), other.Right()),
                  bottom = std::min(Bottom(), other.Bottom());
        return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    }
    bool Overlaps(const Rect& other) const { return !Intersect(other).Empty(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// 4 horizontal and 8 vertical dialog units make one cell. Each edge goes to the nearest
// cell boundary, so rectangles that do not overlap in dialog units do not overlap in
// cells; a non-empty rectangle keeps at least one cell each way.
inline constexpr int kDialogUnitsPerCellX = 4;
inline constexpr int kDialogUnitsPerCellY = 8;
inline constexpr int kPixelsPerCell = 6;
Rect DialogUnitsToCells(int x, int y, int cx, int cy);
// Widths given in pixels (list columns), at least one cell.
int PixelsToCells(int pixels);
// The other way, for windows the framework lays out in cells itself (the sheet's parts,
// message boxes, menus, the rows of a list).
inline Rect CellsToDialogUnits(const Rect& cells) {
    return {cells.x * kDialogUnitsPerCellX, cells.y * kDialogUnitsPerCellY,
            cells.width * kDialogUnitsPerCellX, cells.height * kDialogUnitsPerCellY};
}
// The cell a dialog-unit offset falls in (negative offsets fall before the first).
inline int UnitsToCell(int units, int perCell) {
    return units >= 0 ? units / perCell : -((-units + perCell - 1) / perCell);
}

}  // namespace afx
