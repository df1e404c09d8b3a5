#pragma once
// One WebSocket of a page. Included only by the files that build it for one kind of
// stream.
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

    void Start(Request request) {
        namespace websocket = boost::beast::websocket;
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        // A page that neither answers pings nor sends anything for this long is gone.
        timeout.idle_timeout = std::chrono::seconds(30);
        timeout.keep_alive_pings = true;
        m_ws.set_option(timeout);
        m_ws.read_message_max(display::web::kMaxBrowserMessage);
        // The answer names no software (the library puts its own name where none is set);
        // it names the session, so that a reload of this page is let in while the server
        // is full.
        m_ws.set_option(websocket::stream_base::decorator(
            [cookie = SessionCookie(m_server, m_session->Id())](websocket::response_type& r) {
                r.set(boost::beast::http::field::server, "");
                r.set(boost::beast::http::field::set_cookie, cookie);
            }));
        m_ws.async_accept(request, [self = this->shared_from_this()](boost::system::error_code ec) {
            self->OnAccept(ec);
        });
    }

    void Send(std::string text) override {
        if (m_closing)
            return;
        m_queued += text.size();
        m_out.push_back(std::move(text));
        if (m_out.size() == 1)
            WriteNext();
        if (Congested())
            WatchSlowPage();
    }

    void Close(unsigned short code, std::string reason) override {
        if (m_closing)
            return;
        m_closing = true;
        m_session->Detach(this);
        m_closeReason.code = code;
        m_closeReason.reason = reason;
        // What was queued is sent first, within a bound.
        m_timer.expires_after(kCloseTime);
        m_timer.async_wait([self = this->shared_from_this()](boost::system::error_code ec) {
            if (!ec)
                self->Drop();
        });
        if (m_out.empty())
            DoClose();
    }

    bool Congested() const override { return m_queued > kPageQueue; }

    void Resume() override {
        if (!m_readPaused || m_closing)
            return;
        m_readPaused = false;
        Read();
    }

  private:
    static constexpr std::size_t kPageQueue = std::size_t{1024} * 1024;
    // A page that stays this long behind with the program's screens is not reading them.
    static constexpr auto kSlowTime = std::chrono::seconds(20);
    static constexpr auto kCloseTime = std::chrono::seconds(5);

    void OnAccept(boost::system::error_code ec) {
        if (ec) {
            m_server.Refusals().Count("a socket handshake failed");
            if (m_fresh)
                m_session->Abandon();
            return;
        }
        m_session->Attach(this->shared_from_this());
        Read();
    }

    // Closed at once: nothing more is sent, nothing it sent after this is obeyed.
    void Drop() {
        m_closing = true;
        m_session->Detach(this);
        m_timer.cancel();
        // A write under way still reads its buffer until it fails.
        m_out.erase(m_writing && !m_out.empty() ? m_out.begin() + 1 : m_out.begin(), m_out.end());
        m_queued = 0;
        boost::beast::get_lowest_layer(m_ws).close();
    }

    void WatchSlowPage() {
        if (m_watching)
            return;
        m_watching = true;
        m_timer.expires_after(kSlowTime);
        m_timer.async_wait([self = this->shared_from_this()](boost::system::error_code ec) {
            self->m_watching = false;
            if (ec || self->m_closing || !self->Congested())
                return;
            Log("session " + self->m_session->Id() +
                ": the page reads too slowly; its socket is closed");
            self->Drop();
        });
    }

    void DoClose() {
        m_ws.async_close(m_closeReason, [self = this->shared_from_this()](
                                            boost::system::error_code) { self->Drop(); });
    }

    void WriteNext() {
        m_writing = true;
        m_ws.text(true);
        m_ws.async_write(boost::asio::buffer(m_out.front()),
                         [self = this->shared_from_this()](boost::system::error_code ec,
                                                           std::size_t) { self->OnWritten(ec); });
    }

    void OnWritten(boost::system::error_code ec) {
        m_writing = false;
        if (ec || m_out.empty()) {
            Drop();
            return;
        }
        const bool congested = Congested();
        m_queued -= std::min(m_queued, m_out.front().size());
        m_out.pop_front();
        if (!m_out.empty()) {
            WriteNext();
        } else if (m_closing) {
            DoClose();
        }
        if (congested && !Congested() && !m_closing) {
            if (m_watching)
                m_timer.cancel();
            m_session->PageDrained(this);
        }
    }

    void Read() {
        m_ws.async_read(m_in, [self = this->shared_from_this()](boost::system::error_code ec,
                                                                std::size_t) { self->OnRead(ec); });
    }

    void OnRead(boost::system::error_code ec) {
        if (ec) {
            if (ec == boost::beast::websocket::error::message_too_big)
                Log("session " + m_session->Id() +
                    ": a page message over the size limit; socket closed");
            m_session->Detach(this);
            return;
        }
        if (m_closing)
            return;
        if (!m_ws.got_text()) {
            Refuse("a binary message");
            return;
        }
        std::string message = boost::beast::buffers_to_string(m_in.data());
        m_in.consume(m_in.size());
        const display::web::Decoded decoded = display::web::DecodeBrowserMessage(message);
        if (decoded.Refused()) {
            Refuse(decoded.error);
            return;
        }
        m_session->FromPage(this, message);
        if (m_session->Congested()) {
            m_readPaused = true;
            return;
        }
        Read();
    }

    // A page that sends what no page of ours sends is not ours: it loses the socket,
    // the session stays for its own page.
    void Refuse(const std::string& why) {
        Log("session " + m_session->Id() + ": a page message was refused (" + why +
            "); socket closed");
        Close(static_cast<unsigned short>(boost::beast::websocket::close_code::bad_payload),
              "refused");
    }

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
