/*
 * Compiles Start and Read for plain connections and launches new ones.
 */
#include "platform/display/web/server/HttpConnectionRead.h"

namespace web {

template void HttpConnection<PlainStream>::Start();
template void HttpConnection<PlainStream>::Read();

void StartPlainConnection(Server& server, PlainStream stream, boost::beast::flat_buffer buffer,
                          Admission::Ticket ticket) {
    // No reference remains here after Start, so the connection must keep itself alive.
    std::make_shared<HttpConnection<PlainStream>>(server, std::move(stream), std::move(buffer),
                                                  std::move(ticket))
        ->Start();
}

}  // namespace web
