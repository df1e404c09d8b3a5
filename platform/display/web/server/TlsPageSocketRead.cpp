/*
 * Compiles the reading half of a page's WebSocket for TLS streams, with its refusing and resuming.
 */
#include "platform/display/web/server/PageSocketRead.h"

namespace web {

template void PageSocket<TlsStream>::Read();
template void PageSocket<TlsStream>::OnRead(boost::system::error_code);
template void PageSocket<TlsStream>::Refuse(const std::string&);
template void PageSocket<TlsStream>::Resume();

}  // namespace web
