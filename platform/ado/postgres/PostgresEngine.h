#pragma once
// The PostgreSQL engine, on libpq: the server value names host and port
// ("postgresql://host[:port]" or "host[:port]"), Initial Catalog the database, and User
// ID and Password the login.

#include <memory>

#include "platform/ado/kit/Engine.h"

namespace ado::postgres {

std::unique_ptr<ado::Engine> MakeEngine();

}  // namespace ado::postgres
