#pragma once
// The display: it shows a frame of cells and hands back raw input. All behaviour lives
// in the framework, so the terminal and the scripted display drive the same code.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display/Scene.h"

namespace display {

// What a cell shows, by meaning; each display maps roles to colours or, without colour,
// to plain attributes (reverse, bold, underline) so every role stays readable.
enum class Role : std::uint8_t {
    Desktop,        // around the sheet
    Window,         // page and sheet background
    Caption,        // the sheet's caption bar
    CaptionButton,  // the close box
    Tab,
    ActiveTab,
    Label,  // static text
    Field,  // an editable edit control
    ReadOnlyField,
    Button,
    ListHeader,
    ListRow,
    Menu,
    Dialog,     // a message box
    StatusBar,  // the bottom key line
    Notice,     // "terminal too small" and other notices
    Mark,       // a visible mark standing for a control character
    ScrollBar,
};

struct Style {
    Role role = Role::Desktop;
    bool selected = false;  // highlighted: selected row, selected text, chosen menu item
    bool focused = false;   // the control with the keyboard focus
    bool disabled = false;

    friend bool operator==(const Style&, const Style&) = default;
};

// One cell. A character two cells wide fills its cell and leaves the next one with
// ch == 0 (a continuation). The zero-width characters that follow a character (combining
// marks, joiners, variation selectors) ride on its cell, up to kMaxMarks of them; more are
// dropped. Frames never hold control characters.
inline constexpr int kMaxMarks = 4;
struct Cell {
    char32_t ch = U' ';
    Style style;
    std::array<char32_t, kMaxMarks> marks{};  // zero-terminated when not full

    // Adds a zero-width character to the cell; answers false when the cell is full.
    bool AddMark(char32_t mark) {
        for (char32_t& m : marks) {
            if (m == 0) {
                m = mark;
                return true;
            }
        }
        return false;
    }
    int MarkCount() const {
        int n = 0;
        while (n < kMaxMarks && marks[static_cast<std::size_t>(n)] != 0)
            ++n;
        return n;
    }

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Frame {
    Size size;
    std::vector<Cell> cells;  // row-major, size.width * size.height
    int cursorX = 0, cursorY = 0;
    bool cursorVisible = false;

    explicit Frame(Size s = {}) : size(s), cells(static_cast<std::size_t>(s.width * s.height)) {}
    Cell& At(int x, int y) { return cells[Index(x, y)]; }
    const Cell& At(int x, int y) const { return cells[Index(x, y)]; }

  private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
               static_cast<std::size_t>(x);
    }
};

enum class Key : std::uint16_t {
    None,
    Char,  // a printable character in InputEvent::ch
    Enter,
    Escape,
    Tab,
    Backspace,
    Delete,
    Insert,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

enum Modifier : std::uint8_t { ModNone = 0, ModShift = 1, ModAlt = 2, ModCtrl = 4 };

enum class MouseButton : std::uint8_t { Left, Middle, Right };

struct InputEvent {
    enum class Type : std::uint8_t {
        Key,
        MousePress,
        MouseRelease,
        MouseMove,  // with a button held
        WheelUp,
        WheelDown,
        Resize,   // the new size is in `size`
        FocusIn,  // the terminal window gained the focus
        FocusOut,
        Hangup,  // input is gone (terminal closed, script ended): close everything
        Paste,   // text the user pasted, in `text`: never keys, only text to insert
        // The focused edit's text from `from` to `to` becomes `text` (a phone's autocorrect,
        // a word deleted at once); the offsets count as a browser counts, see TextOffsets.h.
        Replace,
        // The list at the point (x, y) is scrolled by the person so that row `from` is the
        // first in view (a swipe on a touch screen); nothing is selected.
        ScrollTo,
    };
    Type type = Type::Key;
    Key key = Key::None;
    char32_t ch = 0;  // Key::Char; a control letter comes as 'a'..'z' with ModCtrl
    std::uint8_t modifiers = ModNone;
    MouseButton button = MouseButton::Left;
    int x = 0, y = 0;      // cell of a mouse event (dialog units when `units`)
    bool units = false;    // a display that places controls by dialog units
    Size size;             // Resize
    std::u32string text;   // Paste, Replace
    int from = 0, to = 0;  // Replace; ScrollTo's row in `from`

    static InputEvent KeyPress(Key key, std::uint8_t mods = ModNone) {
        InputEvent e;
        e.key = key;
        e.modifiers = mods;
        return e;
    }
    static InputEvent Char(char32_t c, std::uint8_t mods = ModNone) {
        InputEvent e;
        e.key = Key::Char;
        e.ch = c;
        e.modifiers = mods;
        return e;
    }
    static InputEvent Pasted(std::u32string text) {
        InputEvent e;
        e.type = Type::Paste;
        e.text = std::move(text);
        return e;
    }
    static InputEvent Replaced(int from, int to, std::u32string text) {
        InputEvent e;
        e.type = Type::Replace;
        e.from = from;
        e.to = to;
        e.text = std::move(text);
        return e;
    }
    static InputEvent Mouse(Type type, int x, int y, MouseButton button = MouseButton::Left) {
        InputEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.button = button;
        return e;
    }
};

class Display {
  public:
    virtual ~Display() = default;
    virtual Size GetSize() const = 0;
    // Shows a whole frame (of the current size); the display sends only what changed.
    virtual void Present(const Frame& frame) = 0;
    // The next input, waiting at most `timeout` (negative: without limit). Nothing when
    // the time ran out first.
    virtual std::optional<InputEvent> WaitInput(std::chrono::milliseconds timeout) = 0;
    // A monotonic clock; the scripted display's clock moves only when its script says.
    virtual std::chrono::milliseconds Now() const = 0;
    virtual void Beep() = 0;
    // A display that draws real controls is shown scenes instead of frames.
    virtual bool WantsScene() const { return false; }
    virtual void PresentScene(const Scene&) {}
    // Puts the real screen back as it was (the terminal on exit or on a fatal signal).
    virtual void Restore() {}
    // Descriptors that become readable when WaitInput may have something to hand back
    // (input, a signal), for a wait that watches other things too.
    virtual std::vector<int> WaitFds() const { return {}; }
};

// Cells a character takes: 0 (combining, joiners, variation selectors), 1, or 2 (wide).
// Control characters count 1, as they are drawn as a visible mark. The same rule whatever
// the locale's character set, so layout, clipping, the ellipsis and the caret agree.
int CharWidth(char32_t c);
int TextWidth(std::u32string_view text);
int TextWidth(std::wstring_view text);
// The visible mark that stands for a control character (U+2400 block), or c itself.
char32_t Printable(char32_t c);

}  // namespace display
