/*
 * Runs a program on the far side of a pseudo-terminal and plays the terminal for it. What the
 * program writes is read from the master side, kept raw in m_output and fed to a libvterm screen,
 * which the text and cell queries then read. There is no background reader: the screen advances
 * only inside Pump, so callers go through the waiting methods, or Send when the input is full, to
 * let output in. Input travels the other way as bytes, mouse reports included. The exit status is
 * collected once and kept in m_status, which also guards against signalling a process already
 * gone.
 */
#include "tests/e2e/TerminalSession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

// libvterm puts this value in the second column of a double-width character. Readers skip it, or
// the character would be followed by a false one.
constexpr uint32_t kRightHalf = static_cast<uint32_t>(-1);

// The lead byte tells the length and each later byte carries six bits. U+00E9 takes the second
// branch: 0xC0 | 3 gives C3, 0x80 | 0x29 gives A9.
void AppendUtf8(std::string& out, uint32_t c) {
    char bytes[4];
    std::size_t n = 0;
    if (c < 0x80) {
        bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.append(bytes, n);
}

int OnScreenProperty(VTermProp prop, VTermValue* value, void* user) {
    static_cast<TerminalSession*>(user)->OnProperty(prop, value);
    return 1;
}

int OnScreenBell(void* user) {
    static_cast<TerminalSession*>(user)->OnBell();
    return 1;
}

// Called from within vterm_input_write, so a reply to a query goes out while Pump is still feeding
// the output that asked for it.
void OnVtermOutput(const char* bytes, size_t length, void* user) {
    static_cast<TerminalSession*>(user)->OnOutput(bytes, length);
}

// Row text with, for each byte, the column it belongs to.
struct RowText {
    std::string text;
    // As long as `text`: an "é" in column 0 and an "a" in column 1 give {0, 0, 1}.
    std::vector<int> columns;
};

// Latin-1 is the first 256 code points: its bytes map one to one.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes)
        AppendUtf8(out, b);
    return out;
}

// Folds two-byte sequences into one byte: C3 A9 becomes (3 << 6) | 0x29 = E9. A two-byte code
// above FF turns into '?', and other bytes pass through unchanged.
std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xC0 && b < 0xE0 && i + 1 < text.size()) {
            const auto code = ((b & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
            out += static_cast<char>(code <= 0xFF ? code : '?');
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

RowText ReadRow(VTermScreen* screen, int y, int width) {
    RowText row;
    for (int x = 0; x < width; ++x) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{y, x}, &cell);
        if (cell.chars[0] == kRightHalf)
            continue;
        // A cell never written reads as a space, so later text keeps its distance from the left
        // edge.
        if (cell.chars[0] == 0) {
            row.text += ' ';
        } else {
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                AppendUtf8(row.text, cell.chars[i]);
            }
        }
        // Gives column x to just the bytes this cell appended; earlier entries stay as they are.
        row.columns.resize(row.text.size(), x);
    }
    return row;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The SGR form of a mouse report counts from 1 while callers count from 0, and its last letter
// tells press from release. Code 0 pressed at (4, 2) is ESC [<0;5;3M.
std::string Sgr(int code, int x, int y, bool release) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x + 1) + ";" +
           std::to_string(y + 1) + (release ? "m" : "M");
}

}  // namespace

TerminalSession::TerminalSession(SessionOptions options)
    : m_width(options.width), m_height(options.height), m_latin1(options.latin1) {
    if (options.argv.empty())
        throw std::invalid_argument("no program to run");
    if (options.home.empty())
        throw std::invalid_argument("a session needs a private home");
    std::filesystem::create_directories(options.home);

    // The environment is built from nothing, not inherited, so the developer's own settings cannot
    // change a test. Just the search path and the sanitizer options are taken over.
    std::map<std::string, std::optional<std::string>> env;
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            env[name] = value;
    }
    const std::string home = options.home.string();
    env["HOME"] = home;
    env["XDG_CONFIG_HOME"] = home + "/config";
    env["XDG_DATA_HOME"] = home + "/data";
    env["XDG_STATE_HOME"] = home + "/state";
    env["TERM"] = "xterm-256color";
    env["LANG"] = "C.UTF-8";
    // Applied last, so the caller can override each default above, TERM and LANG included.
    for (const auto& [name, value] : options.env)
        env[name] = value;

    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) {
        // An entry without a value is left out altogether, which differs from a variable set to an
        // empty string.
        if (value)
            envStrings.push_back(name + "=" + *value);
    }
    // These pointers look into envStrings and options.argv, which must not change until execve.
    // Both arrays end in a null pointer, as execve demands, and are complete before the fork, so
    // the child has nothing to allocate.
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& s : options.argv)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Handed to forkpty so that the size is already right when the program first asks for it.
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(m_width);
    ws.ws_row = static_cast<unsigned short>(m_height);
    m_pid = ::forkpty(&m_master, nullptr, nullptr, &ws);
    if (m_pid < 0)
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (m_pid == 0) {
        // As a terminal starts its shell: whatever the test runner's own shell ignored or
        // blocked (a background job's SIGINT and SIGQUIT) is back to the default.
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        // Standard error is the new terminal here, so a failed start shows up on the session's
        // screen. _exit then ends the child without running the test runner's exit handlers a
        // second time.
        const char message[] = "cannot start the program\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    m_vterm = vterm_new(m_height, m_width);
    vterm_set_utf8(m_vterm, 1);
    m_screen = vterm_obtain_screen(m_vterm);
    // libvterm keeps the pointer, so the table must outlive the constructor. Sessions can share it
    // because each passes itself as the user pointer.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = OnScreenProperty;
    callbacks.bell = OnScreenBell;
    // Cursor moves share OnProperty under the made-up number -1; the value is then a VTermPos, not
    // a VTermValue.
    callbacks.movecursor = [](VTermPos pos, VTermPos, int, void* user) {
        static_cast<TerminalSession*>(user)->OnProperty(-1, &pos);
        return 1;
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    // Without a second buffer libvterm turns down the switch to the alternate screen, and
    // m_altScreen would never be set.
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
    vterm_output_set_callback(m_vterm, OnVtermOutput, this);
}

TerminalSession::~TerminalSession() {
    // Once the status is collected the process number may belong to another process, so it must
    // not be signalled. SIGKILL cannot be caught or ignored, so the wait below comes to an end.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_vterm != nullptr)
        vterm_free(m_vterm);
}

// `prop` decides what `value` points to, so the -1 case has to return before the cast to
// VTermValue.
void TerminalSession::OnProperty(int prop, const void* value) {
    if (prop == -1) {
        const auto* pos = static_cast<const VTermPos*>(value);
        m_cursor = {pos->col, pos->row};
        return;
    }
    const auto* v = static_cast<const VTermValue*>(value);
    switch (prop) {
        case VTERM_PROP_ALTSCREEN:
            m_altScreen = v->boolean != 0;
            break;
        case VTERM_PROP_MOUSE:
            m_mouse = v->number;
            break;
        case VTERM_PROP_CURSORVISIBLE:
            m_cursorVisible = v->boolean != 0;
            break;
        case VTERM_PROP_TITLE:
            m_title = v->string != nullptr ? v->string : "";
            break;
        default:
            break;
    }
}

void TerminalSession::OnOutput(const char* bytes, std::size_t length) {
    // The terminal's answers to the program's queries.
    Send(std::string_view(bytes, length));
}

void TerminalSession::Send(std::string_view text) {
    const std::string converted = m_latin1 ? Utf8ToLatin1(text) : std::string();
    std::string_view bytes = m_latin1 ? std::string_view(converted) : text;
    // The master does not block, so one write may take a part or nothing. Reading meanwhile
    // prevents a deadlock in which the program is stuck writing output and therefore never reads
    // its input.
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            Pump(10ms);  // the program reads slower than we type; let its output flow
            continue;
        }
        // Other errors, such as a closed terminal, drop the rest without a report.
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TerminalSession::Mouse(int code, int x, int y, bool release) {
    Send(Sgr(code, x, y, release));
}
void TerminalSession::Press(int x, int y, Button b) {
    Mouse(static_cast<int>(b), x, y, false);
}
void TerminalSession::Release(int x, int y, Button b) {
    Mouse(static_cast<int>(b), x, y, true);
}
void TerminalSession::Move(int x, int y, Button b) {
    // In the mouse protocol 32 marks motion and is added to the button: a drag with button code 0
    // sends 32.
    Mouse(32 + static_cast<int>(b), x, y, false);
}
void TerminalSession::Click(int x, int y, Button b) {
    Press(x, y, b);
    Release(x, y, b);
}
void TerminalSession::Wheel(int x, int y, bool up) {
    // A wheel step is a press of button 64 or 65 and has no release.
    Mouse(up ? 64 : 65, x, y, false);
}

void TerminalSession::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    // The emulator changes size first: the ioctl below makes the kernel send SIGWINCH, and the
    // redraw that follows must land on a screen of the new size.
    vterm_set_size(m_vterm, height, width);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(width);
    ws.ws_row = static_cast<unsigned short>(height);
    ::ioctl(m_master, TIOCSWINSZ, &ws);
}

void TerminalSession::Signal(int sig) {
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, sig);
}

// Waits up to `wait` for the first bytes, then takes all that is there without waiting again.
// False means that nothing was read, either for lack of output or because the terminal closed;
// m_eof tells which.
bool TerminalSession::Pump(std::chrono::milliseconds wait) {
    if (m_eof)
        return false;
    pollfd fd{m_master, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(wait.count()));
    if (ready <= 0)
        return false;
    bool any = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            m_output.append(buffer, static_cast<std::size_t>(n));
            // The emulator is always in UTF-8 mode, so Latin-1 output is converted for it.
            // m_output keeps the bytes as the program wrote them.
            if (m_latin1) {
                const std::string text =
                    Latin1ToUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
                vterm_input_write(m_vterm, text.data(), text.size());
            } else {
                vterm_input_write(m_vterm, buffer, static_cast<std::size_t>(n));
            }
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        m_eof = true;  // EIO: every end of the terminal is closed
        break;
    }
    vterm_screen_flush_damage(m_screen);
    return any;
}

bool TerminalSession::WaitUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tested before the time is, so a condition that already holds succeeds even with a
        // timeout of zero.
        if (done())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // Slices of at most 50 ms let a condition that brings no output, such as the program's
        // exit, be noticed soon. After the end of the terminal Pump returns at once, and the sleep
        // keeps this loop from spinning.
        if (!Pump(std::min(left, std::chrono::milliseconds(50))) && m_eof) {
            // The terminal is closed, nothing more will be read: only the exit is left.
            ::usleep(2000);
        }
    }
}

bool TerminalSession::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return Find(text).has_value(); }, timeout);
}

// Succeeds at once when the text has not appeared yet, so wait for it to appear before waiting for
// it to go.
bool TerminalSession::WaitForGone(std::string_view text, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return !Find(text).has_value(); }, timeout);
}

namespace {
// Whether the program's main thread is blocked in a call that waits for input.
bool WaitsForInput(pid_t pid) {
    // The kernel gives the number of the system call the thread is blocked in, then its arguments
    // in hexadecimal, or the word "running".
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(call >> number))
        return false;  // "running"
    if (number == SYS_poll) {
        // A poll of a millisecond or none is a glance at the input in the middle of work
        // (the program looks for a close request during a long store call), not a wait.
        std::string fds, count, timeout;
        // The third argument of poll is its timeout: 0x1f4, 500 ms, counts as waiting, and so does
        // an endless wait.
        call >> fds >> count >> timeout;
        return timeout != "0x0" && timeout != "0x1";
    }
    switch (number) {
        case SYS_read:
        case SYS_poll:
        case SYS_ppoll:
        case SYS_select:
        case SYS_pselect6:
        case SYS_epoll_wait:
        case SYS_epoll_pwait:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Nothing typed is still waiting in the terminal for the program to read it.
bool TerminalSession::TypedAllRead() const {
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return false;
    // The count of unread input is asked of the program's side of the terminal, opened here by
    // name. O_NOCTTY keeps it from becoming the test's controlling terminal. A failure on the way
    // answers false, so a waiting caller keeps trying until its timeout.
    const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return false;
    int pending = -1;
    const bool none = ::ioctl(terminal, FIONREAD, &pending) == 0 && pending == 0;
    ::close(terminal);
    return none;
}

bool TerminalSession::WaitForIdle(std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            // These looks do not happen at one instant, so the input is checked again after the
            // program was seen waiting, in case bytes arrived in between. Output not yet pumped
            // also counts as busy, since the screen would be out of date.
            int unread = -1;
            return TypedAllRead() && WaitsForInput(m_pid) && TypedAllRead() &&
                   ::ioctl(m_master, FIONREAD, &unread) == 0 && unread == 0;
        },
        timeout);
}

// True means that the program has taken the bytes, not that it has acted on them; WaitForIdle is
// the stronger wait.
bool TerminalSession::WaitForRead(std::chrono::milliseconds timeout) {
    // Looked at often: the caller types the next bytes the moment these are taken.
    const auto deadline = Clock::now() + timeout;
    while (!TypedAllRead()) {
        if (Clock::now() >= deadline)
            return false;
        Pump(1ms);
    }
    return true;
}

void TerminalSession::Drain(std::chrono::milliseconds quiet) {
    // Each piece of output starts the quiet period anew, so this returns once the program has
    // paused that long or the terminal closed.
    while (Pump(quiet)) {
    }
}

std::string TerminalSession::Row(int y) const {
    return Trimmed(ReadRow(m_screen, y, m_width).text);
}

std::string TerminalSession::Text() const {
    std::string text;
    for (int y = 0; y < m_height; ++y) {
        if (y > 0)
            text += '\n';
        text += Row(y);
    }
    return text;
}

std::optional<std::pair<int, int>> TerminalSession::Find(std::string_view text) const {
    for (int y = 0; y < m_height; ++y) {
        const RowText row = ReadRow(m_screen, y, m_width);
        // The match is a byte offset, turned into a column below: in "é:" the colon is at byte 2
        // but in column 1. Rows are searched one by one, untrimmed, so trailing spaces can match
        // but text running over two rows cannot.
        const std::size_t at = row.text.find(text);
        if (at != std::string::npos)
            return std::make_pair(row.columns[at], y);
    }
    return std::nullopt;
}

std::vector<std::pair<int, int>> TerminalSession::FindAll(std::string_view text) const {
    std::vector<std::pair<int, int>> found;
    // An empty text would match without moving forward, and the loop below would never end.
    if (text.empty())
        return found;
    for (int y = 0; y < m_height; ++y) {
        const RowText row = ReadRow(m_screen, y, m_width);
        // Matches do not overlap: "aa" in "aaaa" is found at columns 0 and 2.
        for (std::size_t at = row.text.find(text); at != std::string::npos;
             at = row.text.find(text, at + text.size())) {
            found.emplace_back(row.columns[at], y);
        }
    }
    return found;
}

CellInfo TerminalSession::Cell(int x, int y) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{y, x}, &cell);
    CellInfo info;
    // The right half of a wide character keeps an empty text, while a blank cell reads as a space,
    // so callers can tell them apart.
    if (cell.chars[0] != kRightHalf) {
        uint32_t chars[VTERM_MAX_CHARS_PER_CELL + 1] = {};
        std::copy(std::begin(cell.chars), std::end(cell.chars), chars);
        if (chars[0] == 0)
            chars[0] = ' ';
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i] != 0; ++i)
            AppendUtf8(info.text, chars[i]);
    }
    info.width = cell.width;
    info.bold = cell.attrs.bold;
    info.underline = cell.attrs.underline != 0;
    info.reverse = cell.attrs.reverse;
    info.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
    info.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    // A palette number is set for indexed colours alone; default and direct RGB colours leave it
    // untouched.
    if (!info.defaultForeground && VTERM_COLOR_IS_INDEXED(&cell.fg))
        info.foreground = cell.fg.indexed.idx;
    if (!info.defaultBackground && VTERM_COLOR_IS_INDEXED(&cell.bg))
        info.background = cell.bg.indexed.idx;
    return info;
}

bool TerminalSession::FocusReporting() const {
    // Read from the raw output, where the later of the two sequences wins. As m_output holds
    // everything since the start, a sequence split between two reads is still found.
    const std::size_t on = m_output.rfind("\x1b[?1004h");
    const std::size_t off = m_output.rfind("\x1b[?1004l");
    return on != std::string::npos && (off == std::string::npos || off < on);
}

bool TerminalSession::Running() {
    if (m_status)
        return false;
    int status = 0;
    // WNOHANG makes this a glance. A child's status can be collected just once, so it is stored
    // for WaitExit and for the guards in Signal and the destructor.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        return false;
    }
    return true;
}

std::optional<int> TerminalSession::WaitExit(std::chrono::milliseconds timeout) {
    // Keep reading, so a program writing its last frame never blocks on a full terminal.
    WaitUntil([&] { return !Running(); }, timeout);
    // The exit can be seen before the last output is read; this brings in the final sequences, so
    // that the screen state checked afterwards is the one the program left.
    Drain(20ms);
    return m_status;
}

termios TerminalSession::Modes() const {
    // The master reports the modes the program set on its own side. They read as all zero if the
    // call fails.
    termios modes{};
    ::tcgetattr(m_master, &modes);
    return modes;
}

// Keeps apart two ends that a shell reports alike: a program that returns 143 itself gives "exit
// 143", one killed by SIGTERM gives "signal 15".
std::string DescribeStatus(std::optional<int> status) {
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

}  // namespace e2e
