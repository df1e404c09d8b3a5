#pragma once
// Which engine serves a connection, from its "ViaDB Remote Server" value:
//   "<scheme>:..."        an engine registered for that scheme (tests add their own);
//                         a registered scheme goes before the built-in ones
//   "(local)" or empty    SQLite, <data dir>/<catalog>.db
//   "sqlite:DIR"          SQLite, DIR/<catalog>.db
//   anything else         PostgreSQL: "postgresql://host[:port]" or a bare "host[:port]"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/Engine.h"

namespace ado {

// Makes the engine for `location`, the server value after "<scheme>:".
using EngineFactory =
    std::function<HRESULT(std::wstring_view location, std::unique_ptr<Engine>& engine)>;

// Registers (an empty factory removes) the engine of a scheme, given with or without its
// colon, in any case; answers the factory it replaced.
EngineFactory RegisterEngine(std::wstring scheme, EngineFactory factory);

HRESULT ChooseEngine(std::wstring_view server, std::unique_ptr<Engine>& engine);

// $XDG_DATA_HOME/quendrix, or ~/.local/share/quendrix; empty when there is no home.
std::filesystem::path DataDirectory();

}  // namespace ado
