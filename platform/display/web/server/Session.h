#pragma once
// One browser session: a run of the program (the quendrix binary on a pipe of its own)
// and the page currently attached to it, if any. The session outlives its page's
// socket for a while, so a phone that lost its network comes back to the same form.

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/display/web/Channel.h"
#include "platform/display/web/server/Options.h"

namespace web {

// The page's end: a WebSocket connection.
class Peer {
  public:
    virtual ~Peer() = default;
    virtual void Send(std::string text) = 0;
    // Closes the socket with a WebSocket close code and reason.
    virtual void Close(unsigned short code, std::string reason) = 0;
    // Whether the page is so far behind that the program's output should wait.
    virtual bool Congested() const = 0;
    // The program has taken in what the page sent: the page's socket may be read again.
    virtual void Resume() = 0;
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    using Ended = std::function<void(const std::string& id)>;
    Session(boost::asio::io_context& io, std::string id, SessionLimits limits, Ended ended);
    ~Session();

    // Starts the program; answers 0, or the system's error (logged, and `why` set) when it
    // could not be started.
    int Start(const std::string& program, std::string& why);
    const std::string& Id() const { return m_id; }
    pid_t Pid() const { return m_pid; }

    // A page takes the session over (a page already attached is closed first).
    void Attach(std::shared_ptr<Peer> peer);
    void Detach(const Peer* peer);
    // The socket made for this session never became a page's: the session ends at once
    // when no page ever attached.
    void Abandon();
    // A checked message of the attached page.
    void FromPage(const Peer* peer, const std::string& message);
    // Whether the program is so far behind the page that its socket should not be read.
    bool Congested() const { return m_writeBytes > kProgramQueue; }
    // The attached page has sent on what it was behind with.
    void PageDrained(const Peer* peer);
    // Asks the program to end through its normal teardown (its input is gone).
    void End(const char* why);
    bool Running() const { return m_pid > 0 && !m_exited; }
    // The program has exited (seen by the server's child reaping).
    void Exited(int status);
    // Lets go of the page, when the server ends before the session did.
    void LetGo() { m_peer.reset(); }
    // Logs how the session's program ended (a wait status).
    static void LogExit(const std::string& id, int status);

  private:
    static constexpr std::size_t kProgramQueue = std::size_t{1024} * 1024;
    static constexpr int kPipeBuffer = 16 * 1024;

    void ReadProgram();
    void ResumeProgram();
    void WaitForPage(const char* why);
    void WriteProgram(std::string frame);
    void WriteNext();
    void Finish();
    void ArmIdle();

    boost::asio::io_context& m_io;
    std::string m_id;
    SessionLimits m_limits;
    Ended m_ended;
    pid_t m_pid = -1;
    bool m_exited = false;
    bool m_ending = false;
    bool m_finished = false;
    bool m_idleEnded = false;  // ended for want of input
    bool m_everAttached = false;
    bool m_programPaused = false;  // no read of the program's output is under way
    std::size_t m_writeBytes = 0;
    boost::asio::posix::stream_descriptor m_pipe;
    display::web::PacketReader m_reader;
    char m_buffer[16384]{};
    std::deque<std::string> m_writes;
    std::shared_ptr<Peer> m_peer;
    boost::asio::steady_timer m_reattachTimer;
    boost::asio::steady_timer m_idleTimer;
    boost::asio::steady_timer m_stopTimer;
};

}  // namespace web
