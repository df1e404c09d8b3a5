#pragma once
// The one way in to the browser session's display, apart from how it is built.

#include <memory>

#include "platform/display/Display.h"

namespace display::web {

// The display factory's choice for a session started by the server with its pipe.
std::unique_ptr<Display> MakeWebDisplay(int fd);

}  // namespace display::web
