/*
 * Turns connection settings into a ready session: the server value is parsed, the connection
 * opened, and a link prepared around it before the session receives it. A server value that does
 * not parse fails before any connection is tried.
 */
#include "platform/ado/postgres/PostgresEngine.h"

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/Connect.h"
#include "platform/ado/postgres/Errors.h"
#include "platform/ado/postgres/Link.h"
#include "platform/ado/postgres/PostgresSession.h"
#include "platform/ado/postgres/ServerAddress.h"

namespace ado::postgres {
namespace {
class PostgresEngine final : public Engine {
  public:
    HRESULT Open(const ConnectionInfo& info, std::unique_ptr<Session>& session) override {
        // Cleared first, so a failure return leaves the caller with no session rather than an old
        // one.
        session.reset();
        ServerAddress address;
        std::string error;
        if (!ParseServerAddress(info.server, address, error))
            return Record(DB_E_BADINITSTRING, error);
        Connection conn;
        if (const HRESULT hr = Connect(address, info, conn); FAILED(hr))
            return hr;
        auto link = std::make_shared<Link>(std::move(conn));
        link->Prepare();
        session = std::make_unique<PostgresSession>(std::move(link));
        return S_OK;
    }
};
}  // namespace

std::unique_ptr<ado::Engine> MakeEngine() {
    return std::make_unique<PostgresEngine>();
}

}  // namespace ado::postgres
