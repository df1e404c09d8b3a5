/*
 * Instantiates the page socket class for TLS streams, covering the members whose definitions are
 * visible at that point.
 */
#include "platform/display/web/server/PageSocket.h"

namespace web {

template class PageSocket<TlsStream>;

void StartPageSocket(Server& server, TlsStream stream, Request request,
                     std::shared_ptr<Session> session, bool fresh) {
    std::make_shared<PageSocket<TlsStream>>(server, std::move(stream), std::move(session), fresh)
        ->Start(std::move(request));
}

}  // namespace web
