/*
 * Runs the server on one event loop: it listens, admits connections, starts and finds sessions,
 * reaps their programs and stops on a signal. Run prepares TLS and the listening socket, arms the
 * waits for connections, signals and children, and then blocks in the loop, where the handlers arm
 * their waits again. An accepted connection gets an admission ticket and goes to the plain or the
 * TLS code. m_sessions holds sessions by id and m_pids the programs not yet reaped; a stopping
 * server leaves the loop once both are empty.
 */
#include "platform/display/web/server/Server.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <boost/beast/core/detect_ssl.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include "platform/diagnostics/Log.h"
#include "platform/display/web/server/Access.h"
#include "platform/display/web/server/Streams.h"
#include "platform/display/web/server/TlsSetup.h"

namespace web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Connections that have not yet shown the token: enough for a household's phones and
// their browsers' parallel requests, few enough to stay far below the descriptor limit.
constexpr std::size_t kStrangers = 256;
// A quarter of kStrangers, so that one address alone cannot take every place.
constexpr std::size_t kStrangersPerAddress = 64;
constexpr auto kDetectTime = std::chrono::seconds(15);
constexpr auto kBackOffTime = std::chrono::milliseconds(200);

void Log(const std::string& text) {
    diag::Write("web server", text);
}

// A host a phone can reach: the address listened on, or for "any" the first address
// of this machine that is not a loopback one.
std::string ReachableHost(const asio::ip::address& address) {
    // An IPv6 address needs brackets in a URL, or its colons would run into the one before the
    // port.
    if (!address.is_unspecified())
        return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    ifaddrs* list = nullptr;
    // Stays the answer when the interfaces cannot be listed or none has a fitting address.
    std::string host = "127.0.0.1";
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // An interface may come without an address. Only IPv4 is taken, which is why the size
            // of sockaddr_in is right below.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            char text[NI_MAXHOST];
            if (::getnameinfo(i->ifa_addr, sizeof(sockaddr_in), text, sizeof text, nullptr, 0,
                              NI_NUMERICHOST) == 0 &&
                !std::string_view(text).starts_with("127.")) {
                host = text;
                break;
            }
        }
        ::freeifaddrs(list);
    }
    return host;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// Sessions hold a pipe and a socket each: the soft limit on descriptors is raised to the
// hard one, as a server may.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // Raising the soft limit up to the hard one needs no privilege. If it fails, the server goes
    // on with the limit it has.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

// Members are built in the order the class declares them, not in the order written here, so m_io
// and m_refusals must be declared before the members that take them.
Server::Server(const Options& options, std::string token)
    : m_options(options),
      m_token(std::move(token)),
      m_acceptor(m_io),
      m_signals(m_io, SIGTERM, SIGINT, SIGHUP),
      m_children(m_io, SIGCHLD),
      m_backOff(m_io),
      m_tls(asio::ssl::context::tls_server),
      m_refusals(m_io),
      m_admission(m_refusals, kStrangers, kStrangersPerAddress),
      m_pairing(m_io, Devices::DefaultFile()) {}

// A session whose program has ended may still be in the map until its pipe is read out. It is not
// handed out any more, so a page asking for it gets a new one.
std::shared_ptr<Session> Server::Find(const std::string& id) const {
    if (id.empty())
        return nullptr;
    const auto it = m_sessions.find(id);
    return it != m_sessions.end() && it->second->Running() ? it->second : nullptr;
}

// Every program reaped and every session finished (its pipe read to the end).
bool Server::Done() const {
    return m_pids.empty() && m_sessions.empty();
}

// Counts the entries in the map, so a session that has ended but not yet finished still takes a
// place.
bool Server::Full() const {
    return static_cast<int>(m_sessions.size()) >= m_options.maxSessions;
}

std::shared_ptr<Session> Server::NewSession(std::string& why) {
    // The callback takes the finished session out of the map. If the server is stopping and this
    // was the last thing it waited for, the callback also ends the loop.
    auto session = std::make_shared<Session>(m_io, RandomHex(8), m_options.limits,
                                             [this](const std::string& id) {
                                                 m_sessions.erase(id);
                                                 if (m_stopping && Done())
                                                     m_io.stop();
                                             });
    int error = session->Start(m_options.program, why);
    // Out of descriptors, strangers' connections make way for the owner's session.
    if ((error == EMFILE || error == ENFILE) && m_admission.DropOldest(nullptr) &&
        m_admission.DropOldest(nullptr))
        error = session->Start(m_options.program, why);
    // Reached with the first error if two connections could not be dropped, or with that of the
    // second try. A session that failed enters neither map.
    if (error != 0)
        return nullptr;
    m_sessions[session->Id()] = session;
    // The session is held weakly here, so a program not yet reaped does not keep it alive. The id
    // is kept beside it for logging the exit once the session is gone.
    m_pids[session->Pid()] = Child{session->Id(), session};
    return session;
}

// Each step runs only if the one before it worked, so ec holds the first error when it is
// reported.
bool Server::Listen() {
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(m_options.address, ec);
    // Only literal addresses are parsed, so a host name ends here too.
    if (ec) {
        std::cerr << "quendrix: '" << m_options.address << "' is no IP address\n";
        return false;
    }
    const tcp::endpoint endpoint(address, m_options.port);
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::cerr << "quendrix: cannot listen on " << m_options.address << ":" << m_options.port
                  << ": " << ec.message() << "\n";
        Log("cannot listen: " + ec.message());
        return false;
    }
    // Read back from the socket, since with port 0 the system picks the port.
    m_port = m_acceptor.local_endpoint().port();
    return true;
}

// Needs a listening socket, as host and port come from its local endpoint. The result holds the
// access token.
std::string Server::Url() const {
    const tcp::endpoint local = m_acceptor.local_endpoint();
    return std::string(Tls() ? "https://" : "http://") + ReachableHost(local.address()) + ":" +
           std::to_string(local.port()) + m_options.basePath + "?t=" + m_token;
}

void Server::WarnIfCleartext() {
    // With TLS, or on a loopback address, nothing crosses the network in clear from here.
    if (Tls() || m_acceptor.local_endpoint().address().is_loopback())
        return;
    const std::string warning =
        m_options.behindProxy
            ? "this server speaks plain HTTP on a network address, and believes forwarded "
              "headers only from a proxy on this machine: listen on a loopback address "
              "(--web=127.0.0.1:PORT) and let the proxy alone speak to the network."
            : "this server speaks plain HTTP on a network address: the access token, the "
              "cookie and the whole catalogue cross the network in clear. Serve it with "
              "--tls-cert and --tls-key, or behind a reverse proxy with TLS on this machine "
              "(--behind-proxy; see 'quendrix --help').";
    std::cerr << "quendrix: warning: " << warning << "\n";
    Log("warning: " + warning);
}

// Waits for one connection at a time, and each outcome but stopping leads to another wait, at once
// or after BackOff. Other errors simply go on to the next connection.
void Server::Accept() {
    m_acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (m_stopping)
            return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec.value() == ENFILE) {
            // A stranger's descriptor is freed for the connection waiting in the backlog;
            // with none to free, trying again at once would spin.
            const bool freed = m_admission.DropOldest(nullptr);
            // Once per burst, with a count; after the drop, as writing the log takes a
            // descriptor of its own.
            m_refusals.Count("cannot accept connections for now (" + ec.message() + ")");
            if (freed) {
                Accept();
            } else {
                BackOff();
            }
            return;
        }
        if (!ec) {
            error_code failed;
            // Fails when the peer has already gone; the socket is then closed as it leaves scope.
            const tcp::endpoint peer = socket.remote_endpoint(failed);
            if (!failed) {
                // Each message is a small, whole answer to a key: send it at once.
                socket.set_option(tcp::no_delay(true), failed);
                // The handle is taken while socket still owns the connection, before either branch
                // moves it away.
                Admission::Ticket ticket =
                    m_admission.Admit(peer.address(), socket.native_handle());
                if (Tls()) {
                    Detect(std::move(socket), std::move(ticket));
                } else {
                    StartPlainConnection(*this, beast::tcp_stream(std::move(socket)), {},
                                         std::move(ticket));
                }
            }
        }
        Accept();
    });
}

void Server::BackOff() {
    m_backOff.expires_after(kBackOffTime);
    m_backOff.async_wait([this](error_code ec) {
        // A cancelled wait ends with an error. The second test covers a wait that had run out just
        // before Stop cancelled it.
        if (!ec && !m_stopping)
            Accept();
    });
}

void Server::Detect(tcp::socket socket, Admission::Ticket ticket) {
    // A browser sent to http:// on the TLS port is told so, rather than sent TLS noise.
    struct Pending {
        // Kept together on the heap because the detection works on the stream and buffer until its
        // handler has run; the handler's copy of the pointer keeps them alive.
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        Admission::Ticket ticket;
    };
    auto pending = std::make_shared<Pending>(
        Pending{beast::tcp_stream(std::move(socket)), {}, std::move(ticket)});
    // A plain pointer, since pending owns the ticket that keeps this callback: a shared one would
    // hold both for good.
    pending->ticket.OnDrop([raw = pending.get()] { raw->stream.close(); });
    // A client that sends nothing makes the detection fail after 15 seconds. The handler returns,
    // and the stream and ticket go with it.
    pending->stream.expires_after(kDetectTime);
    beast::async_detect_ssl(pending->stream, pending->buffer,
                            [this, pending](error_code ec, bool tls) {
                                if (ec || m_stopping)
                                    return;
                                auto start = tls ? StartTlsConnection : StartPlainConnection;
                                // The buffer holds the bytes read while detecting. They are the
                                // start of the handshake or request and would be lost if it were
                                // not passed on.
                                start(*this, std::move(pending->stream), std::move(pending->buffer),
                                      std::move(pending->ticket));
                            });
}

// One wait reports one signal, so it is armed again each time.
void Server::WaitSignal() {
    m_signals.async_wait([this](error_code ec, int signal) {
        if (ec)
            return;
        Log(std::string("stopping on ") + SignalName(signal));
        Stop();
        WaitSignal();  // a second one while stopping changes nothing
    });
}

void Server::WaitChildren() {
    m_children.async_wait([this](error_code ec, int) {
        if (ec)
            return;
        int status = 0;
        pid_t pid = 0;
        // Several exits can arrive as a single SIGCHLD, so children are reaped until none is left.
        // WNOHANG keeps the loop from blocking on those still running.
        while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
            const auto it = m_pids.find(pid);
            if (it == m_pids.end())
                continue;
            if (auto session = it->second.session.lock()) {
                session->Exited(status);
            } else {
                Session::LogExit(it->second.id, status);
            }
            m_pids.erase(it);
        }
        // The last program may be reaped before or after the last session finishes, so the
        // session's callback makes the same test.
        if (m_stopping && Done()) {
            m_io.stop();
            return;
        }
        WaitChildren();
    });
}

void Server::Stop() {
    if (m_stopping)
        return;
    // Set before anything is cancelled, so that the handlers woken by it see it and arm nothing
    // new.
    m_stopping = true;
    error_code ignored;
    m_acceptor.close(ignored);
    m_backOff.cancel();
    m_pairing.Stop();
    m_refusals.Flush();
    // The waits for signals and children would keep the loop running, so it is stopped outright.
    if (Done()) {
        m_io.stop();
        return;
    }
    // The loop goes on until these sessions have finished and their programs are reaped.
    for (auto& [id, session] : m_sessions)
        session->End("the server is stopping");
}

// Returns 1 if TLS or listening cannot be set up, before anything is served; otherwise blocks
// until the server has stopped.
int Server::Run(const std::function<void(const std::string&)>& ready) {
    if (Tls()) {
        if (const std::string error = SetUpTls(m_tls, m_options.tlsCert, m_options.tlsKey);
            !error.empty()) {
            std::cerr << "quendrix: cannot serve over TLS: " << error << "\n";
            Log("cannot serve over TLS: " + error);
            return 1;
        }
    }
    RaiseDescriptorLimit();
    if (!Listen())
        return 1;
    // These only arm the waits: no handler runs before m_io.run() below.
    WaitSignal();
    WaitChildren();
    Accept();
    Log(std::string("listening on ") + m_options.address + ":" + std::to_string(m_port) +
        (Tls() ? " with TLS" : "") +
        (m_options.behindProxy ? ", behind a proxy under " + m_options.basePath : ""));
    WarnIfCleartext();
    // Called after Listen, so the address holds the real port. A browser that connects during the
    // call waits until the loop runs.
    ready(Url());
    m_pairing.OfferCode();
    m_pairing.Watch();
    m_io.run();
    // A session and its page hold each other until the session finishes; one the loop
    // did not get to lets go here.
    for (auto& [id, session] : m_sessions)
        session->LetGo();
    // Refusals counted after Stop flushed the log are still pending, and their timer cannot fire
    // once the loop has ended.
    m_refusals.Flush();
    Log("stopped");
    return m_exitStatus;
}

// The server lives on this stack frame, so the handlers that hold its address are valid for as
// long as the loop runs.
int RunServer(const Options& options, const std::string& token,
              const std::function<void(const std::string& url)>& ready) {
    Server server(options, token);
    return server.Run(ready);
}

}  // namespace web
