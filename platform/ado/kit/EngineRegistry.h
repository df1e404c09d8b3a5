#pragma once
// The engines a connection can be served by. Each engine registers itself under the
// schemes of the server values it serves ("<scheme>:<location>"), so the component knows
// none of them by name; tests register their own the same way, and a later registration
// of a scheme replaces the earlier one.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/kit/Engine.h"

namespace ado {

// Makes the engine for `location`, the server value after "<scheme>:".
using EngineFactory =
    std::function<HRESULT(std::wstring_view location, std::unique_ptr<Engine>& engine)>;

// The scheme of the engine that serves "(local)" and the empty server value (location
// empty).
inline constexpr std::wstring_view kLocalServer = L"(local)";
// The scheme of the engine that serves a server value no registered scheme claims (the
// whole value is its location).
inline constexpr std::wstring_view kAnyServer = L"*";

// Registers (an empty factory removes) the engine of a scheme, given with or without its
// colon, in any case; answers the factory it replaced.
EngineFactory RegisterEngine(std::wstring scheme, EngineFactory factory);

// The factory registered for `scheme` (any case), or an empty one.
EngineFactory RegisteredEngine(std::wstring_view scheme);

// An engine's registration as a static object of the engine's own library, marked
// ADO_ENGINE_REGISTRATION so it runs with the platform's first stage of static
// construction, before any program object that may connect:
//   const ado::EngineRegistration theRegistration ADO_ENGINE_REGISTRATION{L"x", MakeX};
struct EngineRegistration {
    EngineRegistration(std::wstring_view scheme, EngineFactory factory) {
        RegisterEngine(std::wstring(scheme), std::move(factory));
    }
};

}  // namespace ado

#define ADO_ENGINE_REGISTRATION __attribute__((init_priority(1001)))
