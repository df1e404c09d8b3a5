/*
 * Compiles the sending and closing half of a page's WebSocket for TLS streams, together with what
 * follows a finished write.
 */
#include "platform/display/web/server/PageSocketWrite.h"

namespace web {

template void PageSocket<TlsStream>::Send(std::string);
template void PageSocket<TlsStream>::Close(unsigned short, std::string);
template void PageSocket<TlsStream>::Drop();
template void PageSocket<TlsStream>::WatchSlowPage();
template void PageSocket<TlsStream>::DoClose();
template void PageSocket<TlsStream>::WriteNext();
template void PageSocket<TlsStream>::OnWritten(boost::system::error_code);

}  // namespace web
