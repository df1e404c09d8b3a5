/*
 * Compiles PageSocket for plain streams and starts one from a stream, its request and the session
 * it serves.
 */
#include "platform/display/web/server/PageSocket.h"

namespace web {

template class PageSocket<PlainStream>;

void StartPageSocket(Server& server, PlainStream stream, Request request,
                     std::shared_ptr<Session> session, bool fresh) {
    std::make_shared<PageSocket<PlainStream>>(server, std::move(stream), std::move(session), fresh)
        ->Start(std::move(request));
}

}  // namespace web
