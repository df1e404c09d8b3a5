#pragma once
// The web server: HTTP for the page and its files, a WebSocket per page, and one
// session (a run of the program) per page, up to a cap. It never opens the catalogue:
// only the sessions' programs do.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/display/web/server/Admission.h"
#include "platform/display/web/server/Options.h"
#include "platform/display/web/server/Pairing.h"
#include "platform/display/web/server/RefusalLog.h"
#include "platform/display/web/server/Session.h"

namespace web {

class Server {
  public:
    Server(const Options& options, std::string token);

    // Runs until SIGTERM, SIGINT or SIGHUP, then ends every session and waits for their
    // programs. `ready` gets the address to open (with the token) once the server listens.
    // Answers the exit status.
    int Run(const std::function<void(const std::string&)>& ready);

    const Options& Settings() const { return m_options; }
    bool Tls() const { return m_options.Tls(); }
    const std::string& Token() const { return m_token; }
    unsigned short Port() const { return m_port; }
    bool Stopping() const { return m_stopping; }
    boost::asio::io_context& Io() { return m_io; }
    boost::asio::ssl::context& TlsContext() { return m_tls; }
    Admission& Strangers() { return m_admission; }
    RefusalLog& Refusals() { return m_refusals; }
    Pairing& Pairs() { return m_pairing; }

    // A running session by its id, or null.
    std::shared_ptr<Session> Find(const std::string& id) const;
    bool Full() const;
    // A new session and its program; null and `why` set when there is none.
    std::shared_ptr<Session> NewSession(std::string& why);

  private:
    bool Listen();
    std::string Url() const;
    void Accept();
    void BackOff();
    void Detect(boost::asio::ip::tcp::socket socket, Admission::Ticket ticket);
    void WaitSignal();
    void WaitChildren();
    void Stop();
    void WarnIfCleartext();
    bool Done() const;

    const Options& m_options;
    std::string m_token;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::signal_set m_signals;
    boost::asio::signal_set m_children;
    boost::asio::steady_timer m_backOff;
    boost::asio::ssl::context m_tls;
    RefusalLog m_refusals;
    Admission m_admission;
    Pairing m_pairing;
    unsigned short m_port = 0;
    std::map<std::string, std::shared_ptr<Session>> m_sessions;
    // Each session's program until it is reaped; its id outlives the session, so that how
    // the program ended is logged even when its pipe closed first.
    struct Child {
        std::string id;
        std::weak_ptr<Session> session;
    };
    std::map<pid_t, Child> m_pids;
    bool m_stopping = false;
    int m_exitStatus = 0;
};

int RunServer(const Options& options, const std::string& token,
              const std::function<void(const std::string& url)>& ready);

}  // namespace web
