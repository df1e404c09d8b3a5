#pragma once
// One WebSocket of a page. Its members are defined in PageSocketAccept.h, PageSocketRead.h
// and PageSocketWrite.h, each built for each kind of stream in a file of its own: the
// library's operations they instantiate take long to compile together.
//
// Both directions are bounded: what the page sends waits in the socket (and so in TCP,
// pushing back on the page) while the program is behind; what the program sends waits
// in the program while the page is behind, and a page that stays behind loses its socket.

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "platform/diagnostics/Log.h"
#include "platform/display/web/BrowserMessage.h"
#include "platform/display/web/server/Routes.h"
#include "platform/display/web/server/Server.h"
#include "platform/display/web/server/Session.h"
#include "platform/display/web/server/Streams.h"

namespace web {

template <typename Stream>
class PageSocket : public Peer, public std::enable_shared_from_this<PageSocket<Stream>> {
  public:
    PageSocket(Server& server, Stream&& stream, std::shared_ptr<Session> session, bool fresh)
        : m_server(server),
          m_ws(std::move(stream)),
          m_session(std::move(session)),
          m_fresh(fresh),
          m_timer(m_ws.get_executor()) {}

    void Start(Request request, std::string cookie);

    void Send(std::string text) override;

    void Close(unsigned short code, std::string reason) override;

    bool Congested() const override { return m_queued > kPageQueue; }

    void Resume() override;

  private:
    static constexpr std::size_t kPageQueue = std::size_t{1024} * 1024;
    // A page that stays this long behind with the program's screens is not reading them.
    static constexpr auto kSlowTime = std::chrono::seconds(20);
    static constexpr auto kCloseTime = std::chrono::seconds(5);

    void OnAccept(boost::system::error_code ec);

    // Closed at once: nothing more is sent, nothing it sent after this is obeyed.
    void Drop();

    void WatchSlowPage();

    void DoClose();

    void WriteNext();

    void OnWritten(boost::system::error_code ec);

    void Read();

    void OnRead(boost::system::error_code ec);

    // A page that sends what no page of ours sends is not ours: it loses the socket,
    // the session stays for its own page.
    void Refuse(const std::string& why);

    static void Log(const std::string& text) { diag::Write("web server", text); }

    Server& m_server;
    boost::beast::websocket::stream<Stream> m_ws;
    std::shared_ptr<Session> m_session;
    bool m_fresh;
    boost::asio::steady_timer m_timer;  // a slow page's time, then the close's
    boost::beast::flat_buffer m_in;
    std::deque<std::string> m_out;
    std::size_t m_queued = 0;
    bool m_closing = false;
    bool m_watching = false;
    bool m_writing = false;
    bool m_readPaused = false;
    boost::beast::websocket::close_reason m_closeReason;
};

}  // namespace web
