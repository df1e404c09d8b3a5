/*
 * Compiles the sending and closing side of PageSocket for plain streams, with the step that takes
 * a finished write's error code.
 */
#include "platform/display/web/server/PageSocketWrite.h"

namespace web {

template void PageSocket<PlainStream>::Send(std::string);
template void PageSocket<PlainStream>::Close(unsigned short, std::string);
template void PageSocket<PlainStream>::Drop();
template void PageSocket<PlainStream>::WatchSlowPage();
template void PageSocket<PlainStream>::DoClose();
template void PageSocket<PlainStream>::WriteNext();
template void PageSocket<PlainStream>::OnWritten(boost::system::error_code);

}  // namespace web
