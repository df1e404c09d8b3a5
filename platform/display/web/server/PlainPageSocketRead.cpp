/*
 * Compiles the reading side of PageSocket for plain streams, with its refusal and resume steps.
 */
#include "platform/display/web/server/PageSocketRead.h"

namespace web {

template void PageSocket<PlainStream>::Read();
template void PageSocket<PlainStream>::OnRead(boost::system::error_code);
template void PageSocket<PlainStream>::Refuse(const std::string&);
template void PageSocket<PlainStream>::Resume();

}  // namespace web
