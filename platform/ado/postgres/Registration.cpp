// The server values the PostgreSQL engine serves: "postgresql://host[:port]",
// "postgres://host[:port]", and any value no other engine claims, as a bare
// "host[:port]". The engine reads the address from the whole value itself.

#include "platform/ado/kit/EngineRegistry.h"
#include "platform/ado/postgres/PostgresEngine.h"

namespace ado::postgres {
namespace {

HRESULT Make(std::wstring_view, std::unique_ptr<Engine>& engine) {
    engine = MakeEngine();
    return S_OK;
}

const EngineRegistration theUrl ADO_ENGINE_REGISTRATION{L"postgresql", Make};
const EngineRegistration theShortUrl ADO_ENGINE_REGISTRATION{L"postgres", Make};
const EngineRegistration theAnyServer ADO_ENGINE_REGISTRATION{kAnyServer, Make};

}  // namespace
}  // namespace ado::postgres
