#pragma once
// ncurses with wide characters and without its function-like macros (erase, clear,
// timeout, ...), which would rewrite ordinary C++ names. Included by this folder only.

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif
#include <ncursesw/curses.h>
