#include "platform/ado/EngineChoice.h"

#include <map>
#include <mutex>

#include "platform/ado/Ado.h"
#include "platform/ado/AsciiCase.h"
#include "platform/ado/sqlite/SqliteEngine.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Text.h"
#include "platform/diagnostics/UserFolders.h"
#if QUENDRIX_HAVE_POSTGRES
#include "platform/ado/postgres/PostgresEngine.h"
#endif

namespace ado {
namespace {
struct Registry {
    std::mutex lock;
    std::map<std::wstring, EngineFactory> factories;
};
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

EngineFactory Registered(std::wstring_view scheme) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.factories.find(AsciiLower(scheme));
    return found == registry.factories.end() ? EngineFactory() : found->second;
}

HRESULT Sqlite(std::filesystem::path directory, std::unique_ptr<Engine>& engine) {
    engine = sqlite::MakeEngine(std::move(directory));
    return S_OK;
}

// The one place the PostgreSQL engine is made; a build without it cannot reach a server.
HRESULT Postgres([[maybe_unused]] std::unique_ptr<Engine>& engine) {
#if QUENDRIX_HAVE_POSTGRES
    engine = postgres::MakeEngine();
    if (engine)
        return S_OK;
#endif
    com::SetErrorInfo(ADO_E_PROVIDERNOTFOUND, "this build has no PostgreSQL engine");
    return ADO_E_PROVIDERNOTFOUND;
}
}  // namespace

EngineFactory RegisterEngine(std::wstring scheme, EngineFactory factory) {
    if (!scheme.empty() && scheme.back() == L':')
        scheme.pop_back();
    scheme = AsciiLower(scheme);
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    EngineFactory previous;
    if (const auto found = registry.factories.find(scheme); found != registry.factories.end()) {
        previous = std::move(found->second);
        registry.factories.erase(found);
    }
    if (factory)
        registry.factories.emplace(std::move(scheme), std::move(factory));
    return previous;
}

HRESULT ChooseEngine(std::wstring_view server, std::unique_ptr<Engine>& engine) {
    engine.reset();
    if (server.empty() || AsciiLower(server) == L"(local)")
        return Sqlite(DataDirectory(), engine);
    if (const std::size_t colon = server.find(L':'); colon != std::wstring_view::npos) {
        const std::wstring_view scheme = server.substr(0, colon);
        const std::wstring_view location = server.substr(colon + 1);
        if (const EngineFactory factory = Registered(scheme))
            return factory(location, engine);
        if (AsciiLower(scheme) == L"sqlite") {
            if (location.empty()) {
                com::SetErrorInfo(DB_E_BADINITSTRING, "sqlite: needs a folder, as in sqlite:/path");
                return DB_E_BADINITSTRING;
            }
            return Sqlite(std::filesystem::path(com::ToUtf8(location)), engine);
        }
    }
    return Postgres(engine);
}

std::filesystem::path DataDirectory() {
    return diag::ProgramFolder(diag::UserFolder::Data);
}

}  // namespace ado
