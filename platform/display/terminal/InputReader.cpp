/*
 * A background thread polls the terminal beside a stop pipe and queues what each read returns with
 * the time the read came back. A byte in a second pipe then makes ReadyFd readable, which tells
 * the program's thread to call Take. The mutex guards the pieces, the end message and the reading
 * flag, while the pipes carry wake-ups and no terminal input.
 */
#include "platform/display/terminal/InputReader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/diagnostics/Log.h"

namespace display::terminal {
namespace {

// Both ends are non-blocking: a full ready pipe must not stall the reader, and the drain in Take
// must end once the pipe is empty.
bool MakePipe(int& readEnd, int& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

InputReader::InputReader(int fd) : m_fd(fd) {
    if (!MakePipe(m_readyRead, m_readyWrite) || !MakePipe(m_stopRead, m_stopWrite)) {
        diag::Write("terminal",
                    std::string("cannot make the input reader's pipes: ") + std::strerror(errno));
        // Without a thread Running stays false, and the destructor skips the join and closes
        // whichever pipes were made.
        return;
    }
    // Signals stay with the program's thread, where their handlers expect them. SIGTTIN
    // stays open: a read from the background must stop the process, as it would the
    // program's own thread, rather than fail.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::sigdelset(&all, SIGTTIN);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        // A new thread inherits its creator's signal mask, so the mask is set before this;
        // catching the failure lets the restore below run either way.
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        diag::Write("terminal", std::string("cannot start the input reader: ") + e.what());
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

InputReader::~InputReader() {
    if (m_thread.joinable()) {
        const char stop = 's';
        while (::write(m_stopWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    // Closed only after the join, since Run polls and writes these descriptors until it returns.
    CloseFd(m_readyRead);
    CloseFd(m_readyWrite);
    CloseFd(m_stopRead);
    CloseFd(m_stopWrite);
}

std::chrono::milliseconds InputReader::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void InputReader::Wake() {
    const char ready = 'r';
    // A full pipe already says it.
    while (::write(m_readyWrite, &ready, 1) < 0 && errno == EINTR) {
    }
}

void InputReader::Run() {
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            const std::lock_guard lock(m_mutex);
            m_end = std::string("cannot wait for the terminal: ") + std::strerror(errno);
            break;
        }
        // Stop is checked before the terminal, so input that is ready at the same moment is left
        // unread.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        {
            const std::lock_guard lock(m_mutex);
            // Raised before the read takes bytes out of the terminal, and lowered under the same
            // lock that queues them, so Unread finds no gap between the two.
            m_reading = true;
        }
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        // Taken before the lock, so a wait for the mutex does not make the bytes look later than
        // they were.
        const std::chrono::milliseconds at = Now();
        const std::lock_guard lock(m_mutex);
        m_reading = false;
        if (n > 0) {
            m_pieces.push_back({std::string(buffer, static_cast<std::size_t>(n)), at});
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            m_end = n == 0 ? std::string("the terminal closed")
                           : std::string("cannot read the terminal: ") + std::strerror(errno);
            break;
        }
        Wake();
    }
    // Reached only when m_end has been set: the program must wake for the end too, though no piece
    // comes with it.
    Wake();
}

std::deque<InputReader::Piece> InputReader::Take() {
    char drain[64];
    // Drained before the pieces are taken: a piece queued in between costs one empty wake-up,
    // whereas the other order could swallow its wake byte and leave it unnoticed.
    while (::read(m_readyRead, drain, sizeof drain) > 0) {
    }
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_pieces, {});
}

std::string InputReader::End() const {
    const std::lock_guard lock(m_mutex);
    // The end is held back while pieces remain, so the last input is handled first.
    return m_pieces.empty() ? m_end : std::string();
}

bool InputReader::Unread() const {
    // Bytes go from the terminal to a read in progress to the pieces; looked at in that
    // order, none is missed on its way.
    pollfd fd{m_fd, POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0)
        return true;
    const std::lock_guard lock(m_mutex);
    return m_reading;
}

}  // namespace display::terminal
