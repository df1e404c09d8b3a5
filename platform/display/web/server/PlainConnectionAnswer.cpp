/*
 * Compiles HttpConnection's OnRequest for plain streams in a unit of its own.
 */
#include "platform/display/web/server/HttpConnectionAnswer.h"

namespace web {

template void HttpConnection<PlainStream>::OnRequest();

}  // namespace web
