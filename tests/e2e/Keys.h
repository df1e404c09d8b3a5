/*
 * Each fixed sequence is a view of a string literal, so it stays valid for the whole run, while
 * Alt chords are built per call.
 */
#pragma once
// The bytes an xterm sends for the keys and mouse actions the tests use.

#include <string>
#include <string_view>

namespace e2e::keys {
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Right = "\x1b[C";
inline constexpr std::string_view Left = "\x1b[D";
inline constexpr std::string_view Home = "\x1b[H";
inline constexpr std::string_view End = "\x1b[F";
inline constexpr std::string_view PageUp = "\x1b[5~";
inline constexpr std::string_view PageDown = "\x1b[6~";
// The second parameter is 1 plus the modifier bits (Shift 1, Alt 2, Ctrl 4), so Ctrl gives 5 and
// Shift gives 2.
inline constexpr std::string_view CtrlPageUp = "\x1b[5;5~";
inline constexpr std::string_view CtrlPageDown = "\x1b[6;5~";
inline constexpr std::string_view Tab = "\t";
inline constexpr std::string_view ShiftTab = "\x1b[Z";
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Escape = "\x1b";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view Delete = "\x1b[3~";
inline constexpr std::string_view F10 = "\x1b[21~";
inline constexpr std::string_view ShiftF10 = "\x1b[21;2~";
// Ctrl keeps the low five bits of the letter: 0x51 becomes 0x11.
inline constexpr std::string_view CtrlQ = "\x11";
inline constexpr std::string_view FocusIn = "\x1b[I";
inline constexpr std::string_view FocusOut = "\x1b[O";

// Alt is sent as an Escape prefix, so '3' gives the two bytes 1b 33.
inline std::string Alt(char c) {
    return std::string("\x1b") + c;
}
}  // namespace e2e::keys
