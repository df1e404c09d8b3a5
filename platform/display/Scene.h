#pragma once
// What a display that draws real controls (the browser) is shown instead of a frame of
// cells: the windows of the running modal loops as nodes, each with its kind, its
// rectangle in dialog units on the screen and what it shows. The framework fills it from
// the same window tree the cells are painted from; nothing of behaviour is in it.

#include <cstdint>
#include <string>
#include <vector>

namespace display {

// A rectangle in dialog units (4 across and 8 down to a terminal cell).
struct UnitRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const UnitRect&, const UnitRect&) = default;
};

struct SceneNode {
    std::uint64_t id = 0;      // the window's handle
    std::uint64_t parent = 0;  // 0 for a top-level window
    // "sheet", "caption", "tabs", "page", "label", "edit", "button", "list", "updown",
    // "msgbox", "menu"; empty for a window that shows nothing of its own.
    std::string kind;
    UnitRect rect;
    std::wstring text;
    bool focused = false;
    bool disabled = false;
    bool readOnly = false;
    bool multiLine = false;
    bool pressed = false;
    int caret = 0, anchor = 0;  // edit: characters
    int active = -1;            // tab shown, menu item highlighted
    int top = 0, count = 0;     // list: first row in view, rows in all
    int pageRows = 0;           // list: rows in view
    int firstRow = 0;           // list: the row `rows` starts with
    // Edit: the keyboard that fits, "numeric" or "decimal"; empty for text.
    std::string inputMode;
    // Up-down: the range it steps through and the edit it shows its value in.
    int low = 0, high = 0;
    std::uint64_t buddy = 0;
    // The static texts that name this control (edit, list), in reading order.
    std::vector<std::uint64_t> labels;
    // Tab labels, menu items, list headings.
    std::vector<std::wstring> items;
    // Parts that take a press, relative to the node: tabs, the close box, the up and down
    // arrows, menu items, list columns and the scroll thumb.
    std::vector<UnitRect> parts;
    // Menu items: 1 disabled, 2 separator. List rows sent: 1 selected, 2 focused.
    std::vector<int> flags;
    // List: the texts of the rows from `firstRow` on, a window around the rows in view.
    std::vector<std::vector<std::wstring>> rows;

    friend bool operator==(const SceneNode&, const SceneNode&) = default;
};

struct Scene {
    std::vector<SceneNode> nodes;  // parents before children, bottom window first
};

}  // namespace display
