#pragma once
// The web server: HTTP for the page and its files, a WebSocket per page, and one
// session (a run of the program) per page, up to a cap. It never opens the catalogue:
// only the sessions' programs do.

#include <functional>
#include <string>

#include "platform/display/web/server/Options.h"
#include "platform/display/web/server/Session.h"

namespace web {

// Runs until SIGTERM or SIGINT, then ends every session and waits for their programs.
// `ready` gets the address to open (with the token) once the server listens. Answers the
// exit status.
int RunServer(const Options& options, const std::string& token,
              const std::function<void(const std::string& url)>& ready);

}  // namespace web
