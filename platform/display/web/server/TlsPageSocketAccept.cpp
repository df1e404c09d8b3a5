/*
 * Compiles the opening steps of a page's WebSocket for TLS and starts one: the socket object takes
 * the stream and session, its start the request and cookie.
 */
#include "platform/display/web/server/PageSocketAccept.h"

namespace web {

template void PageSocket<TlsStream>::Start(Request, std::string);
template void PageSocket<TlsStream>::OnAccept(boost::system::error_code);

void StartPageSocket(Server& server, TlsStream stream, Request request,
                     std::shared_ptr<Session> session, bool fresh, std::string cookie) {
    std::make_shared<PageSocket<TlsStream>>(server, std::move(stream), std::move(session), fresh)
        ->Start(std::move(request), std::move(cookie));
}

}  // namespace web
