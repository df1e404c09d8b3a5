/*
 * Compiles the request handling of an HTTP connection for TLS streams.
 */
#include "platform/display/web/server/HttpConnectionAnswer.h"

namespace web {

template void HttpConnection<TlsStream>::OnRequest();

}  // namespace web
