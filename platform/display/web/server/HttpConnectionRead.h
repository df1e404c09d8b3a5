/*
 * Starts a connection and then waits for its requests, one at a time. Start does the TLS handshake
 * where the stream has one and goes on to Read, which hands each complete request to OnRequest. An
 * error or a stopping server starts no further operation.
 */
#pragma once
// Reading a connection's requests (after its TLS handshake, over TLS).

#include "platform/display/web/server/HttpConnection.h"

namespace web {

template <typename Stream>
void HttpConnection<Stream>::Start() {
    m_ticket.OnDrop([this] { boost::beast::get_lowest_layer(m_stream).close(); });
    boost::beast::get_lowest_layer(m_stream).expires_after(kRequestTime);
    if constexpr (kTls) {
        m_stream.async_handshake(
            boost::asio::ssl::stream_base::server, m_buffer.data(),
            [self = this->shared_from_this()](boost::system::error_code ec, std::size_t used) {
                // The handshake was given the bytes already in m_buffer; those it used must go, or
                // the HTTP parser would take them for a request.
                self->m_buffer.consume(used);
                if (ec) {
                    self->m_server.Refusals().Count("a TLS handshake failed");
                    return;
                }
                self->Read();
            });
    } else {
        Read();
    }
}

template <typename Stream>
void HttpConnection<Stream>::Read() {
    // A parser serves one message, so each request gets a new one.
    m_parser.emplace();
    m_parser->header_limit(kHeaderLimit);
    m_parser->body_limit(0);
    boost::beast::get_lowest_layer(m_stream).expires_after(kRequestTime);
    boost::beast::http::async_read(
        m_stream, m_buffer, *m_parser,
        [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
            if (!ec && !self->m_server.Stopping())
                self->OnRequest();
        });
}

}  // namespace web
