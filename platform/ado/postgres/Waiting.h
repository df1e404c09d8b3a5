#pragma once
// Every wait for the server's answer goes through here, so that the user can cut it short
// (ado::WaitForServer): a slow statement, a lock another session holds, a link gone quiet.
// When the wait is given up, the server is asked to cancel the statement, and its answer
// (the statement's failure, or its result when it ended first) is waited for a little
// longer; only a server that does not answer even then leaves the connection unusable.

#include <string>
#include <vector>

#include "platform/ado/postgres/Handles.h"

namespace ado::postgres {

enum class Awaited {
    Ready,       // PQgetResult will not block (it may report a broken connection)
    Unanswered,  // cancelled, and the server did not answer: give the connection up
};

// Sends what libpq holds and waits until an answer can be taken without blocking.
Awaited AwaitAnswer(PGconn* conn);

// PQexec (or PQexecParams without parameters when `single`), waiting through AwaitAnswer:
// the last result, or null. `unanswered` tells a wait given up from libpq's own failure.
Result Exec(PGconn* conn, const std::string& sql, bool single, bool& unanswered);
// The same for one statement with text parameters ($1, $2, ...; null for NULL).
Result ExecWith(PGconn* conn, const std::string& sql, const std::vector<const char*>& values,
                bool& unanswered);

}  // namespace ado::postgres
