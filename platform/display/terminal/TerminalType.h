#pragma once
// Whether the terminal database knows a terminal type. Asked before curses starts, as a
// failed start of curses cannot be undone cleanly.

namespace display::terminal {
bool KnownTerminalType(const char* type, int fd);
}  // namespace display::terminal
