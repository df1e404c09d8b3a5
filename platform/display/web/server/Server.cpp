/*
 * Serves the page over HTTP or HTTPS and joins each page's WebSocket to a session with a program
 * of its own. Server accepts sockets, Connection answers requests on them, and a granted upgrade
 * moves the stream into a SocketPeer, which checks page messages for the session and queues what
 * goes back. Everything runs in handlers of one io_context, run by one thread, so the maps and
 * queues have no locks. Connections and peers stay alive through the shared pointers their pending
 * handlers hold. After a stop the loop runs on until the programs are reaped.
 */
#include "platform/display/web/server/Server.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <sys/wait.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <iostream>
#include <map>
#include <memory>

#include "platform/diagnostics/Log.h"
#include "platform/display/web/BrowserMessage.h"
#include "platform/display/web/server/Access.h"
#include "platform/display/web/server/Assets.h"

namespace web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Set anew for TLS detection, for the handshake and for each request, so a kept-alive connection
// that stays quiet this long is closed too.
constexpr auto kRequestTime = std::chrono::seconds(15);
constexpr std::size_t kHeaderLimit = std::size_t{8} * 1024;
// A page that reads too slowly is dropped before the server holds its screens.
constexpr std::size_t kMaxQueued = std::size_t{8} * 1024 * 1024;

void Log(const std::string& text) {
    diag::Write("web server", text);
}

// Inline scripts and styles are blocked by this, which is why Page links /app.css instead of
// carrying its own style.
const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; manifest-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

// Title and text go into the HTML unescaped, so callers must pass text that is valid there; those
// below pass fixed text and a number.
std::string Page(std::string_view title, std::string_view text) {
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
           "name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           std::string(title) +
           "</title><link rel=\"stylesheet\" href=\"/app.css\"></head><body class=\"notice\"><h1>" +
           std::string(title) + "</h1><p>" + std::string(text) + "</p></body></html>";
}

class Server;

// One WebSocket of a page, over a plain or a TLS stream.
template <typename Stream>
class SocketPeer : public Peer, public std::enable_shared_from_this<SocketPeer<Stream>> {
  public:
    SocketPeer(Stream&& stream, std::shared_ptr<Session> session)
        : m_ws(std::move(stream)), m_session(std::move(session)) {}

    void Start(http::request<http::empty_body> request) {
        // The Connection left its request deadline on this stream. It would cut the socket after
        // 15 seconds; the WebSocket timeouts below take its place.
        beast::get_lowest_layer(m_ws).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        // A page that neither answers pings nor sends anything for this long is gone.
        timeout.idle_timeout = std::chrono::seconds(30);
        // The answer to a ping counts as activity, so a page whose user is idle keeps its socket.
        timeout.keep_alive_pings = true;
        m_ws.set_option(timeout);
        m_ws.read_message_max(display::web::kMaxBrowserMessage);
        m_ws.async_accept(request, [self = this->shared_from_this()](error_code ec) {
            if (ec) {
                Log("a socket handshake failed: " + ec.message());
                return;
            }
            // The session gets the peer only after the handshake, because it may send at once and
            // nothing can be written before.
            self->m_session->Attach(self);
            self->Read();
        });
    }

    void Send(std::string text) override {
        if (m_closing)
            return;
        // Counts the message being written as well as those waiting. With 8,388,000 bytes queued,
        // 1,000 more make 8,389,000, over the limit of 8,388,608, and the socket is closed.
        m_queued += text.size();
        if (m_queued > kMaxQueued) {
            Log("session " + m_session->Id() + ": the page reads too slowly; its socket is closed");
            Close(static_cast<unsigned short>(websocket::close_code::policy_error), "too slow");
            return;
        }
        m_out.push_back(std::move(text));
        // A WebSocket allows one write at a time. The message being written stays at the front
        // until it is done, so a size of 1 means none was running; otherwise the write in progress
        // starts the next one.
        if (m_out.size() == 1)
            WriteNext();
    }

    void Close(unsigned short code, std::string reason) override {
        if (m_closing)
            return;
        m_closing = true;
        m_closeReason.code = code;
        m_closeReason.reason = reason;
        // With messages still queued the close waits: WriteNext sends them first and then calls
        // DoClose, so the page gets what was queued before.
        if (m_out.empty())
            DoClose();
    }

  private:
    void DoClose() {
        // The handler has nothing to do but hold `self`, which keeps the stream alive until the
        // closing handshake ends.
        m_ws.async_close(m_closeReason, [self = this->shared_from_this()](error_code) {});
    }

    void WriteNext() {
        m_ws.text(true);
        // The buffer only points at the front string, which must therefore stay until the handler
        // runs. Send may push behind it meanwhile, since a deque's push_back does not move its
        // elements.
        m_ws.async_write(asio::buffer(m_out.front()),
                         [self = this->shared_from_this()](error_code ec, std::size_t) {
                             if (ec) {
                                 self->m_out.clear();
                                 return;
                             }
                             self->m_queued -= self->m_out.front().size();
                             self->m_out.pop_front();
                             if (!self->m_out.empty()) {
                                 self->WriteNext();
                             } else if (self->m_closing) {
                                 self->DoClose();
                             }
                         });
    }

    void Read() {
        // One read is pending at a time; OnRead starts the next after it has passed a message on,
        // so messages reach the session in order.
        m_ws.async_read(m_in, [self = this->shared_from_this()](error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(error_code ec) {
        const std::string id = m_session->Id();
        // An ordinary close by the page arrives here as an error as well, so this is where the
        // session learns that its page has left.
        if (ec) {
            if (ec == websocket::error::message_too_big)
                Log("session " + id + ": a page message over the size limit; socket closed");
            m_session->Detach(this);
            return;
        }
        if (!m_ws.got_text()) {
            Refuse("a binary message");
            return;
        }
        std::string message = beast::buffers_to_string(m_in.data());
        // The next read appends to this buffer, so what stayed in it would become the start of the
        // next message.
        m_in.consume(m_in.size());
        // Decoded here only to check it: the session is given the original text, not the events.
        const display::web::Decoded decoded = display::web::DecodeBrowserMessage(message);
        if (decoded.Refused()) {
            Refuse(decoded.error);
            return;
        }
        m_session->FromPage(this, message);
        Read();
    }

    // A page that sends what no page of ours sends is not ours: it loses the socket,
    // the session stays for its own page.
    void Refuse(const std::string& why) {
        Log("session " + m_session->Id() + ": a page message was refused (" + why +
            "); socket closed");
        // The callers return without another Read, so nothing more from this socket reaches the
        // session while it closes.
        m_session->Detach(this);
        Close(static_cast<unsigned short>(websocket::close_code::bad_payload), "refused");
    }

    websocket::stream<Stream> m_ws;
    std::shared_ptr<Session> m_session;
    beast::flat_buffer m_in;
    // The front message is being written; the others wait in order.
    std::deque<std::string> m_out;
    std::size_t m_queued = 0;
    bool m_closing = false;
    websocket::close_reason m_closeReason;
};

// Owns the loop, the listening socket and the sessions. Handlers and connections refer to it by
// plain pointer or reference, so it must stay in place while the loop runs. Sessions and child
// processes are kept apart because they end by separate events: one through the session's
// callback, the other through waitpid.
class Server {
  public:
    Server(const Options& options, std::string token)
        : m_options(options),
          m_token(std::move(token)),
          m_acceptor(m_io),
          m_signals(m_io, SIGTERM, SIGINT),
          m_children(m_io, SIGCHLD),
          m_tls(asio::ssl::context::tls_server) {}

    int Run(const std::function<void(const std::string&)>& ready);

    bool Tls() const { return m_options.Tls(); }

  private:
    template <typename Stream>
    friend class Connection;

    bool Listen();
    std::string Url() const;
    void Accept();
    void Detect(beast::tcp_stream stream);
    void WaitSignal();
    void WaitChildren();
    void Stop();
    std::shared_ptr<Session> NewSession();
    bool Authorised(const http::request<http::empty_body>& request) const;

    // A reference: the caller's options must outlive the server.
    const Options& m_options;
    std::string m_token;
    // Comes before the acceptor and the signal sets, which are built on it and must be destroyed
    // first.
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    asio::signal_set m_signals;
    asio::signal_set m_children;
    asio::ssl::context m_tls;
    std::map<std::string, std::shared_ptr<Session>> m_sessions;
    // Each session's program until it is reaped; its id outlives the session, so that how
    // the program ended is logged even when its pipe closed first.
    struct Child {
        std::string id;
        std::weak_ptr<Session> session;
    };
    std::map<pid_t, Child> m_pids;
    // Set once by Stop and never cleared; from then on no connection is accepted and no session is
    // made.
    bool m_stopping = false;
    int m_exitStatus = 0;
};

// One HTTP connection: requests until it upgrades to a WebSocket or closes.
template <typename Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
  public:
    // `buffer` holds what was read of the connection before it was known to be TLS.
    Connection(Server& server, Stream&& stream, beast::flat_buffer&& buffer)
        : m_server(server), m_stream(std::move(stream)), m_buffer(std::move(buffer)) {}

    void Start() {
        beast::get_lowest_layer(m_stream).expires_after(kRequestTime);
        // Chosen at compile time: the plain stream has no handshake to compile.
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            // Detect has already read the client's first bytes. They are given to the handshake
            // from the buffer, as they can't be read from the socket again; `used` says how many
            // it took.
            m_stream.async_handshake(
                asio::ssl::stream_base::server, m_buffer.data(),
                [self = this->shared_from_this()](error_code ec, std::size_t used) {
                    self->m_buffer.consume(used);
                    if (ec) {
                        Log("a TLS handshake failed: " + ec.message());
                        return;
                    }
                    self->Read();
                });
        } else {
            Read();
        }
    }

  private:
    void Read() {
        // A Beast parser handles one message, so each request gets a new one. The buffer stays,
        // since it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        // Requests here carry no body; one that announces a body fails the read, and the
        // connection ends without a reply.
        m_parser->body_limit(0);
        beast::get_lowest_layer(m_stream).expires_after(kRequestTime);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](error_code ec, std::size_t) {
                             // On an error or a timeout no new operation starts, so the last
                             // `self` goes and the stream closes with it.
                             if (!ec)
                                 self->OnRequest();
                         });
    }

    void OnRequest();
    void Reply(http::status status, std::string_view type, std::string body,
               std::string_view cookie = {}, std::string_view location = {});

    Server& m_server;
    Stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    http::request<http::empty_body> m_request;
    std::shared_ptr<http::response<http::string_body>> m_response;
};

// Sends one response built for m_request and, if the connection is kept, goes back to Read. The
// next request is read only after this write is done, so responses can't overlap, and OnRequest
// must return after calling it.
template <typename Stream>
void Connection<Stream>::Reply(http::status status, std::string_view type, std::string body,
                               std::string_view cookie, std::string_view location) {
    const auto& request = m_request;
    // The write is asynchronous and does not copy the message, so the handler shares ownership of
    // it until it is sent.
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::server, "quendrix");
    response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response->set("Content-Security-Policy", kPolicy);
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Referrer-Policy", "no-referrer");
    response->set(http::field::cache_control, "no-store");
    if (!cookie.empty())
        response->set(http::field::set_cookie, beast::string_view(cookie.data(), cookie.size()));
    if (!location.empty())
        response->set(http::field::location, beast::string_view(location.data(), location.size()));
    response->body() = std::move(body);
    // Follows the request, so a caller that wants the connection closed changes m_request first.
    response->keep_alive(request.keep_alive());
    // Sets the Content-Length from the body, so it must come after the body is filled.
    response->prepare_payload();
    m_response = response;
    http::async_write(m_stream, *response,
                      [self = this->shared_from_this(), response](error_code ec, std::size_t) {
                          if (!ec && response->keep_alive())
                              self->Read();
                      });
}

template <typename Stream>
void Connection<Stream>::OnRequest() {
    m_request = m_parser->release();
    const auto& req = m_request;
    // A copy of its own, because `path` is a view into it and the request is moved away on an
    // upgrade.
    const std::string target(req.target());
    const std::string_view path = TargetPath(target);
    // Only Detect makes a plain connection while TLS is on, so both conditions together mean a
    // client that spoke HTTP to the TLS port.
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
        if (m_server.Tls()) {
            // Plain HTTP on the TLS port: said so in plain text, then the connection closes.
            Log("a plain HTTP request on the TLS port was refused");
            m_request.keep_alive(false);
            Reply(http::status::bad_request, "text/plain",
                  "This server speaks HTTPS only: open the https:// address it printed.\n");
            return;
        }
    }
    if (req.method() != http::verb::get) {
        Reply(http::status::method_not_allowed, "text/plain", "Only GET is served here.\n");
        return;
    }
    // The checks go from token to origin to session, so a refused request has started no program
    // and touched no session.
    if (path == "/ws" && websocket::is_upgrade(req)) {
        if (!m_server.Authorised(req)) {
            Log("a socket without the access token was refused");
            Reply(http::status::forbidden, "text/plain", "Forbidden.\n");
            return;
        }
        // A missing header reads as an empty string, which SameOrigin refuses for either of the
        // two.
        const std::string origin(req[http::field::origin]);
        const std::string host(req[http::field::host]);
        if (!SameOrigin(origin, host, m_server.Tls())) {
            Log("a socket from a foreign origin was refused");
            Reply(http::status::forbidden, "text/plain", "Forbidden.\n");
            return;
        }
        auto& sessions = m_server.m_sessions;
        std::shared_ptr<Session> session;
        // The id of a running session joins that session again. An unknown id, or one whose
        // session no longer runs, is no error: it gets a new session just like "/ws" without an
        // id.
        if (const std::string id = QueryValue(target, "s"); !id.empty()) {
            const auto it = sessions.find(id);
            if (it != sessions.end() && it->second->Running())
                session = it->second;
        }
        if (!session)
            session = m_server.NewSession();
        if (!session) {
            Reply(http::status::service_unavailable, "text/plain", "Busy.\n");
            return;
        }
        // The stream now belongs to the peer, so this Connection must not read or reply again. It
        // goes away when the handler that called it returns.
        auto peer = std::make_shared<SocketPeer<Stream>>(std::move(m_stream), session);
        peer->Start(std::move(m_request));
        return;
    }
    if (path == "/") {
        // A token in the address is judged on its own, even when a good cookie came along: a wrong
        // one is refused, a right one sets the cookie and redirects to "/" without the query.
        if (const std::string token = QueryValue(target, "t"); !token.empty()) {
            if (!SameSecret(token, m_server.m_token)) {
                Log("a page request with a wrong access token was refused");
                Reply(http::status::forbidden, "text/html; charset=utf-8",
                      Page("Quendrix: wrong access token",
                           "This address does not hold the access token of the running "
                           "server. Open the address it printed when it started."));
                return;
            }
            // The token leaves the address bar; the cookie carries it from now on.
            Reply(http::status::see_other, "text/plain", "",
                  SetCookie(m_server.m_token, m_server.Tls()), "/");
            return;
        }
        if (!m_server.Authorised(req)) {
            Log("a page request without the access token was refused");
            Reply(http::status::forbidden, "text/html; charset=utf-8",
                  Page("Quendrix: access token needed",
                       "Open the address the server printed when it started; it holds the "
                       "access token."));
            return;
        }
        // Checked here so that the user sees a page that explains it. NewSession checks again,
        // since several pages can load before their sockets open and take the last places.
        if (static_cast<int>(m_server.m_sessions.size()) >= m_server.m_options.maxSessions) {
            Reply(http::status::service_unavailable, "text/html; charset=utf-8",
                  Page("Quendrix is busy",
                       "Every session of this server is in use (" +
                           std::to_string(m_server.m_options.maxSessions) +
                           " at most). Try again when someone has closed theirs."));
            return;
        }
        // Used without a test: /index.html must be among the built-in assets.
        const std::optional<Asset> page = FindAsset("/index.html");
        Reply(http::status::ok, page->type, std::string(page->body));
        return;
    }
    // Assets need no token, so the refusal pages can load their stylesheet. The main page is
    // excluded by name, because only "/" checks the token and the session limit before serving it.
    if (const std::optional<Asset> asset = FindAsset(path); asset && path != "/index.html") {
        Reply(http::status::ok, asset->type, std::string(asset->body));
        return;
    }
    Reply(http::status::not_found, "text/plain", "Not found.\n");
}

// Looks at the cookie alone; a token in the address counts only for "/", which turns it into this
// cookie. Without a Cookie header the value is empty and the answer is false.
bool Server::Authorised(const http::request<http::empty_body>& request) const {
    const std::string cookie(request[http::field::cookie]);
    return SameSecret(CookieValue(cookie, kCookieName), m_token);
}

// Returns null while stopping, at the limit, or when the program can't be started; the caller
// answers "Busy" for all three.
std::shared_ptr<Session> Server::NewSession() {
    if (m_stopping)
        return nullptr;
    if (static_cast<int>(m_sessions.size()) >= m_options.maxSessions) {
        Log("a new session was refused: all " + std::to_string(m_options.maxSessions) +
            " are in use");
        return nullptr;
    }
    auto session = std::make_shared<Session>(m_io, RandomHex(8), m_options.limits,
                                             [this](const std::string& id) {
                                                 m_sessions.erase(id);
                                                 // The last session may end after its program was
                                                 // already reaped; then this call, not WaitChildren,
                                                 // has to stop the loop.
                                                 if (m_stopping && m_pids.empty())
                                                     m_io.stop();
                                             });
    if (!session->Start(m_options.program))
        return nullptr;
    // Registered only after a successful Start, so a failed one leaves no entry. A program that
    // exits at once is not missed: the SIGCHLD handler runs from the loop, and so after this
    // function has stored the pid.
    m_sessions[session->Id()] = session;
    m_pids[session->Pid()] = Child{session->Id(), session};
    return session;
}

bool Server::Listen() {
    error_code ec;
    // Takes numeric addresses only; a name such as "localhost" is refused here and not looked up.
    const asio::ip::address address = asio::ip::make_address(m_options.address, ec);
    if (ec) {
        std::cerr << "quendrix: '" << m_options.address << "' is no IP address\n";
        return false;
    }
    const tcp::endpoint endpoint(address, m_options.port);
    // Each later step runs only if the ones before it succeeded, so `ec` ends up with the first
    // failure, which is the one reported.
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
    return true;
}

// A host a phone can reach: the address listened on, or for "any" the first address
// of this machine that is not a loopback one.
std::string ReachableHost(const asio::ip::address& address) {
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    if (!address.is_unspecified())
        return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    ifaddrs* list = nullptr;
    // Stays as the answer when the list can't be read or holds only loopback addresses.
    std::string host = "127.0.0.1";
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // An interface may have no address, and then the pointer is null. The sockaddr_in size
            // passed below fits only IPv4 entries.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            char text[NI_MAXHOST];
            if (::getnameinfo(i->ifa_addr, sizeof(sockaddr_in), text, sizeof text, nullptr, 0,
                              NI_NUMERICHOST) == 0 &&
                std::string_view(text) != "127.0.0.1" &&
                !std::string_view(text).starts_with("127.")) {
                host = text;
                break;
            }
        }
        ::freeifaddrs(list);
    }
    return host;
}

std::string Server::Url() const {
    // Asks the socket rather than the options, because with port 0 the system chose the real port
    // at bind time.
    const tcp::endpoint local = m_acceptor.local_endpoint();
    return std::string(Tls() ? "https://" : "http://") + ReachableHost(local.address()) + ":" +
           std::to_string(local.port()) + "/?t=" + m_token;
}

void Server::Accept() {
    m_acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        // Closing the acceptor in Stop completes this wait with an error; returning here ends the
        // chain of accepts. Other errors skip one connection and accept again.
        if (m_stopping)
            return;
        if (!ec) {
            // Each message is a small, whole answer to a key: send it at once.
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            beast::tcp_stream stream(std::move(socket));
            if (Tls()) {
                Detect(std::move(stream));
            } else {
                std::make_shared<Connection<beast::tcp_stream>>(*this, std::move(stream),
                                                                beast::flat_buffer{})
                    ->Start();
            }
        }
        Accept();
    });
}

void Server::Detect(beast::tcp_stream stream) {
    // A browser sent to http:// on the TLS port is told so, rather than sent TLS noise.
    struct Pending {
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
    };
    auto pending = std::make_shared<Pending>(Pending{std::move(stream), {}});
    pending->stream.expires_after(kRequestTime);
    beast::async_detect_ssl(
        pending->stream, pending->buffer, [this, pending](error_code ec, bool tls) {
            // Dropping `pending` closes the connection; this also covers a client that sends
            // nothing before the deadline.
            if (ec || m_stopping)
                return;
            if (tls) {
                std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(
                    *this, beast::ssl_stream<beast::tcp_stream>(std::move(pending->stream), m_tls),
                    std::move(pending->buffer))
                    ->Start();
            } else {
                std::make_shared<Connection<beast::tcp_stream>>(*this, std::move(pending->stream),
                                                                std::move(pending->buffer))
                    ->Start();
            }
        });
}

void Server::WaitSignal() {
    m_signals.async_wait([this](error_code ec, int signal) {
        if (ec)
            return;
        Log("stopping on signal " + std::to_string(signal));
        Stop();
        // One wait delivers one signal, so it is armed again.
        WaitSignal();  // a second one while stopping changes nothing
    });
}

void Server::WaitChildren() {
    m_children.async_wait([this](error_code ec, int) {
        if (ec)
            return;
        int status = 0;
        pid_t pid = 0;
        // Several exits can be merged into one SIGCHLD, so this goes on until waitpid has no ended
        // child left. WNOHANG makes it return 0 when the rest still run, rather than block the
        // loop.
        while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
            const auto it = m_pids.find(pid);
            if (it == m_pids.end())
                continue;
            if (auto session = it->second.session.lock()) {
                // The entry is erased only afterwards, so if the session's end callback runs
                // inside this call, m_pids is not yet empty and the check after the loop decides
                // about stopping.
                session->Exited(status);
            } else {
                Session::LogExit(it->second.id, status);
            }
            m_pids.erase(it);
        }
        // Sessions were asked to end in Stop; once the last program is reaped nothing is left to
        // wait for.
        if (m_stopping && m_pids.empty()) {
            m_io.stop();
            return;
        }
        WaitChildren();
    });
}

void Server::Stop() {
    if (m_stopping)
        return;
    m_stopping = true;
    error_code ignored;
    // New connections are refused from here on, while sockets already open keep working so that
    // sessions can finish.
    m_acceptor.close(ignored);
    // With no child there will be no SIGCHLD to stop the loop later, so it is stopped now.
    if (m_pids.empty()) {
        m_io.stop();
        return;
    }
    // End must not run the session's end callback before it returns, since that callback erases
    // from the map being walked here.
    for (auto& [id, session] : m_sessions)
        session->End("the server is stopping");
}

// The order matters: certificates and the listening socket can fail, so they come before the waits
// are armed and before `ready` shows the address. Failure in either returns 1 without calling
// `ready`.
int Server::Run(const std::function<void(const std::string&)>& ready) {
    if (Tls()) {
        error_code ec;
        // Leaves TLS 1.2 and later.
        m_tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                              asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                              asio::ssl::context::no_tlsv1_1,
                          ec);
        m_tls.use_certificate_chain_file(m_options.tlsCert, ec);
        // The key is loaded after the certificate, so OpenSSL can tell whether the two belong
        // together.
        if (!ec)
            m_tls.use_private_key_file(m_options.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            std::cerr << "quendrix: cannot use the TLS certificate and key: " << ec.message()
                      << "\n";
            Log("cannot use the TLS certificate and key: " + ec.message());
            return 1;
        }
    }
    if (!Listen())
        return 1;
    WaitSignal();
    WaitChildren();
    Accept();
    Log(std::string("listening on ") + m_options.address + ":" +
        std::to_string(m_acceptor.local_endpoint().port()) + (Tls() ? " with TLS" : ""));
    // The socket already listens, so a client that is quick to use the address waits in the
    // backlog until the loop starts.
    ready(Url());
    // Blocks until one of the stop paths calls m_io.stop(); the armed signal waits keep the loop
    // from running out of work before that.
    m_io.run();
    Log("stopped");
    return m_exitStatus;
}

}  // namespace

// Blocks for the life of the server, which lives on this call's stack, so `options` must stay
// valid until it returns. The result is the exit status for the process.
int RunServer(const Options& options, const std::string& token,
              const std::function<void(const std::string& url)>& ready) {
    Server server(options, token);
    return server.Run(ready);
}

}  // namespace web
