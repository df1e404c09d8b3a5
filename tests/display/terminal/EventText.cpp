/*
 * Turns input events into short readable text, such as Ctrl+Up or Press Left 3,4, so that tests
 * can compare and print them. Describe picks the form by event type and builds it from the helpers
 * for modifiers, characters, buttons and positions; the overload for a list joins the single texts
 * with spaces.
 */
#include "tests/display/terminal/EventText.h"

#include <array>
#include <cstdio>

namespace testing_support {
namespace {
using display::InputEvent;
using display::Key;
using Type = InputEvent::Type;

// Indexed by the numeric value of Key, so the order must follow that enum exactly. A value past
// the last name is shown as Key? by Describe.
constexpr std::array kKeyNames{
    "None", "Char",  "Enter", "Escape", "Tab",    "Backspace", "Delete", "Insert", "Up", "Down",
    "Left", "Right", "Home",  "End",    "PageUp", "PageDown",  "F1",     "F2",     "F3", "F4",
    "F5",   "F6",    "F7",    "F8",     "F9",     "F10",       "F11",    "F12"};

// Puts the high bits in the lead byte and six bits in each byte after it: U+00E9 gives C3 (0xC0 |
// 3) and A9 (0x80 | 0x29).
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string CharName(char32_t c) {
    if (c == U' ')
        return "Space";
    if (c > 0x20 && c < 0x7F)
        return std::string(1, static_cast<char>(c));
    // Room for U+, at most eight hex digits and the closing zero.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    // Control characters, 0x7F to 0x9F and the replacement character U+FFFD keep the numeric form,
    // because printed as themselves they would be invisible or ambiguous: Escape as a character
    // reads U+001B.
    if (c >= 0xA0 && c != 0xFFFD)
        return Utf8(c);
    return buffer;
}

// The order is fixed whatever bits are set, so one combination has one spelling: Ctrl+Alt+Shift+.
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
            // For Key::Char the character itself is the name; the table's own entry "Char" is not
            // used.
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
    }
    return "?";
}

std::string Describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) {
        // No single event gives an empty text, so an empty result means that this is the first
        // event and needs no space before it.
        if (!out.empty())
            out += ' ';
        out += Describe(e);
    }
    return out;
}
}  // namespace testing_support
