/*
 * Ties PGconn and PGresult to unique_ptr, so that libpq's own PQfinish or PQclear frees each when
 * its owner is reset or destroyed.
 */
#pragma once
// Owners of libpq's handles.

#include <memory>

#include <libpq-fe.h>

namespace ado::postgres {

struct ConnectionDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace ado::postgres
