#pragma once
// What a page sends: checked, handed to the session, and not read while the program is
// behind.

#include "platform/display/web/server/PageSocket.h"

namespace web {

template <typename Stream>
void PageSocket<Stream>::Read() {
    m_ws.async_read(m_in, [self = this->shared_from_this()](boost::system::error_code ec,
                                                            std::size_t) { self->OnRead(ec); });
}

template <typename Stream>
void PageSocket<Stream>::OnRead(boost::system::error_code ec) {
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
template <typename Stream>
void PageSocket<Stream>::Refuse(const std::string& why) {
    Log("session " + m_session->Id() + ": a page message was refused (" + why + "); socket closed");
    Close(static_cast<unsigned short>(boost::beast::websocket::close_code::bad_payload), "refused");
}

template <typename Stream>
void PageSocket<Stream>::Resume() {
    if (!m_readPaused || m_closing)
        return;
    m_readPaused = false;
    Read();
}

}  // namespace web
