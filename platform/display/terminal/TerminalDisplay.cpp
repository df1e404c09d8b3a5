#include "platform/display/terminal/TerminalDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include "platform/text/Utf8.h"

namespace display::terminal {
namespace {

using std::chrono::milliseconds;

constexpr char32_t kReplacement = 0xFFFD;

void Log(const std::string& text) {
    diag::Write("terminal", text);
}

std::string Errno() {
    return std::strerror(errno);
}

// The C and POSIX locales say ASCII, which is never what a terminal of today shows: there
// UTF-8 is meant. Any other codeset is the terminal's own and is kept.
void EnsureCharacterType() {
    if (!text::Utf8ForPlainAscii())
        Log("no UTF-8 character type available; text outside ASCII may show wrongly");
}

// The reports to switch on and off: the ones the terminal's description describes, and
// bracketed paste.
void ModeStrings(const TerminalModes& modes, std::string& on, std::string& off) {
    on.clear();
    off.clear();
    if (modes.mouse) {
        on += "\x1b[?1000h\x1b[?1002h";
        off = "\x1b[?1002l\x1b[?1000l" + off;
        if (modes.sgrMouse) {
            on += "\x1b[?1006h";
            off = "\x1b[?1006l" + off;
        }
    }
    if (modes.focus) {
        on += "\x1b[?1004h";
        off = "\x1b[?1004l" + off;
    }
    // Bracketed paste on every terminal, whatever its description says: many that do it
    // are not described as doing it (tmux, screen, rxvt, kitty over ssh as a vt100), and
    // one that does not know the mode ignores it. A paste must never arrive as keys.
    on += "\x1b[?2004h";
    off = "\x1b[?2004l" + off;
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
    // terminfo's mark for "not a string capability".
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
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
    EnsureCharacterType();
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
    const char* term = std::getenv("TERM");
    const TerminalChoice choice = ChooseTerminal(term, m_outFd);
    if (!choice.refusal.empty()) {
        Log(choice.refusal);
        return false;
    }
    if (!choice.note.empty())
        Log(choice.note);
    m_screen = ::newterm(choice.type.c_str(), m_out, m_in);
    if (m_screen == nullptr) {
        Log("the terminal cannot be set up");
        return false;
    }
    ::set_term(m_screen);
    // Until its screen has been left once, ncurses writes out every cursor move on its
    // own, a hundred writes for one frame; left at once, the first update takes the
    // screen back, and from then on each frame goes out in one write. Before raw(): the
    // terminal's modes go back to the shell's here, and a key typed once the screen shows
    // must already find the raw modes (Ctrl+Q would be flow control otherwise).
    ::endwin();
    // Raw: Ctrl+C, Ctrl+Q and Ctrl+S arrive as bytes (no signals, no flow control).
    ::raw();
    ::noecho();
    ::nonl();
    ::typeahead(-1);  // a frame is always drawn whole, even with keys waiting
    ::intrflush(stdscr, FALSE);
    ::scrollok(stdscr, FALSE);
    ::leaveok(stdscr, FALSE);
    m_palette.SetUp(WantsColour(::has_colors()));
    m_codeset = Codeset();
    m_decoder.SetLocaleText(!m_codeset.Utf8());
    ModeStrings(DescribedModes(InsideGnuScreen(term)), m_modesOn, m_modesOff);
    Resume();
    return true;
}

void TerminalDisplay::Resume() {
    if (!m_signals)
        m_signals = std::make_unique<Signals>();
    const std::string restore = m_modesOff + Capability("sgr0", "\x1b[m") +
                                Capability("cnorm", "\x1b[?25h") + Capability("rmcup", "") + "\r\n";
    m_signals->Arm(m_outFd, m_original, restore);
    // The size may have changed while the terminal was not ours.
    m_size = QuerySize();
    if (m_size.width != COLS || m_size.height != LINES)
        ::resize_term(m_size.height, m_size.width);
    // The reports first, so that whoever sees the screen drawn may rely on them.
    WriteAll(m_outFd, m_modesOn);
    m_reader = std::make_unique<InputReader>(m_inFd);
    if (!m_reader->Running()) {
        m_reader.reset();
        m_hungUp = true;  // a program that cannot hear the person must not go on
    }
    // After endwin, the next update puts curses back in charge; redraw everything.
    ::clearok(curscr, TRUE);
    ::wnoutrefresh(stdscr);
    ::doupdate();
    // Hidden once the screen is ours: a terminal that keeps the cursor's visibility with
    // the main screen's saved cursor shows it again on the way out.
    ::curs_set(0);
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
    // The terminal goes back to the shell: what was read before is still ours, what comes
    // after is not.
    TakeInput();
    m_reader.reset();
    if (m_signals)
        m_signals->Disarm();
    WriteAll(m_outFd, m_modesOff);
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
    // Plain ASCII cells go to curses in runs, one call per run instead of one per cell;
    // every other cell is placed on its own, at its own column.
    constexpr int kRunMax = 256;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): setcchar fills each cell used
    std::array<cchar_t, kRunMax> run;
    int runStart = 0;
    int runLength = 0;
    const auto flush = [&] {
        if (runLength == 0)
            return;
        ::mvwadd_wchnstr(stdscr, y, runStart, run.data(), runLength);
        // Where a cell-by-cell placing leaves the cursor: the hidden cursor rests there.
        ::wmove(stdscr, y, runStart + runLength - 1);
        runLength = 0;
    };
    bool haveLook = false;
    Style lastStyle;
    Look lastLook;
    bool covered = false;  // the cell is the right half of a wide character
    for (int x = 0; x < width; ++x) {
        const Cell& cell = frame.At(x, y);
        if (cell.ch == 0 && covered) {
            covered = false;
            continue;
        }
        covered = false;
        if (cell.ch >= U' ' && cell.ch < 0x7F && cell.MarkCount() == 0) {
            if (!haveLook || !(cell.style == lastStyle)) {
                lastStyle = cell.style;
                lastLook = m_palette.For(lastStyle);
                haveLook = true;
            }
            if (runLength == kRunMax)
                flush();
            if (runLength == 0)
                runStart = x;
            const wchar_t text[2] = {static_cast<wchar_t>(cell.ch), L'\0'};
            ::setcchar(&run[static_cast<std::size_t>(runLength++)], text,
                       static_cast<attr_t>(lastLook.attributes), lastLook.pair, nullptr);
            continue;
        }
        flush();
        Style style = cell.style;
        // Format characters never reach the terminal, whichever way they came.
        char32_t c = cell.ch == 0 || text::IsFormatCharacter(cell.ch) ? U' ' : cell.ch;
        const char32_t shown = Printable(c);
        if (shown != c) {
            // Never sent raw: a stored title must not move the cursor or retitle the window.
            style.role = Role::Mark;
            c = shown;
        }
        char32_t marks[kMaxMarks + 1];
        int markCount = 0;
        int cells = CharWidth(c);
        if (cells == 0) {
            // A zero-width character alone: put it on a space so it stays visible.
            marks[markCount++] = c;
            c = U' ';
            cells = 1;
        }
        for (int i = 0; i < cell.MarkCount() && markCount < kMaxMarks; ++i) {
            const char32_t mark = cell.marks[static_cast<std::size_t>(i)];
            if (!text::IsFormatCharacter(mark))
                marks[markCount++] = mark;
        }
        if (cells == 2) {
            if (x + 1 < width && frame.At(x + 1, y).ch == 0) {
                covered = true;
            } else {
                c = kReplacement;  // no room for its right half
                cells = 1;
            }
        }
        Glyph glyph = m_codeset.Map(c, marks, markCount);
        if (glyph.substitute)
            style.role = Role::Mark;
        const Look look = m_palette.For(style);
        attr_t attributes = static_cast<attr_t>(look.attributes);
        if (glyph.lineDrawing != 0) {
            glyph.text = static_cast<char32_t>(static_cast<unsigned char>(glyph.lineDrawing));
            attributes |= A_ALTCHARSET;
        }
        wchar_t text[kMaxMarks + 2] = {};
        std::size_t n = 0;
        for (char32_t g : glyph.text) {
            if (n + 1 < std::size(text))
                text[n++] = static_cast<wchar_t>(g);
        }
        cchar_t out;
        ::setcchar(&out, text, attributes, look.pair, nullptr);
        ::mvwadd_wchnstr(stdscr, y, x, &out, 1);
        if (covered && CharWidth(glyph.text.front()) != 2) {
            // A narrow substitute stands for the wide character: its right half is a blank.
            const wchar_t blank[2] = {L' ', L'\0'};
            ::setcchar(&out, blank, attributes & ~A_ALTCHARSET, look.pair, nullptr);
            ::mvwadd_wchnstr(stdscr, y, x + 1, &out, 1);
        }
    }
    flush();
}

std::chrono::milliseconds TerminalDisplay::Now() const {
    return InputReader::Now();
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
    if (arrived.suspend && m_active)
        Suspend();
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

bool TerminalDisplay::TakeInput() {
    if (!m_reader)
        return false;
    std::deque<InputReader::Piece> pieces = m_reader->Take();
    for (const InputReader::Piece& piece : pieces)
        m_decoder.Feed(piece.bytes, piece.at);
    if (pieces.empty() && !m_hungUp) {
        if (const std::string end = m_reader->End(); !end.empty()) {
            Log(end);
            m_hungUp = true;
        }
    }
    return !pieces.empty();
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
        if (auto event = m_decoder.Take()) {
            // Ctrl+Z suspends, as in other full-screen programs (raw mode gets it as a byte).
            if (event->type == InputEvent::Type::Key && event->key == Key::Char &&
                event->ch == U'z' && event->modifiers == ModCtrl && m_signals &&
                m_signals->CanSuspend()) {
                Suspend();
                continue;
            }
            return event;
        }

        if (TakeInput())
            continue;
        const milliseconds now = Now();
        if (m_decoder.Pending() && now >= m_decoder.Deadline() &&
            !(m_reader && m_reader->Unread())) {
            // Nothing came in time, unless it is among what the reader has just taken
            // (bytes not yet taken may still be the rest; they are waited for).
            if (!TakeInput())
                m_decoder.Expire();
            continue;
        }
        if (timeout.count() >= 0 && now - start >= timeout)
            return std::nullopt;

        milliseconds wait = timeout.count() < 0 ? milliseconds(-1) : timeout - (now - start);
        if (m_decoder.Pending()) {
            const milliseconds rest = std::max(milliseconds(1), m_decoder.Deadline() - now);
            wait = wait.count() < 0 ? rest : std::min(wait, rest);
        }
        pollfd fds[2] = {{m_reader ? m_reader->ReadyFd() : -1, POLLIN, 0},
                         {m_signals ? m_signals->WakeFd() : -1, POLLIN, 0}};
        const int ready =
            ::poll(fds, 2, static_cast<int>(std::min<long long>(wait.count(), 1 << 30)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Log("cannot wait for the terminal: " + Errno());
            m_hungUp = true;
        }
    }
}

std::vector<int> TerminalDisplay::WaitFds() const {
    // The reader thread drains the terminal itself; what it has read shows on its own fd.
    std::vector<int> fds{m_reader ? m_reader->ReadyFd() : m_inFd};
    if (m_signals && m_signals->WakeFd() >= 0)
        fds.push_back(m_signals->WakeFd());
    return fds;
}

void TerminalDisplay::Suspend() {
    Log("suspended");
    // Our own handlers go with Restore, so the stop takes the default action; the terminal
    // is back to the shell's modes first.
    Restore();
    ::raise(SIGTSTP);
    // Continued: take the terminal again and redraw everything at its current size.
    Resume();
    InputEvent event;
    event.type = InputEvent::Type::Resize;
    event.size = m_size;
    m_queue.push_back(event);
    Log("continued");
}

std::unique_ptr<Display> MakeTerminalDisplay() {
    return TerminalDisplay::Open(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace display::terminal
