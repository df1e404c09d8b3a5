#pragma once
// Opening a libpq connection. The password goes to libpq as a parameter of its own,
// never inside a connection string. libpq's environment and files (PGPASSFILE,
// PGSSLMODE, PGOPTIONS, ...) apply; when PGCONNECT_TIMEOUT is not set, each attempt gives up
// after kDefaultConnectTimeoutSeconds. Each host is resolved once, and libpq goes to those
// addresses only; with many hosts it takes the first that accepts writes unless the setting
// or PGTARGETSESSIONATTRS chose otherwise.

#include "platform/ado/kit/Engine.h"
#include "platform/ado/postgres/Handles.h"
#include "platform/ado/postgres/ServerAddress.h"

namespace ado::postgres {

inline constexpr int kDefaultConnectTimeoutSeconds = 10;

// S_OK with an open connection, or a failure code with the error info recorded.
HRESULT Connect(const ServerAddress& address, const ConnectionInfo& info, Connection& conn);

}  // namespace ado::postgres
