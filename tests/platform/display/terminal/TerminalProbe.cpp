// A small program on the terminal display, run by the tests in a pseudo-terminal. It
// shows a fixed frame (wide characters, roles, stray control characters) with the last
// input event, and acts on a few keys:
//   q  ends normally        b  rings the bell
//   S  raises SIGSEGV       A  aborts
//   r  gives the terminal back, then takes it again with the next frame
// Mode "ignore-stop" (first argument) waits for a second stop signal after a hangup.

#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/display/terminal/TerminalDisplay.h"
#include "tests/platform/display/terminal/EventText.h"

namespace {
using display::Cell;
using display::Frame;
using display::InputEvent;
using display::Role;
using display::Style;

std::u32string FromUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (text[i + k] & 0x3F);
        out += c;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Writes text at (x, y), two cells for a wide character; answers the next column.
int Put(Frame& frame, int x, int y, std::u32string_view text, Style style) {
    for (char32_t c : text) {
        const int width = display::CharWidth(c);
        if (x + width > frame.size.width || y >= frame.size.height)
            break;
        frame.At(x, y) = Cell{c, style};
        if (width == 2)
            frame.At(x + 1, y) = Cell{0, style};
        x += width;
    }
    return x;
}

int Put(Frame& frame, int x, int y, std::string_view utf8, Style style) {
    return Put(frame, x, y, FromUtf8(utf8), style);
}

Frame Draw(display::Size size, const std::string& last, int events) {
    Frame frame(size);
    for (Cell& cell : frame.cells)
        cell = Cell{U' ', Style{Role::Window}};
    Put(frame, 0, 0, "Quendrix probe", Style{Role::Caption});
    Put(frame, 0, 1, "日本語 films", Style{Role::Window});
    // Control characters must never reach the terminal raw.
    Put(frame, 0, 2,
        U"A\x1b]0;evil\x07"
        U"B\x1b[2J",
        Style{Role::Label});
    int x = Put(frame, 0, 3, "field", Style{Role::Field});
    x = Put(frame, x + 1, 3, "selected", Style{Role::ListRow, true});
    Put(frame, x + 1, 3, "button", Style{Role::Button, false, true});
    Put(frame, 0, 4, "last: " + last, Style{Role::Window});
    Put(frame, 0, 5, "size: " + std::to_string(size.width) + "x" + std::to_string(size.height),
        Style{Role::Window});
    Put(frame, 0, 6, "events: " + std::to_string(events), Style{Role::Window});
    // A ruler across the whole width, a wide character and a mark near its end: long plain
    // runs must land where they belong around the cells placed one by one.
    std::u32string ruler;
    for (int i = 0; i + 4 < size.width; ++i)
        ruler += static_cast<char32_t>(U'0' + i % 10);
    ruler += U"\u65e5e";
    const int end = Put(frame, 0, 7, ruler, Style{Role::Window});
    frame.At(end - 1, 7).AddMark(U'\u0301');
    Put(frame, 0, size.height - 1, "q quit", Style{Role::StatusBar});
    frame.cursorVisible = true;
    frame.cursorX = 2;
    frame.cursorY = 3;
    return frame;
}
}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const bool ignoreStop = argc > 1 && std::string_view(argv[1]) == "ignore-stop";
    auto terminal = display::terminal::TerminalDisplay::Open(STDIN_FILENO, STDOUT_FILENO);
    if (!terminal) {
        std::fputs("probe: no terminal\n", stderr);
        return 3;
    }
    std::string last = "none";
    int events = 0;
    for (;;) {
        terminal->Present(Draw(terminal->GetSize(), last, events));
        const auto event = terminal->WaitInput(std::chrono::milliseconds(-1));
        if (!event)
            continue;
        ++events;
        last = testing_support::Describe(*event);
        if (event->type == InputEvent::Type::Hangup) {
            if (!ignoreStop)
                break;
            terminal->Present(Draw(terminal->GetSize(), last, events));
            for (;;)
                ::pause();
        }
        if (event->type != InputEvent::Type::Key || event->key != display::Key::Char)
            continue;
        if (event->modifiers != display::ModNone)
            continue;
        if (event->ch == U'q')
            break;
        if (event->ch == U'b')
            terminal->Beep();
        if (event->ch == U'r')
            terminal->Restore();
        if (event->ch == U'S')
            ::raise(SIGSEGV);
        if (event->ch == U'A')
            std::abort();
    }
    terminal->Restore();
    return 0;
}
