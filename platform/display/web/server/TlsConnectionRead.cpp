/*
 * Compiles the starting and reading steps of an HTTP connection for TLS streams, and begins one by
 * wrapping the new TCP stream with the server's TLS context.
 */
#include "platform/display/web/server/HttpConnectionRead.h"

namespace web {

template void HttpConnection<TlsStream>::Start();
template void HttpConnection<TlsStream>::Read();

void StartTlsConnection(Server& server, PlainStream stream, boost::beast::flat_buffer buffer,
                        Admission::Ticket ticket) {
    std::make_shared<HttpConnection<TlsStream>>(server,
                                                TlsStream(std::move(stream), server.TlsContext()),
                                                std::move(buffer), std::move(ticket))
        ->Start();
}

}  // namespace web
