#include "platform/display/web/server/Session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/diagnostics/Log.h"

namespace web {

namespace asio = boost::asio;
using display::web::EncodePacket;
using display::web::PacketKind;

namespace {
void Log(const std::string& id, const std::string& text) {
    diag::Write("web server", "session " + id + ": " + text);
}
}  // namespace

// Starts no work: the handlers need shared_from_this, which works only once a shared_ptr owns the
// session. That is why Start is a separate call.
Session::Session(asio::io_context& io, std::string id, SessionLimits limits, Ended ended)
    : m_io(io),
      m_id(std::move(id)),
      m_limits(limits),
      m_ended(std::move(ended)),
      m_pipe(io),
      m_reattachTimer(io),
      m_idleTimer(io),
      m_stopTimer(io) {}

Session::~Session() = default;

int Session::Start(const std::string& program, std::string& why) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        const int error = errno;
        why = std::strerror(error);
        Log(m_id, "no pipe for the program: " + why);
        return error;
    }
    const std::string variable = "QUENDRIX_SESSION=" + m_id;
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        why = std::strerror(error);
        ::close(fds[0]);
        ::close(fds[1]);
        Log(m_id, "the program could not be started (fork: " + why + ")");
        return error;
    }
    if (pid == 0) {
        // A group of its own: Ctrl+C on the server's terminal reaches the server alone,
        // which ends the program through its normal teardown. Its writes to that terminal
        // (standard error) are no reason to stop it.
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        // Only the pipe, on descriptor 3, and the standard streams go to the program.
        ::dup2(fds[1], 3);
        ::close_range(4, ~0U, 0);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            if (null != STDIN_FILENO)
                ::close(null);
        }
        // putenv keeps the string and never writes to it.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
        ::putenv(const_cast<char*>(variable.c_str()));
        ::signal(SIGPIPE, SIG_DFL);
        char option[] = "--web-session=3";
        // execv's argument vector is not const for C's sake; nothing writes to it.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
        char* args[] = {const_cast<char*>(program.c_str()), option, nullptr};
        ::execv(program.c_str(), args);
        ::_exit(127);
    }
    // Also here, so that no signal to the group can come before the child has moved.
    ::setpgid(pid, pid);
    ::close(fds[1]);
    // Little waits in the pipe itself: the bound on what the program is behind with is
    // the server's queue, which an ending session drops.
    const int buffer = kPipeBuffer;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    m_pid = pid;
    m_pipe.assign(fds[0]);
    Log(m_id, "started (process " + std::to_string(pid) + ")");
    ArmIdle();
    // Not yet attached counts as detached: a page that never comes does not hold the slot.
    WaitForPage(nullptr);
    ReadProgram();
    return 0;
}

void Session::ReadProgram() {
    m_pipe.async_read_some(
        asio::buffer(m_buffer),
        [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
            if (ec) {
                // The program closed its end: it ended, or it crashed or was killed.
                self->Finish();
                return;
            }
            self->m_reader.Add(self->m_buffer, n);
            while (std::optional<display::web::Packet> frame = self->m_reader.Next()) {
                if (frame->kind == PacketKind::Page && self->m_peer && !self->m_ending)
                    self->m_peer->Send(std::move(frame->payload));
            }
            if (self->m_reader.Broken()) {
                Log(self->m_id, "the program sent a broken frame; the session ends");
                self->End("broken frame");
                return;
            }
            // A page that reads slowly holds the program back, not the server's memory.
            if (self->m_peer && self->m_peer->Congested()) {
                self->m_programPaused = true;
                return;
            }
            self->ReadProgram();
        });
}

void Session::ResumeProgram() {
    if (!m_programPaused || m_finished)
        return;
    m_programPaused = false;
    ReadProgram();
}

void Session::PageDrained(const Peer* peer) {
    if (peer && m_peer.get() == peer)
        ResumeProgram();
}

void Session::WriteProgram(std::string frame) {
    if (m_ending || !m_pipe.is_open())
        return;
    m_writeBytes += frame.size();
    m_writes.push_back(std::move(frame));
    if (m_writes.size() == 1)
        WriteNext();
}

void Session::WriteNext() {
    asio::async_write(m_pipe, asio::buffer(m_writes.front()),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                          if (ec) {
                              self->m_writes.clear();
                              self->m_writeBytes = 0;
                              return;
                          }
                          const bool congested = self->Congested();
                          self->m_writeBytes -= self->m_writes.front().size();
                          self->m_writes.pop_front();
                          if (!self->m_writes.empty())
                              self->WriteNext();
                          if (congested && !self->Congested() && self->m_peer)
                              self->m_peer->Resume();
                      });
}

// Setting a new expiry cancels the earlier wait, whose handler then gets an error and does
// nothing. Only Start and page messages restart the time; attaching a page does not.
void Session::ArmIdle() {
    m_idleTimer.expires_after(m_limits.idle);
    m_idleTimer.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
        if (auto self = weak.lock(); self && !ec) {
            self->m_idleEnded = true;
            self->End("idle for too long");
        }
    });
}

void Session::Attach(std::shared_ptr<Peer> peer) {
    // Swapped first, so that the page taken over is no longer the one its close detaches.
    if (std::shared_ptr<Peer> old = std::exchange(m_peer, std::move(peer)))
        old->Close(1000, "taken over by another page");
    m_everAttached = true;
    m_reattachTimer.cancel();
    ResumeProgram();
    // The page keeps trying to come back for as long as the session waits for it.
    m_peer->Send(R"({"t":"session","id":")" + m_id + R"(","re":)" +
                 std::to_string(m_limits.reattach.count()) + "}");
    WriteProgram(EncodePacket(PacketKind::Attach, {}));
    Log(m_id, "a page attached");
}

void Session::Detach(const Peer* peer) {
    if (!peer || m_peer.get() != peer)
        return;
    m_peer.reset();
    // With nobody to show it to, the program's output is dropped rather than held.
    ResumeProgram();
    if (m_ending)
        return;
    WaitForPage("the page went away; waiting for it to come back");
}

void Session::Abandon() {
    if (!m_everAttached)
        End("its socket never became a page's");
}

void Session::WaitForPage(const char* why) {
    if (why)
        Log(m_id, why);
    m_reattachTimer.expires_after(m_limits.reattach);
    m_reattachTimer.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
        if (auto self = weak.lock(); self && !ec)
            self->End("its page did not come back");
    });
}

void Session::FromPage(const Peer* peer, const std::string& message) {
    if (!peer || m_peer.get() != peer)
        return;
    ArmIdle();
    WriteProgram(EncodePacket(PacketKind::Browser, message));
}

void Session::End(const char* why) {
    if (m_ending || m_finished)
        return;
    m_ending = true;
    Log(m_id, std::string("ending: ") + why);
    m_reattachTimer.cancel();
    m_idleTimer.cancel();
    // The program reads the end of its input and closes everything as on a hang-up. What
    // the page sent and the program has not taken yet is not for it any more (the write
    // under way still reads its buffer).
    if (!m_writes.empty()) {
        m_writes.erase(m_writes.begin() + 1, m_writes.end());
        m_writeBytes = m_writes.front().size();
    }
    boost::system::error_code ignored;
    m_pipe.native_non_blocking(true, ignored);
    ::shutdown(m_pipe.native_handle(), SHUT_WR);
    // A program held back by a slow page must get on to the end of its input.
    ResumeProgram();
    m_stopTimer.expires_after(m_limits.stop);
    m_stopTimer.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
        if (auto self = weak.lock(); self && !ec && self->Running()) {
            Log(self->m_id, "the program did not end in time; killed");
            ::kill(self->m_pid, SIGKILL);
        }
    });
}

// Only records the exit, which stops a later kill; Finish follows the pipe instead.
void Session::Exited(int status) {
    m_exited = true;
    LogExit(m_id, status);
}

// Static, so an exit can be logged by id without a session object. A program killed by the stop
// timer is logged with signal 9.
void Session::LogExit(const std::string& id, int status) {
    if (WIFSIGNALED(status)) {
        Log(id, "the program was ended by signal " + std::to_string(WTERMSIG(status)));
    } else {
        Log(id, "the program ended with status " + std::to_string(WEXITSTATUS(status)));
    }
}

void Session::Finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_reattachTimer.cancel();
    m_idleTimer.cancel();
    m_stopTimer.cancel();
    boost::system::error_code ignored;
    m_pipe.close(ignored);
    if (std::shared_ptr<Peer> peer = std::move(m_peer)) {
        // The page says why: the idle time, the server ending it, or the program closed.
        peer->Send(m_idleEnded ? R"({"t":"ended","idle":1,"why":"idle"})"
                   : m_ending  ? R"({"t":"ended","why":"stopped"})"
                               : R"({"t":"ended","why":"closed"})");
        peer->Close(1000, "the session ended");
    }
    // After this the server forgets the session; the child is reaped by the server.
    asio::post(m_io, [self = shared_from_this()] { self->m_ended(self->m_id); });
}

}  // namespace web
