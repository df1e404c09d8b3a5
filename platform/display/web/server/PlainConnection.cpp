/*
 * Compiles HttpConnection for plain streams and starts one, which takes over the stream, the bytes
 * already read and the ticket.
 */
#include "platform/display/web/server/HttpConnection.h"

namespace web {

template class HttpConnection<PlainStream>;

void StartPlainConnection(Server& server, PlainStream stream, boost::beast::flat_buffer buffer,
                          Admission::Ticket ticket) {
    std::make_shared<HttpConnection<PlainStream>>(server, std::move(stream), std::move(buffer),
                                                  std::move(ticket))
        ->Start();
}

}  // namespace web
