#pragma once
// The character type (LC_CTYPE) the process runs with. Wide text reaches the terminal as
// UTF-8, and widths are measured by it, whatever the user's locale says; numbers keep the
// C locale throughout.

namespace text {

// True when the character type in force encodes text as UTF-8.
bool CodesetIsUtf8();

// Makes the character type UTF-8 when it is not: the user's own when that is UTF-8,
// otherwise C.UTF-8. False when no UTF-8 character type can be had.
bool UseUtf8Characters();

}  // namespace text
