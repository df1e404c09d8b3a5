#pragma once
// The window of a tracked popup menu: a box of items at a screen cell, clamped to the
// screen. Up, Down, Home and End move the highlight, Enter chooses; a click on an item
// chooses it; Esc or a press outside dismisses.

#include <optional>
#include <string>
#include <vector>

#include "platform/framework/CMenu.h"

namespace afx {

// Runs the menu; answers the index of the chosen item, or nothing when dismissed.
std::optional<std::size_t> TrackMenu(const std::vector<CMenu::Item>& items, int x, int y);

// What the driver of a test needs to know about the open menu.
struct OpenMenuItem {
    std::wstring text;
    int x, y;  // screen cell of the item's first character
};
std::optional<std::vector<OpenMenuItem>> OpenMenuItems();

}  // namespace afx
