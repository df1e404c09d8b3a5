#pragma once
// The signals a full-screen terminal program must answer, as long as the object lives:
// - SIGWINCH wakes the input loop (a resize);
// - SIGINT, SIGTERM and SIGHUP wake it once as a hangup, so the program ends through its
//   normal teardown (and then exits with 128 + the signal's number); a second one puts the
//   terminal back and ends the process with the signal's default action;
// - SIGTSTP wakes it to suspend: the terminal is given back before the process stops
//   (unless the process was started with SIGTSTP ignored, as without job control);
// - SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ and SIGPIPE put the terminal
//   back and then take their default action (unless the process started with them ignored);
// - a crash signal puts the terminal back and is handed to the previous handler (a
//   sanitizer's) or the default action.
// Putting the terminal back there uses only async-signal-safe calls: prepared bytes
// written to the terminal, and its original modes.

#include <termios.h>

#include <string>

namespace display::terminal {

class Signals {
  public:
    Signals();
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // What a fatal signal does to the terminal `fd`: write `restore`, set `modes`.
    void Arm(int fd, const termios& modes, const std::string& restore);
    // The terminal was put back the ordinary way; a fatal signal leaves it alone.
    void Disarm();

    // Readable when a signal has come in; Take() then says which.
    int WakeFd() const { return m_wakeRead; }
    struct Arrived {
        bool resized = false;
        bool hangup = false;
        bool suspend = false;
    };
    Arrived Take();
    // Whether the program may stop itself (SIGTSTP was not ignored when it started).
    bool CanSuspend() const { return m_canSuspend; }

  private:
    int m_wakeRead = -1;
    bool m_canSuspend = false;
};

// The first of SIGINT, SIGTERM and SIGHUP that came in, or 0.
int StopSignal();

}  // namespace display::terminal
