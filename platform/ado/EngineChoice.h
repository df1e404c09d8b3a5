#pragma once
// Which registered engine serves a connection, from its "ViaDB Remote Server" value:
//   "(local)" or empty    the engine registered as kLocalServer
//   "<scheme>:..."        the engine registered for that scheme, given what follows
//   anything else         the engine registered as kAnyServer, given the whole value
// No engine for the value: ADO_E_PROVIDERNOTFOUND.

#include <memory>
#include <string_view>

#include "platform/ado/kit/EngineRegistry.h"

namespace ado {

HRESULT ChooseEngine(std::wstring_view server, std::unique_ptr<Engine>& engine);

}  // namespace ado
