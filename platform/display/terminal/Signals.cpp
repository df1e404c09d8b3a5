/*
 * Turns resizes, suspend requests and a first stop signal into single bytes on a pipe that the
 * input loop polls, and puts the terminal back from inside the handler when the process is about
 * to die. Handlers get no object to work on, so they share theState with the Signals object, which
 * fills it. The constructor opens the pipe and installs the handlers, Arm supplies what a dying
 * process writes, Take empties the pipe, and the destructor gives back the earlier handlers before
 * it closes the pipe.
 */
#include "platform/display/terminal/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/diagnostics/Log.h"

namespace display::terminal {
namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals whose default action ends the process (some with a core dump), that the program
// has no other use for.
constexpr std::array kEndingSignals{SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGPIPE};
// Signal numbers index the arrays directly, so 1 to 64 fit and slot 0 stays unused.
constexpr int kMaxSignal = 65;

// Shared with the handlers, so plain data only.
struct State {
    // Nonzero only while ttyFd, modes and restore describe a terminal that a fatal signal has to
    // put back.
    volatile sig_atomic_t armed = 0;
    volatile sig_atomic_t stops = 0;
    // Never reset, unlike stops: it outlasts the Signals object, so StopSignal() can still answer
    // after teardown.
    volatile sig_atomic_t firstStop = 0;
    int ttyFd = -1;
    termios modes{};
    char restore[512]{};
    std::size_t restoreLength = 0;
    int wakeWrite = -1;
    struct sigaction previous[kMaxSignal] {};
    bool installed[kMaxSignal]{};
};
State theState;
bool theInstance = false;

alignas(16) char theAltStack[64 * 1024];

void Wake(char what) {
    if (theState.wakeWrite >= 0) {
        // The pipe is non-blocking, so a full one fails at once instead of hanging the handler.
        [[maybe_unused]] const ssize_t n = ::write(theState.wakeWrite, &what, 1);
    }
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void PutTerminalBack() {
    if (!theState.armed)
        return;
    // Cleared before the write, so a further fatal signal during it does not start the sequence
    // again.
    theState.armed = 0;
    const char* p = theState.restore;
    std::size_t left = theState.restoreLength;
    // A write may take only part: of 20 bytes with 12 accepted, p moves on 12 and 8 remain. An
    // error other than EINTR ends the loop, and the modes are still set afterwards.
    while (left > 0) {
        const ssize_t n = ::write(theState.ttyFd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::tcsetattr(theState.ttyFd, TCSANOW, &theState.modes);
}

void DieBy(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    ::raise(sig);  // delivered when the handler returns, as the signal is blocked here
}

// With SIGINT followed by SIGTERM, the first call finds earlier at 0, records 2 in firstStop and
// wakes the loop; the second finds 1, puts the terminal back and dies by SIGTERM.
void OnStop(int sig) {
    const int savedErrno = errno;
    const sig_atomic_t earlier = theState.stops;
    theState.stops = earlier + 1;
    if (earlier == 0) {
        if (theState.firstStop == 0)
            theState.firstStop = sig;
        Wake('h');
    } else {
        PutTerminalBack();
        DieBy(sig);
    }
    errno = savedErrno;
}

void OnEnding(int sig) {
    PutTerminalBack();
    DieBy(sig);
}

// Does not stop the process here: the loop must first leave curses and drop these handlers, which
// it does after reading the byte.
void OnSuspend(int) {
    const int savedErrno = errno;
    Wake('z');
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    Wake('w');
    errno = savedErrno;
}

void OnCrash(int sig, siginfo_t* info, void*) {
    PutTerminalBack();
    // Without a recorded previous action there is nothing to hand over to, so the default action
    // ends the process.
    if (sig > 0 && sig < kMaxSignal && theState.installed[sig]) {
        ::sigaction(sig, &theState.previous[sig], nullptr);
    } else {
        DieBy(sig);
        return;
    }
    // A fault repeats on return and reaches the previous handler with its own details; a
    // sent signal must be sent again.
    if (info == nullptr || info->si_code <= 0)
        ::raise(sig);
}

void Install(int sig, void (*handler)(int), int flags, const sigset_t& mask) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = flags;
    // The old action is saved in the same call that replaces it; installed marks the slots the
    // destructor may restore.
    if (::sigaction(sig, &action, &theState.previous[sig]) == 0) {
        theState.installed[sig] = true;
    } else {
        diag::Write("terminal", std::string("cannot handle signal ") + ::strsignal(sig) + ": " +
                                    std::strerror(errno));
    }
}

void InstallCrash(int sig) {
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    if (::sigaction(sig, &action, &theState.previous[sig]) == 0) {
        theState.installed[sig] = true;
    } else {
        diag::Write("terminal", std::string("cannot handle signal ") + ::strsignal(sig) + ": " +
                                    std::strerror(errno));
    }
}

void EnsureAltStack() {
    // A stack overflow needs somewhere else to run the crash handler; keep a sanitizer's.
    stack_t current{};
    // The destructor leaves theAltStack registered, so a Signals object made after a suspend on
    // the same thread finds it here and returns.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t stack{};
    stack.ss_sp = theAltStack;
    stack.ss_size = sizeof theAltStack;
    if (::sigaltstack(&stack, nullptr) != 0) {
        diag::Write("terminal", std::string("no alternate signal stack: ") + std::strerror(errno));
    }
}

}  // namespace

Signals::Signals() {
    if (theInstance)
        diag::Write("terminal", "signal handling set up twice; the newer one wins");
    theInstance = true;
    int fds[2];
    // Non-blocking also lets Take() read until nothing is left; close-on-exec keeps the pipe out
    // of programs started from here.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_wakeRead = fds[0];
        theState.wakeWrite = fds[1];
    } else {
        diag::Write("terminal", std::string("no wake-up pipe, resizes and signals go unseen: ") +
                                    std::strerror(errno));
    }
    // Each new object counts afresh, so a stop signal taken before a suspend does not make the
    // next one fatal.
    theState.stops = 0;

    sigset_t stopMask;
    sigemptyset(&stopMask);
    // Each stop signal blocks the other two while OnStop runs, so its read and increment of stops
    // cannot be interrupted by another.
    for (int sig : kStopSignals)
        sigaddset(&stopMask, sig);
    for (int sig : kStopSignals)
        Install(sig, OnStop, SA_RESTART, stopMask);
    sigset_t none;
    sigemptyset(&none);
    Install(SIGWINCH, OnResize, SA_RESTART, none);
    struct sigaction tstp {};
    ::sigaction(SIGTSTP, nullptr, &tstp);
    // When false, no SIGTSTP handler is installed and the display passes Ctrl+Z on as an ordinary
    // key.
    m_canSuspend = tstp.sa_handler != SIG_IGN;
    if (m_canSuspend)
        Install(SIGTSTP, OnSuspend, SA_RESTART, none);
    for (int sig : kEndingSignals) {
        // One the process was started with ignored (nohup, a parent's choice) stays so.
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            Install(sig, OnEnding, 0, none);
    }
    EnsureAltStack();
    for (int sig : kCrashSignals)
        InstallCrash(sig);
}

Signals::~Signals() {
    theState.armed = 0;
    // The handlers go before the pipe closes, so none is left to write to a closed descriptor.
    // Suspend relies on this too: its SIGTSTP must meet the earlier action.
    for (int sig = 1; sig < kMaxSignal; ++sig) {
        if (theState.installed[sig])
            ::sigaction(sig, &theState.previous[sig], nullptr);
        theState.installed[sig] = false;
    }
    if (theState.wakeWrite >= 0)
        ::close(theState.wakeWrite);
    theState.wakeWrite = -1;
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    theInstance = false;
}

void Signals::Arm(int fd, const termios& modes, const std::string& restore) {
    // Down first and up last, as armed vouches for the fields set in between.
    theState.armed = 0;
    theState.ttyFd = fd;
    theState.modes = modes;
    // Bytes beyond 512 are cut off: a string of 600 keeps its first 512.
    theState.restoreLength = std::min(restore.size(), sizeof theState.restore);
    std::memcpy(theState.restore, restore.data(), theState.restoreLength);
    theState.armed = 1;
}

// The handlers stay installed: a fatal signal still ends the process, only without touching the
// terminal.
void Signals::Disarm() {
    theState.armed = 0;
}

Signals::Arrived Signals::Take() {
    Arrived arrived;
    char buffer[64];
    for (;;) {
        const ssize_t n = m_wakeRead >= 0 ? ::read(m_wakeRead, buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Repeats merge: the bytes "wwh" give one resize and one hangup.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == 'w')
                arrived.resized = true;
            if (buffer[i] == 'h')
                arrived.hangup = true;
            if (buffer[i] == 'z')
                arrived.suspend = true;
        }
    }
    return arrived;
}

int StopSignal() {
    return theState.firstStop;
}

}  // namespace display::terminal
