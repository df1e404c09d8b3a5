/*
 * Turns a role and its selected, focused and disabled flags into curses attributes and a colour
 * pair, from a table with one row per role. SetUp chooses between colour and monochrome and, for
 * colour, defines two pairs per role; For then only works out a pair number and combines
 * attributes. Both take the number from PairOf, so the pair drawn with is the one that was
 * defined.
 */
#include "platform/display/terminal/Palette.h"

#include <array>
#include <cstdlib>

#include "platform/display/terminal/Curses.h"

namespace display::terminal {
namespace {

// Rests on ScrollBar being the last Role: a role placed after it would have no row here, and For
// would show it as Window.
constexpr int kRoles = static_cast<int>(Role::ScrollBar) + 1;

struct RoleLook {
    short fg, bg;        // colours
    attr_t colourAttrs;  // added to the colours
    short selFg, selBg;  // colours when selected
    attr_t monoAttrs;    // without colours
};

// Indexed by Role.
const std::array<RoleLook, kRoles> kLooks{{
    /* Desktop       */ {COLOR_WHITE, COLOR_BLUE, A_NORMAL, COLOR_BLUE, COLOR_WHITE, A_NORMAL},
    /* Window        */ {COLOR_BLACK, COLOR_WHITE, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
    /* Caption       */
    {COLOR_BLACK, COLOR_CYAN, A_BOLD, COLOR_WHITE, COLOR_BLUE, A_REVERSE | A_BOLD},
    /* CaptionButton */
    {COLOR_WHITE, COLOR_RED, A_BOLD, COLOR_RED, COLOR_WHITE, A_REVERSE | A_BOLD},
    /* Tab           */ {COLOR_BLACK, COLOR_CYAN, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
    /* ActiveTab     */
    {COLOR_BLACK, COLOR_WHITE, A_BOLD, COLOR_WHITE, COLOR_BLUE, A_REVERSE | A_BOLD},
    /* Label         */ {COLOR_BLACK, COLOR_WHITE, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
    /* Field         */ {COLOR_WHITE, COLOR_BLUE, A_NORMAL, COLOR_BLACK, COLOR_CYAN, A_UNDERLINE},
    /* ReadOnlyField */ {COLOR_BLUE, COLOR_WHITE, A_UNDERLINE, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
    /* Button        */ {COLOR_BLACK, COLOR_GREEN, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_REVERSE},
    /* ListHeader    */
    {COLOR_BLACK, COLOR_CYAN, A_BOLD, COLOR_WHITE, COLOR_BLUE, A_BOLD | A_UNDERLINE},
    /* ListRow       */ {COLOR_BLACK, COLOR_WHITE, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
    /* Menu          */ {COLOR_BLACK, COLOR_GREEN, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_REVERSE},
    /* Dialog        */ {COLOR_BLACK, COLOR_CYAN, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
    /* StatusBar     */ {COLOR_BLACK, COLOR_CYAN, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_REVERSE},
    /* Notice        */ {COLOR_WHITE, COLOR_RED, A_BOLD, COLOR_RED, COLOR_WHITE, A_BOLD},
    /* Mark          */
    {COLOR_WHITE, COLOR_MAGENTA, A_BOLD, COLOR_MAGENTA, COLOR_WHITE, A_BOLD | A_REVERSE},
    /* ScrollBar     */ {COLOR_BLUE, COLOR_CYAN, A_NORMAL, COLOR_WHITE, COLOR_BLUE, A_NORMAL},
}};

// Pair 0 is curses' own default, so numbers start at 1, with the selected pairs after the normal
// ones. With 18 roles, role 6 gets pair 7 normally and 25 when selected; the highest is 36.
short PairOf(int role, bool selected) {
    return static_cast<short>(1 + role + (selected ? kRoles : 0));
}

}  // namespace

bool WantsColour(bool terminalHasColours) {
    // Only a value counts: an empty NO_COLOR is as good as none (no-color.org).
    const char* noColour = std::getenv("NO_COLOR");
    return terminalHasColours && (noColour == nullptr || *noColour == '\0');
}

void Palette::SetUp(bool colour) {
    // start_color runs before the limits are read, as it is what sets COLORS and COLOR_PAIRS. The
    // highest pair number is 2 * kRoles, so COLOR_PAIRS must be greater than that.
    m_colour = colour && start_color() == OK && COLORS >= 8 && COLOR_PAIRS > 2 * kRoles;
    if (!m_colour)
        return;
    for (int role = 0; role < kRoles; ++role) {
        const RoleLook& look = kLooks[static_cast<std::size_t>(role)];
        init_pair(PairOf(role, false), look.fg, look.bg);
        init_pair(PairOf(role, true), look.selFg, look.selBg);
    }
}

Look Palette::For(const Style& style) const {
    int role = static_cast<int>(style.role);
    if (role < 0 || role >= kRoles)
        role = static_cast<int>(Role::Window);
    const RoleLook& look = kLooks[static_cast<std::size_t>(role)];
    Look result;
    attr_t attrs = 0;
    if (m_colour) {
        attrs = look.colourAttrs;
        result.pair = PairOf(role, style.selected);
    } else {
        attrs = look.monoAttrs;
        // XOR rather than OR: a role already in reverse, such as Button, loses it when selected
        // and so still looks different.
        if (style.selected)
            attrs ^= A_REVERSE;
    }
    if (style.focused)
        attrs |= A_BOLD | A_UNDERLINE;
    if (style.disabled)
        attrs |= A_DIM;
    result.attributes = attrs;
    return result;
}

}  // namespace display::terminal
