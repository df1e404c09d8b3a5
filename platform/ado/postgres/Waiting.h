#pragma once
// Every wait for the server's answer goes through here, so that the user can cut it short
// (ado::WaitForServer): a slow statement, a lock another session holds, a link gone quiet.
// When the wait is given up, the server is asked to cancel the statement, and its answer
// (the statement's failure, or its result when it ended first) is waited for a little
// longer; only a server that does not answer even then leaves the connection unusable.

#include <chrono>
#include <string>
#include <string_view>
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

// A wait the user may cut short once: the statement is then cancelled, and the server is
// waited for only so long after that.
struct Patience {
    bool cancelled = false;
    std::chrono::steady_clock::time_point giveUp;
};

// Feeds the COPY FROM STDIN the server has opened, over as many calls as there are rows.
// The connection is nonblocking meanwhile, so every wait for room on the socket goes
// through the same waits as AwaitAnswer; one cut short cancels the COPY, and End then ends
// it as failed.
class CopyFeed {
  public:
    explicit CopyFeed(PGconn* conn);
    ~CopyFeed();
    CopyFeed(const CopyFeed&) = delete;
    CopyFeed& operator=(const CopyFeed&) = delete;

    // Sends `rows` (in COPY's own form); false once the COPY cannot go on: the connection
    // broke, or a wait was cut short. End tells what came of it.
    bool Put(std::string_view rows);
    // True once the server has said something since the COPY began: it ends a COPY that
    // way when it refuses a row, though it tells why only at the end.
    bool Heard();
    // Ends the COPY (as failed unless `keep`) and answers its last result, or null when the
    // connection cannot go on; `unanswered` tells a wait given up from libpq's own failure.
    Result End(bool keep, bool& unanswered);

  private:
    PGconn* m_conn;
    bool m_wasNonblocking;
    bool m_broken = false;
    bool m_unanswered = false;
    bool m_heard = false;
    Patience m_patience;
};

}  // namespace ado::postgres
