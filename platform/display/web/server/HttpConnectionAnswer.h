#pragma once
// Answering a request: the route's answer written back, or the connection handed on
// as a page's socket.

#include "platform/display/web/server/HttpConnection.h"

namespace web {

template <typename Stream>
void HttpConnection<Stream>::OnRequest() {
    m_ticket.Touch();
    Request request = m_parser->release();
    boost::system::error_code failed;
    Arrival arrival{
        !kTls && m_server.Tls(),
        boost::beast::get_lowest_layer(m_stream).socket().remote_endpoint(failed).address()};
    Answer answer = Route(m_server, request, arrival);
    if (answer.session) {
        // From here the connection is a page's socket, no stranger's.
        m_ticket.Release();
        boost::beast::get_lowest_layer(m_stream).expires_never();
        StartPageSocket(m_server, std::move(m_stream), std::move(request),
                        std::move(answer.session), answer.fresh, std::move(answer.sessionCookie));
        return;
    }
    auto response = MakeResponse(m_server, request, std::move(answer));
    boost::beast::http::async_write(
        m_stream, *response,
        [self = this->shared_from_this(), response](boost::system::error_code ec, std::size_t) {
            if (!ec && response->keep_alive())
                self->Read();
        });
}

}  // namespace web
