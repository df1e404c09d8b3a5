/*
 * Turns a style into curses attributes and a colour pair, using one table of looks. SetUp gives
 * each role two slots, unselected and selected, and fills them with pair numbers. For then reads
 * those slots, or uses the table's monochrome attributes if SetUp has not run or found too few
 * colours.
 */
#include "platform/display/terminal/Palette.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "platform/display/terminal/Curses.h"

namespace display::terminal {
namespace {

// Counted from ScrollBar as the last role: one added after it falls outside the table and is shown
// as Window.
constexpr int kRoles = Palette::kRoles;

// Selection has its own colours but shares colourAttrs; without colours it has no entry here, and
// For flips reverse instead. A row missing at the table's end would compile and be zero-filled,
// which is black on black.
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

// Selected looks follow all the unselected ones: with kRoles at 18, role 2 has slot 2, and slot 20
// when selected.
std::size_t SlotOf(int role, bool selected) {
    return static_cast<std::size_t>(role) + (selected ? static_cast<std::size_t>(kRoles) : 0U);
}

}  // namespace

bool WantsColour(bool terminalHasColours) {
    // Only a value counts: an empty NO_COLOR is as good as none (no-color.org).
    const char* noColour = std::getenv("NO_COLOR");
    // Any text counts as a value, so NO_COLOR=0 also turns colours off.
    return terminalHasColours && (noColour == nullptr || *noColour == '\0');
}

void Palette::SetUp(bool colour) {
    // The order matters: start_color sets COLORS and COLOR_PAIRS, so they are read after it. The
    // pair limit covers the worst case of no sharing: 18 roles would need pairs 1 to 36 besides
    // the reserved pair 0, so at least 37.
    m_colour = colour && start_color() == OK && COLORS >= 8 && COLOR_PAIRS > 2 * kRoles;
    if (!m_colour)
        return;
    // Looks with the same two colours share a pair: curses then sends no colour change
    // between them, where a change would only repeat the colours already set.
    std::array<std::pair<short, short>, Palette::kSlots> defined{};
    short count = 0;
    // Traced from the top of the table: Desktop defines white on blue as pair 1 and blue on white
    // as pair 2. Window defines black on white as pair 3, and its selected look, white on blue,
    // finds pair 1 again.
    for (int role = 0; role < kRoles; ++role) {
        const RoleLook& look = kLooks[static_cast<std::size_t>(role)];
        for (const bool selected : {false, true}) {
            const std::pair<short, short> colours =
                selected ? std::pair{look.selFg, look.selBg} : std::pair{look.fg, look.bg};
            short pair = 0;
            while (pair < count && defined[static_cast<std::size_t>(pair)] != colours)
                ++pair;
            // The search ran through every defined pair without a match, so this one is new.
            if (pair == count) {
                defined[static_cast<std::size_t>(count++)] = colours;
                // Numbers are one above the index because pair 0 is the terminal's default and is
                // not ours to define.
                init_pair(static_cast<short>(pair + 1), colours.first, colours.second);
            }
            m_pairs[SlotOf(role, selected)] = static_cast<short>(pair + 1);
        }
    }
}

Look Palette::For(const Style& style) const {
    int role = static_cast<int>(style.role);
    // The role indexes both the table and the slots, so a value out of range must be replaced
    // before either is read.
    if (role < 0 || role >= kRoles)
        role = static_cast<int>(Role::Window);
    const RoleLook& look = kLooks[static_cast<std::size_t>(role)];
    Look result;
    attr_t attrs = 0;
    if (m_colour) {
        attrs = look.colourAttrs;
        result.pair = m_pairs[SlotOf(role, style.selected)];
    } else {
        attrs = look.monoAttrs;
        // Flipped rather than added, so a look that is already reversed still changes: a selected
        // Caption goes from reverse and bold to bold alone.
        if (style.selected)
            attrs ^= A_REVERSE;
    }
    // Focus and disabled are added after the selection flip, with or without colours, so they
    // combine with either look and cannot undo it.
    if (style.focused)
        attrs |= A_BOLD | A_UNDERLINE;
    if (style.disabled)
        attrs |= A_DIM;
    result.attributes = attrs;
    return result;
}

}  // namespace display::terminal
