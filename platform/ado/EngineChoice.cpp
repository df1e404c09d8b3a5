/*
 * Turns a server value into an engine by looking up a registered factory and calling it with the
 * location part of the value. When the first lookup finds none, the engine modules are loaded,
 * which registers their factories, and the lookup runs once more.
 */
#include "platform/ado/EngineChoice.h"

#include "platform/ado/EngineModules.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"

namespace ado {

namespace {

// `location` is a view into `server` and is shortened only once the scheme has a factory:
// "abc:host" gives "host" when "abc" is registered, else the whole value goes to kAnyServer. An
// empty or local value does not fall back to kAnyServer.
EngineFactory FactoryFor(std::wstring_view server, std::wstring_view& location) {
    location = server;
    EngineFactory factory;
    if (server.empty() || text::AsciiLower(server) == kLocalServer) {
        location = {};
        factory = RegisteredEngine(kLocalServer);
    } else if (const std::size_t colon = server.find(L':'); colon != std::wstring_view::npos) {
        factory = RegisteredEngine(server.substr(0, colon));
        if (factory)
            location = server.substr(colon + 1);
    }
    if (!factory && !server.empty() && text::AsciiLower(server) != kLocalServer)
        factory = RegisteredEngine(kAnyServer);
    return factory;
}

}  // namespace

HRESULT ChooseEngine(std::wstring_view server, std::unique_ptr<Engine>& engine) {
    engine.reset();
    std::wstring_view location;
    EngineFactory factory = FactoryFor(server, location);
    if (!factory) {
        // The engines not linked in register as their modules load.
        std::string whyNot;
        if (!LoadEngineModules(whyNot)) {
            com::SetErrorInfo(ADO_E_PROVIDERNOTFOUND, "the server '" + text::ToUtf8(server) +
                                                          "' needs an engine: " + whyNot);
            return ADO_E_PROVIDERNOTFOUND;
        }
        factory = FactoryFor(server, location);
    }
    if (!factory) {
        com::SetErrorInfo(ADO_E_PROVIDERNOTFOUND,
                          "no engine serves the server '" + text::ToUtf8(server) + "'");
        return ADO_E_PROVIDERNOTFOUND;
    }
    return factory(location, engine);
}

}  // namespace ado
