#pragma once
// How each role looks on a terminal: colour pairs where the terminal has colours, and a
// readable monochrome look (reverse, bold, underline, dim) where it has none or the user
// asked for none (NO_COLOR).

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/display/Display.h"

namespace display::terminal {

struct Look {
    std::uint64_t attributes = 0;  // curses attribute bits
    short pair = 0;
};

class Palette {
  public:
    static constexpr int kRoles = static_cast<int>(Role::ScrollBar) + 1;
    static constexpr std::size_t kSlots = 2 * static_cast<std::size_t>(kRoles);

    // Must run inside curses; defines the colour pairs when `colour` is true.
    void SetUp(bool colour);
    bool Colour() const { return m_colour; }
    Look For(const Style& style) const;

  private:
    bool m_colour = false;
    // The pair of each role, unselected then selected (SetUp fills it).
    std::array<short, kSlots> m_pairs{};
};

// NO_COLOR set to a value (not empty), or a terminal without colours, gives the
// monochrome look.
bool WantsColour(bool terminalHasColours);

}  // namespace display::terminal
