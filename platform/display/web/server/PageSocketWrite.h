/*
 * Writes queued messages to the page one at a time and closes the socket either in order or at
 * once. The front of m_out is the message being written and stays there until OnWritten, which
 * pops it and starts the next; m_queued counts its bytes too. Close lets the queue run out first,
 * while Drop cuts the connection. One timer serves both the watch on a slow page and the limit on
 * closing.
 */
#pragma once
// What goes to a page, and how its socket closes: queued within a bound, then dropped.

#include "platform/display/web/server/PageSocket.h"

namespace web {

template <typename Stream>
void PageSocket<Stream>::Send(std::string text) {
    if (m_closing)
        return;
    m_queued += text.size();
    m_out.push_back(std::move(text));
    // A size of one means no write was under way; the WebSocket stream allows one at a time, and
    // otherwise OnWritten goes on with the queue.
    if (m_out.size() == 1)
        WriteNext();
    if (Congested())
        WatchSlowPage();
}

template <typename Stream>
void PageSocket<Stream>::Close(unsigned short code, std::string reason) {
    if (m_closing)
        return;
    m_closing = true;
    m_session->Detach(this);
    m_closeReason.code = code;
    m_closeReason.reason = reason;
    // What was queued is sent first, within a bound.
    m_timer.expires_after(kCloseTime);
    // Setting the timer anew has cancelled any slow-page wait on it.
    m_timer.async_wait([self = this->shared_from_this()](boost::system::error_code ec) {
        if (!ec)
            self->Drop();
    });
    // With a write still pending, OnWritten starts the close once the queue is empty.
    if (m_out.empty())
        DoClose();
}

// Closed at once: nothing more is sent, nothing it sent after this is obeyed.
template <typename Stream>
void PageSocket<Stream>::Drop() {
    m_closing = true;
    // After a Close this is the second Detach for the same socket.
    m_session->Detach(this);
    m_timer.cancel();
    // A write under way still reads its buffer until it fails.
    m_out.erase(m_writing && !m_out.empty() ? m_out.begin() + 1 : m_out.begin(), m_out.end());
    m_queued = 0;
    boost::beast::get_lowest_layer(m_ws).close();
}

template <typename Stream>
void PageSocket<Stream>::WatchSlowPage() {
    if (m_watching)
        return;
    m_watching = true;
    m_timer.expires_after(kSlowTime);
    m_timer.async_wait([self = this->shared_from_this()](boost::system::error_code ec) {
        self->m_watching = false;
        // A wait that expired just before Close took the timer over comes without an error, so
        // m_closing is checked as well.
        if (ec || self->m_closing || !self->Congested())
            return;
        Log("session " + self->m_session->Id() +
            ": the page reads too slowly; its socket is closed");
        self->Drop();
    });
}

template <typename Stream>
void PageSocket<Stream>::DoClose() {
    m_ws.async_close(m_closeReason, [self = this->shared_from_this()](boost::system::error_code) {
        self->Drop();
    });
}

template <typename Stream>
void PageSocket<Stream>::WriteNext() {
    m_writing = true;
    m_ws.text(true);
    m_ws.async_write(boost::asio::buffer(m_out.front()),
                     [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                         self->OnWritten(ec);
                     });
}

template <typename Stream>
void PageSocket<Stream>::OnWritten(boost::system::error_code ec) {
    m_writing = false;
    if (ec || m_out.empty()) {
        Drop();
        return;
    }
    // Taken before the subtraction, so that PageDrained is called only when the bound is crossed:
    // 1,100,000 queued bytes less a message of 100,000 falls below 1,048,576.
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

}  // namespace web
