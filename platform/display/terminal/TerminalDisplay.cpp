#include "platform/display/terminal/TerminalDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/diagnostics/Log.h"
#include "platform/display/terminal/Curses.h"
#include "platform/display/terminal/TerminalType.h"
#include "platform/text/Codeset.h"

namespace display::terminal {
namespace {

using std::chrono::milliseconds;

// SGR mouse reports with button motion, and focus reports.
constexpr std::string_view kReportingOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?1004h";
constexpr std::string_view kReportingOff = "\x1b[?1004l\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr char32_t kReplacement = 0xFFFD;

void Log(const std::string& text) {
    diag::Write("terminal", text);
}

std::string Errno() {
    return std::strerror(errno);
}

// Wide characters reach the terminal as UTF-8 whatever the user's locale says.
void EnsureUtf8Characters() {
    if (!text::UseUtf8Characters())
        Log("no UTF-8 character type available; text outside ASCII may show wrongly");
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Log("cannot write to the terminal: " + Errno());
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string Capability(const char* name, std::string_view fallback) {
    const char* value = ::tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1))
        return std::string(fallback);
    return value;
}

std::FILE* Reopen(int fd, const char* mode) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return nullptr;
    std::FILE* file = ::fdopen(copy, mode);
    if (file == nullptr)
        ::close(copy);
    return file;
}

}  // namespace

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open(int inFd, int outFd) {
    if (!::isatty(inFd) || !::isatty(outFd)) {
        Log("standard input or output is not a terminal; nothing can be shown");
        return nullptr;
    }
    EnsureUtf8Characters();
    std::unique_ptr<TerminalDisplay> display(new TerminalDisplay(inFd, outFd));
    if (!display->Start())
        return nullptr;
    return display;
}

TerminalDisplay::TerminalDisplay(int inFd, int outFd) : m_inFd(inFd), m_outFd(outFd) {}

bool TerminalDisplay::Start() {
    if (::tcgetattr(m_outFd, &m_original) != 0) {
        Log("cannot read the terminal's modes: " + Errno());
        return false;
    }
    // Our handlers go in before curses starts, so that it leaves these signals to us.
    m_signals = std::make_unique<Signals>();
    m_out = Reopen(m_outFd, "w");
    m_in = Reopen(m_inFd, "r");
    if (m_out == nullptr || m_in == nullptr) {
        Log("cannot open the terminal: " + Errno());
        return false;
    }
    const char* type = std::getenv("TERM");
    if (!KnownTerminalType(type, m_outFd)) {
        Log(std::string("unknown terminal type \"") + (type ? type : "") + "\"; using xterm");
        type = "xterm";
    }
    m_screen = ::newterm(type, m_out, m_in);
    if (m_screen == nullptr) {
        Log("the terminal cannot be set up");
        return false;
    }
    ::set_term(m_screen);
    // Raw: Ctrl+C, Ctrl+Q and Ctrl+S arrive as bytes (no signals, no flow control).
    ::raw();
    ::noecho();
    ::nonl();
    ::typeahead(-1);  // a frame is always drawn whole, even with keys waiting
    ::intrflush(stdscr, FALSE);
    ::scrollok(stdscr, FALSE);
    ::leaveok(stdscr, FALSE);
    ::curs_set(0);
    m_palette.SetUp(WantsColour(::has_colors()));
    Resume();
    return true;
}

void TerminalDisplay::Resume() {
    if (!m_signals)
        m_signals = std::make_unique<Signals>();
    const std::string restore = std::string(kReportingOff) + Capability("sgr0", "\x1b[m") +
                                Capability("cnorm", "\x1b[?25h") + Capability("rmcup", "") + "\r\n";
    m_signals->Arm(m_outFd, m_original, restore);
    // The size may have changed while the terminal was not ours.
    m_size = QuerySize();
    if (m_size.width != COLS || m_size.height != LINES)
        ::resize_term(m_size.height, m_size.width);
    // After endwin, the next update puts curses back in charge; redraw everything.
    ::clearok(curscr, TRUE);
    ::wnoutrefresh(stdscr);
    ::doupdate();
    WriteAll(m_outFd, kReportingOn);
    m_cursorShown = false;
    m_active = true;
}

TerminalDisplay::~TerminalDisplay() {
    Restore();
    if (m_screen != nullptr)
        ::delscreen(m_screen);
    if (m_out != nullptr)
        std::fclose(m_out);
    if (m_in != nullptr)
        std::fclose(m_in);
}

void TerminalDisplay::Restore() {
    if (!m_active)
        return;
    m_active = false;
    if (m_signals)
        m_signals->Disarm();
    WriteAll(m_outFd, kReportingOff);
    ::curs_set(1);
    ::endwin();
    m_signals.reset();
}

Size TerminalDisplay::QuerySize() const {
    winsize ws{};
    if (::ioctl(m_outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        return Size{ws.ws_col, ws.ws_row};
    }
    return m_screen != nullptr ? Size{COLS, LINES} : Size{80, 24};
}

void TerminalDisplay::Present(const Frame& frame) {
    if (m_screen == nullptr)
        return;
    if (!m_active)
        Resume();
    const int width = std::min(frame.size.width, COLS);
    const int height = std::min(frame.size.height, LINES);
    if (frame.size.width < 0 || frame.size.height < 0 ||
        frame.cells.size() < static_cast<std::size_t>(frame.size.width) *
                                 static_cast<std::size_t>(frame.size.height)) {
        Log("a frame with fewer cells than its size was not shown");
        return;
    }
    if (width < COLS || height < LINES)
        ::werase(stdscr);
    for (int y = 0; y < height; ++y)
        DrawRow(frame, y, width);

    const bool cursor = frame.cursorVisible && frame.cursorX >= 0 && frame.cursorX < width &&
                        frame.cursorY >= 0 && frame.cursorY < height;
    if (cursor)
        ::wmove(stdscr, frame.cursorY, frame.cursorX);
    if (cursor != m_cursorShown) {
        ::curs_set(cursor ? 1 : 0);
        m_cursorShown = cursor;
    }
    ::wnoutrefresh(stdscr);
    ::doupdate();
}

void TerminalDisplay::DrawRow(const Frame& frame, int y, int width) {
    bool covered = false;  // the cell is the right half of a wide character
    for (int x = 0; x < width; ++x) {
        const Cell& cell = frame.At(x, y);
        if (cell.ch == 0 && covered) {
            covered = false;
            continue;
        }
        covered = false;
        Style style = cell.style;
        char32_t c = cell.ch == 0 ? U' ' : cell.ch;
        const char32_t shown = Printable(c);
        if (shown != c) {
            // Never sent raw: a stored title must not move the cursor or retitle the window.
            style.role = Role::Mark;
            c = shown;
        }
        int cells = ::wcwidth(static_cast<wchar_t>(c));
        if (cells < 0) {
            c = kReplacement;
            cells = 1;
        }
        if (cells == 2) {
            if (x + 1 < width && frame.At(x + 1, y).ch == 0) {
                covered = true;
            } else {
                c = kReplacement;  // no room for its right half
            }
        }
        wchar_t text[3] = {static_cast<wchar_t>(c), L'\0', L'\0'};
        if (cells == 0) {
            // A combining mark alone: put it on a space so it stays visible.
            text[0] = L' ';
            text[1] = static_cast<wchar_t>(c);
        }
        const Look look = m_palette.For(style);
        cchar_t out;
        ::setcchar(&out, text, static_cast<attr_t>(look.attributes), look.pair, nullptr);
        ::mvwadd_wchnstr(stdscr, y, x, &out, 1);
    }
}

std::chrono::milliseconds TerminalDisplay::Now() const {
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void TerminalDisplay::Beep() {
    if (m_screen != nullptr && m_active) {
        ::beep();
    } else {
        WriteAll(m_outFd, "\a");
    }
}

void TerminalDisplay::TakeSignals() {
    if (!m_signals)
        return;
    const Signals::Arrived arrived = m_signals->Take();
    if (arrived.hangup && !m_hungUp) {
        Log("stop signal received; closing");
        m_hungUp = true;
    }
    if (arrived.resized) {
        const Size size = QuerySize();
        if (m_active && (size.width != COLS || size.height != LINES)) {
            ::resize_term(size.height, size.width);
        }
        // Terminals reflow or clear on resize; send the next frame whole.
        ::clearok(curscr, TRUE);
        m_size = size;
        InputEvent event;
        event.type = InputEvent::Type::Resize;
        event.size = size;
        m_queue.push_back(event);
    }
}

void TerminalDisplay::ReadInput() {
    char buffer[4096];
    const ssize_t n = ::read(m_inFd, buffer, sizeof buffer);
    if (n > 0) {
        m_decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        m_lastByte = Now();
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    Log(n == 0 ? "the terminal closed" : "cannot read the terminal: " + Errno());
    m_hungUp = true;
}

std::optional<InputEvent> TerminalDisplay::WaitInput(milliseconds timeout) {
    const milliseconds start = Now();
    for (;;) {
        TakeSignals();
        if (m_hungUp) {
            InputEvent hangup;
            hangup.type = InputEvent::Type::Hangup;
            return hangup;
        }
        if (!m_queue.empty()) {
            const InputEvent event = m_queue.front();
            m_queue.pop_front();
            return event;
        }
        if (auto event = m_decoder.Take())
            return event;

        const milliseconds now = Now();
        if (m_decoder.Pending() && now - m_lastByte >= kEscapeDelay) {
            m_decoder.Expire();
            continue;
        }
        if (timeout.count() >= 0 && now - start >= timeout)
            return std::nullopt;

        milliseconds wait = timeout.count() < 0 ? milliseconds(-1) : timeout - (now - start);
        if (m_decoder.Pending()) {
            const milliseconds escape = m_lastByte + kEscapeDelay - now;
            wait = wait.count() < 0 ? escape : std::min(wait, escape);
        }
        pollfd fds[2] = {{m_inFd, POLLIN, 0}, {m_signals ? m_signals->WakeFd() : -1, POLLIN, 0}};
        const int ready =
            ::poll(fds, 2, static_cast<int>(std::min<long long>(wait.count(), 1 << 30)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Log("cannot wait for the terminal: " + Errno());
            m_hungUp = true;
            continue;
        }
        if (fds[0].revents != 0)
            ReadInput();
    }
}

std::unique_ptr<Display> MakeTerminalDisplay() {
    return TerminalDisplay::Open(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace display::terminal
