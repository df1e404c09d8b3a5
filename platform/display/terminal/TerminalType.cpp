#include "platform/display/terminal/TerminalType.h"

// term.h defines a macro for every capability name; it stays in this file.
#include <ncursesw/term.h>
#include "platform/display/terminal/Curses.h"

namespace display::terminal {

bool KnownTerminalType(const char* type, int fd) {
    if (type == nullptr || *type == '\0')
        return false;
    int status = 0;
    if (::setupterm(type, fd, &status) != OK)
        return false;
    ::del_curterm(cur_term);
    return true;
}

}  // namespace display::terminal
