#pragma once
// Which terminal description drives the terminal, and what it lets the display switch on.
// The choice is made before curses starts (a failed start of curses cannot be undone
// cleanly) and before anything connects, so a terminal that cannot show the sheet is
// refused at once.

#include <string>

namespace display::terminal {

struct TerminalChoice {
    std::string type;     // the description to use; empty when the terminal is refused
    std::string refusal;  // why the terminal cannot show the sheet, or empty
    std::string note;     // a fallback the user should hear of, or empty
};

// `term` is the TERM variable (may be null). An unknown or unset type falls back to vt100,
// which every terminal in use understands; a description without cursor addressing (dumb,
// a printing terminal) is refused.
TerminalChoice ChooseTerminal(const char* term, int fd);

// The input modes the running terminal description describes (asked inside curses).
struct TerminalModes {
    bool mouse = false;     // it reports the mouse
    bool sgrMouse = false;  // in xterm's SGR form
    bool focus = false;     // it reports focus changes
};
// `heldEscape`: the terminal is a GNU screen window, where any mouse mode makes screen hold
// a lone Esc back until the next key; mouse reporting stays off there.
TerminalModes DescribedModes(bool heldEscape);

// Whether the process runs inside GNU screen (not tmux, which passes Esc on).
bool InsideGnuScreen(const char* term);

}  // namespace display::terminal
