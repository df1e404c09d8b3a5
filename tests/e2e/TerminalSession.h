#pragma once
// A program running in a real pseudo-terminal, its screen read back through libvterm.
// Tests type keys and mouse actions into it, wait (with a deadline, never a sleep) for
// what the screen should show, resize it, send it signals and collect its exit.

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct SessionOptions {
    std::vector<std::string> argv;  // argv[0] is the path of the program
    int width = 80;
    int height = 24;
    // The private home: HOME and the XDG folders point inside it. Required.
    std::filesystem::path home;
    // Set in the program's environment (over the defaults); an empty optional unsets.
    std::map<std::string, std::optional<std::string>> env;
    // A Latin-1 terminal: its keys send Latin-1 and it shows Latin-1 bytes as such. Tests
    // still send and read the screen in UTF-8.
    bool latin1 = false;
};

enum class Button { Left = 0, Middle = 1, Right = 2 };

struct CellInfo {
    std::string text;  // UTF-8; empty for the right half of a wide character
    int width = 1;
    bool bold = false, underline = false, reverse = false;
    bool defaultForeground = true, defaultBackground = true;
    int foreground = -1, background = -1;  // palette index, -1 for default or RGB
};

class TerminalSession {
  public:
    explicit TerminalSession(SessionOptions options);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    pid_t Pid() const { return m_pid; }

    // Input, as a terminal sends it.
    void Send(std::string_view bytes);
    void Press(int x, int y, Button button = Button::Left);
    void Release(int x, int y, Button button = Button::Left);
    void Move(int x, int y, Button button = Button::Left);
    void Click(int x, int y, Button button = Button::Left);
    void Wheel(int x, int y, bool up);

    // Changes the terminal's size; the kernel tells the program with SIGWINCH.
    void Resize(int width, int height);
    void Signal(int sig);

    // Reads output until `done` holds or the time is up; answers whether it held.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);
    bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = 10s);
    bool WaitForGone(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Reads whatever output comes within `quiet` (to let a program settle).
    void Drain(std::chrono::milliseconds quiet = 100ms);
    // Waits until the program has read all that was typed, its output is all read here,
    // and it waits for more input: the sign that it has done what it was given.
    bool WaitForIdle(std::chrono::milliseconds timeout = 10s);
    // Waits until the program has read all that was typed, busy or not (no sign that it
    // has acted on it).
    bool WaitForRead(std::chrono::milliseconds timeout = 10s);

    // The screen: rows joined with '\n', trailing blanks dropped.
    std::string Text() const;
    std::string Row(int y) const;
    CellInfo Cell(int x, int y) const;
    // Where `text` starts on the screen, if it shows.
    std::optional<std::pair<int, int>> Find(std::string_view text) const;
    std::vector<std::pair<int, int>> FindAll(std::string_view text) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    bool AltScreen() const { return m_altScreen; }
    bool MouseReporting() const { return m_mouse != 0; }
    bool CursorVisible() const { return m_cursorVisible; }
    std::pair<int, int> Cursor() const { return m_cursor; }
    // From the raw output: the last request for focus reports turned it on.
    bool FocusReporting() const;
    int Bells() const { return m_bells; }
    const std::string& Title() const { return m_title; }
    // Every byte the program wrote.
    const std::string& Output() const { return m_output; }

    // Waits for the program to end; its wait status, or nothing when it is still running.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = 10s);
    bool Running();
    // The terminal's modes as the program left them.
    termios Modes() const;

    // Callbacks from libvterm.
    void OnProperty(int prop, const void* value);
    void OnBell() { ++m_bells; }
    void OnOutput(const char* bytes, std::size_t length);

  private:
    bool Pump(std::chrono::milliseconds wait);
    bool TypedAllRead() const;
    void Mouse(int code, int x, int y, bool release);

    int m_master = -1;
    pid_t m_pid = -1;
    std::optional<int> m_status;
    int m_width, m_height;
    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    std::string m_output;
    std::string m_title;
    bool m_altScreen = false;
    int m_mouse = 0;
    bool m_cursorVisible = true;
    std::pair<int, int> m_cursor{0, 0};
    int m_bells = 0;
    bool m_eof = false;
    bool m_latin1 = false;
};

// Describes a wait status: "exit 0", "signal 15".
std::string DescribeStatus(std::optional<int> status);

}  // namespace e2e
