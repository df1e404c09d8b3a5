#pragma once
// The character type (LC_CTYPE) the process runs with. Its codeset is the terminal's: a
// Latin-1 locale means a Latin-1 terminal. Only the C and POSIX locales (plain ASCII, the
// usual case over ssh) are taken to mean UTF-8. Numbers keep the C locale throughout.

namespace text {

// True when the character type in force encodes text as UTF-8.
bool CodesetIsUtf8();

// When the character type in force is plain ASCII, makes it C.UTF-8. False when that was
// needed and no UTF-8 character type can be had.
bool Utf8ForPlainAscii();

// Takes the user's character type (the environment's), plain ASCII meaning UTF-8. False
// when no UTF-8 character type can be had for a plain-ASCII locale.
bool UseUsersCharacters();

}  // namespace text
