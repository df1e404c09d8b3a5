#pragma once
// Opening a page's socket: its handshake, then the session it attaches to.

#include "platform/display/web/server/PageSocket.h"

namespace web {

template <typename Stream>
void PageSocket<Stream>::Start(Request request, std::string cookie) {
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
        [cookie = std::move(cookie)](websocket::response_type& r) {
            r.set(boost::beast::http::field::server, "");
            r.set(boost::beast::http::field::set_cookie, cookie);
        }));
    m_ws.async_accept(request, [self = this->shared_from_this()](boost::system::error_code ec) {
        self->OnAccept(ec);
    });
}

template <typename Stream>
void PageSocket<Stream>::OnAccept(boost::system::error_code ec) {
    if (ec) {
        m_server.Refusals().Count("a socket handshake failed");
        if (m_fresh)
            m_session->Abandon();
        return;
    }
    m_session->Attach(this->shared_from_this());
    Read();
}

}  // namespace web
