/*
 * Turns SIGINT, SIGTERM and SIGHUP into a mark that the work polls, and lets that mark cut short a
 * wait on the database server. The handler stores the signal number and writes a byte to a pipe,
 * which the wait hook polls beside the connection's descriptor. CatchStops comes first: it makes
 * the pipe and installs handler and hook. From then on CheckStop throws at the mark, and
 * EndBySignal ends the process by the signal itself.
 */
#include "transfer/Stop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ado/kit/Cancel.h"
#include "platform/diagnostics/Log.h"
#include "transfer/Refusal.h"

namespace transfer {
namespace {
volatile std::sig_atomic_t theStop = 0;
// Written by the handler, so that a wait on a server wakes at the stop.
int theWake[2] = {-1, -1};

void Mark(int signal) {
    // write may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    theStop = signal;
    if (theWake[1] >= 0) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t n = ::write(theWake[1], &byte, 1);
    }
    errno = savedErrno;
}

ado::WaitEnd WaitOrStop(int fd, short events, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        int wait = -1;
        if (theStop != 0) {
            wait = 0;  // only an answer already there is still taken
        } else if (timeout.count() >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        // A signal that lands after the test of theStop still ends this poll, through the byte in
        // the pipe. Without a pipe the descriptor is -1, which poll skips.
        pollfd watch[2] = {{fd, events, 0}, {theWake[0], POLLIN, 0}};
        const int ready = ::poll(watch, 2, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || watch[0].revents != 0)
            return ado::WaitEnd::Ready;  // a failed poll: the engine's read tells what it is
        if (theStop != 0)
            return ado::WaitEnd::Stop;
        if (ready == 0)
            return ado::WaitEnd::TimedOut;
        char drained[64];
        while (::read(theWake[0], drained, sizeof drained) > 0) {
        }
    }
}
}  // namespace

void CatchStops() {
    if (theWake[0] < 0 && ::pipe2(theWake, O_NONBLOCK | O_CLOEXEC) != 0) {
        theWake[0] = theWake[1] = -1;
        diag::Write("transfer", std::string("no wake-up pipe; a wait on the server ends only when "
                                            "it answers: ") +
                                    std::strerror(errno));
    }
    struct sigaction action {};
    action.sa_handler = Mark;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    if (theWake[0] >= 0)
        ado::SetWaitHook(WaitOrStop);
}

void CheckStop() {
    if (theStop != 0)
        throw Interrupted(theStop);
}

int StopAsked() {
    return theStop;
}

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // Reached only if the raised signal did not end the process, as when it is blocked; SIGINT,
    // number 2, then gives status 130.
    std::_Exit(128 + signal);
}

}  // namespace transfer
