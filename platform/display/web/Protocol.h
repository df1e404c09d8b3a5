#pragma once
// The constants the page and the program share: message kinds, the keys a scene node
// carries, key names, flag bits and the size limit. The page holds the same values in
// page/protocol.js; web_protocol_drift_test compares the two, so a change here that the
// page does not follow (or the other way round) fails the build's tests.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/display/Display.h"

namespace display::web::protocol {

// The largest message the page may send, in bytes of its UTF-8 JSON (a paste included).
inline constexpr std::size_t kMaxPageMessageBytes = std::size_t{16} * 1024;

// What the page sends.
namespace to_program {
inline constexpr std::string_view kDown = "down", kUp = "up", kMove = "move", kWheel = "wheel",
                                  kKey = "key", kText = "text", kPaste = "paste",
                                  kReplace = "replace", kFocus = "focus", kScroll = "scroll";
inline constexpr std::array kAll = {kDown, kUp,    kMove,    kWheel, kKey,
                                    kText, kPaste, kReplace, kFocus, kScroll};
}  // namespace to_program

// What the page is sent.
namespace to_page {
inline constexpr std::string_view kScene = "scene", kSession = "session", kEnded = "ended",
                                  kBeep = "beep";
inline constexpr std::array kAll = {kScene, kSession, kEnded, kBeep};
}  // namespace to_page

// The short keys of a scene node.
namespace node {
inline constexpr std::string_view kId = "id", kKind = "k", kRect = "r", kParent = "p", kText = "tx",
                                  kFocused = "f", kDisabled = "d", kReadOnly = "ro",
                                  kMultiLine = "ml", kPressed = "pr", kCaret = "c", kAnchor = "a",
                                  kActive = "ac", kTop = "top", kCount = "n", kItems = "it",
                                  kParts = "pt", kFlags = "fl", kRows = "rw", kFirstRow = "r0",
                                  kPageRows = "pg", kLabel = "lb", kInput = "in", kRange = "rg",
                                  kBuddy = "bd";
inline constexpr std::array kAll = {
    kId,      kKind,     kRect,     kParent, kText,  kFocused, kDisabled, kReadOnly, kMultiLine,
    kPressed, kCaret,    kAnchor,   kActive, kTop,   kCount,   kItems,    kParts,    kFlags,
    kRows,    kFirstRow, kPageRows, kLabel,  kInput, kRange,   kBuddy};
}  // namespace node

// The kinds of node.
inline constexpr std::array<std::string_view, 11> kNodeKinds = {
    "sheet",  "caption", "tabs",   "page",   "label", "edit",
    "button", "list",    "updown", "msgbox", "menu"};

// What an edit is for, so the page brings up the keyboard that fits.
namespace input {
inline constexpr std::string_view kText = "text", kNumeric = "numeric", kDecimal = "decimal";
inline constexpr std::array kAll = {kText, kNumeric, kDecimal};
}  // namespace input

// Flag bits of list rows and menu items.
inline constexpr int kRowSelected = 1, kRowFocused = 2;
inline constexpr int kItemDisabled = 1, kItemSeparator = 2;

// Modifier bits of a key, as the display's.
inline constexpr int kModShift = ModShift, kModAlt = ModAlt, kModCtrl = ModCtrl;
// Pointer buttons.
inline constexpr int kButtonLeft = 0, kButtonMiddle = 1, kButtonRight = 2;
static_assert(static_cast<int>(MouseButton::Left) == kButtonLeft &&
              static_cast<int>(MouseButton::Middle) == kButtonMiddle &&
              static_cast<int>(MouseButton::Right) == kButtonRight);

struct NamedKey {
    std::string_view name;  // KeyboardEvent.key
    Key key;
};
inline constexpr std::array kKeys = {
    NamedKey{"Enter", Key::Enter},    NamedKey{"Escape", Key::Escape},
    NamedKey{"Tab", Key::Tab},        NamedKey{"Backspace", Key::Backspace},
    NamedKey{"Delete", Key::Delete},  NamedKey{"Insert", Key::Insert},
    NamedKey{"ArrowUp", Key::Up},     NamedKey{"ArrowDown", Key::Down},
    NamedKey{"ArrowLeft", Key::Left}, NamedKey{"ArrowRight", Key::Right},
    NamedKey{"Home", Key::Home},      NamedKey{"End", Key::End},
    NamedKey{"PageUp", Key::PageUp},  NamedKey{"PageDown", Key::PageDown},
    NamedKey{"F1", Key::F1},          NamedKey{"F2", Key::F2},
    NamedKey{"F3", Key::F3},          NamedKey{"F4", Key::F4},
    NamedKey{"F5", Key::F5},          NamedKey{"F6", Key::F6},
    NamedKey{"F7", Key::F7},          NamedKey{"F8", Key::F8},
    NamedKey{"F9", Key::F9},          NamedKey{"F10", Key::F10},
    NamedKey{"F11", Key::F11},        NamedKey{"F12", Key::F12},
};

}  // namespace display::web::protocol
