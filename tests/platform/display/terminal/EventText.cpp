/*
 * Turns input events into short readable text, so that a test can compare a whole sequence with
 * one string. Describe for a single event switches on its type and puts the text together from
 * small helpers for the modifiers, the character, the button and the position. The overload for a
 * list calls it for each event and joins the results. Nothing is kept between calls, so equal
 * events give equal text.
 */
#include "tests/platform/display/terminal/EventText.h"

#include "platform/text/Utf8.h"

#include <array>
#include <cstdio>

namespace testing_support {
namespace {
using display::InputEvent;
using display::Key;
using Type = InputEvent::Type;

// Indexed by the numeric value of Key, so the order here must follow that enum. A key added in its
// middle without a name here would shift every name after it.
constexpr std::array kKeyNames{
    "None", "Char",  "Enter", "Escape", "Tab",    "Backspace", "Delete", "Insert", "Up", "Down",
    "Left", "Right", "Home",  "End",    "PageUp", "PageDown",  "F1",     "F2",     "F3", "F4",
    "F5",   "F6",    "F7",    "F8",     "F9",     "F10",       "F11",    "F12"};

// Printable ASCII stands for itself and characters from U+00A0 up are written as UTF-8. Controls,
// DEL and U+0080 to U+009F become codes, so Escape's 0x1B gives U+001B. U+FFFD is shown as a code
// too, which makes a replacement character plain to see.
std::string CharName(char32_t c) {
    if (c == U' ')
        return "Space";
    if (c > 0x20 && c < 0x7F)
        return std::string(1, static_cast<char>(c));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    if (c >= 0xA0 && c != 0xFFFD)
        return text::ToUtf8(std::wstring(1, static_cast<wchar_t>(c)));
    return buffer;
}

// The order is fixed and each name brings its own plus sign, so Ctrl and Shift together give
// "Ctrl+Shift+", ready for the key or action to follow.
std::string Modifiers(std::uint8_t mods) {
    std::string out;
    if (mods & display::ModCtrl)
        out += "Ctrl+";
    if (mods & display::ModAlt)
        out += "Alt+";
    if (mods & display::ModShift)
        out += "Shift+";
    return out;
}

std::string ButtonName(display::MouseButton b) {
    switch (b) {
        case display::MouseButton::Left:
            return "Left";
        case display::MouseButton::Middle:
            return "Middle";
        case display::MouseButton::Right:
            return "Right";
    }
    return "?";
}

std::string At(const InputEvent& e) {
    return std::to_string(e.x) + "," + std::to_string(e.y);
}
}  // namespace

std::string Describe(const InputEvent& e) {
    switch (e.type) {
        case Type::Key: {
            const auto index = static_cast<std::size_t>(e.key);
            // Char is tested first because its name comes from e.ch, not from the table. The
            // bounds check keeps a key beyond the table from reading past its end.
            const std::string name = e.key == Key::Char         ? CharName(e.ch)
                                     : index < kKeyNames.size() ? kKeyNames[index]
                                                                : "Key?";
            return Modifiers(e.modifiers) + name;
        }
        case Type::MousePress:
            return Modifiers(e.modifiers) + "Press " + ButtonName(e.button) + " " + At(e);
        case Type::MouseRelease:
            return Modifiers(e.modifiers) + "Release " + ButtonName(e.button) + " " + At(e);
        case Type::MouseMove:
            return Modifiers(e.modifiers) + "Move " + ButtonName(e.button) + " " + At(e);
        case Type::WheelUp:
            return Modifiers(e.modifiers) + "WheelUp " + At(e);
        case Type::WheelDown:
            return Modifiers(e.modifiers) + "WheelDown " + At(e);
        case Type::Resize:
            return "Resize " + std::to_string(e.size.width) + "x" + std::to_string(e.size.height);
        case Type::FocusIn:
            return "FocusIn";
        case Type::FocusOut:
            return "FocusOut";
        case Type::Hangup:
            return "Hangup";
        case Type::ScrollTo:  // only a browser sends one
            return "ScrollTo " + std::to_string(e.from) + " " + At(e);
        case Type::Replace:  // only a browser sends one
            return "Replace " + std::to_string(e.from) + "," + std::to_string(e.to);
        case Type::Paste: {
            // Controls shown as \xNN, so a test can see every byte the paste kept.
            std::string shown;
            // Only values below 0x20 and 0x7F are escaped: a newline shows as \x0A, while an
            // accented letter stays as it is.
            for (char32_t c : e.text) {
                if (c < 0x20 || c == 0x7F) {
                    // Room for the backslash, the x, two digits and the terminator, as no value
                    // above 0x7F gets here.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
                    shown += buffer;
                } else {
                    shown += text::ToUtf8(std::wstring(1, static_cast<wchar_t>(c)));
                }
            }
            return "Paste[" + shown + "]";
        }
    }
    return "?";
}

// A space goes before each event but the first, so an empty list gives an empty string.
// Descriptions hold spaces themselves, as in "Press Left 3,4 Release Left 3,4", so compare the
// whole text rather than splitting it.
std::string Describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) {
        if (!out.empty())
            out += ' ';
        out += Describe(e);
    }
    return out;
}
}  // namespace testing_support
