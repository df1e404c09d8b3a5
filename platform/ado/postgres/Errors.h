#pragma once
// libpq's failures as the component's failure codes, with the server's message recorded
// as the thread's error info (libpq never puts a password into a message).

#include <string>
#include <string_view>

#include <libpq-fe.h>

#include "platform/com/HResult.h"

namespace ado::postgres {

// The code for a SQLSTATE, for a failure on an open connection.
HRESULT CodeForSqlState(std::string_view state);

// The code for a failed connection attempt: a refused login is told apart from a server
// that cannot be reached. `message` is libpq's text in verbose form (with the SQLSTATE).
HRESULT CodeForConnectFailure(const PGconn* conn, std::string_view message);

// libpq's message as one line: line breaks and tabs become single spaces, the LOCATION
// line of the verbose form is dropped, and control characters become visible.
std::string OneLine(std::string_view message);

// Records `code` with "PostgreSQL: <text>" and answers it.
HRESULT Record(HRESULT code, std::string_view text);

}  // namespace ado::postgres
