#include "platform/ado/postgres/Link.h"

#include <poll.h>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/Errors.h"
#include "platform/ado/postgres/Waiting.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Idle.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"

namespace ado::postgres {
namespace {
constexpr std::string_view kLog = "ado.postgres";

// Pipelined statements between two syncs; a failure skips the rest of its segment only
// (the transaction is aborted, so the later ones fail too), and a sync makes the server
// send the answers it holds.
constexpr int kSegment = 256;
// Segments on their way before the sender waits for the oldest ones: this keeps the
// memory for answers and statement names flat however long the work is.
constexpr int kMaxSegments = 4;
// Reads of what has come of an answer, at most, in one ReadAhead: a bound on its time.
constexpr int kMostReads = 64;
// Receive's `wanted` for every answer on its way.
constexpr std::size_t kAll = ~std::size_t{0};
// How much of a statement its failure names in the log.
constexpr std::size_t kNamed = 80;
// Rows are addressed by their position in the table's order, so that order must stay the
// same from one query to the next: a synchronized scan of a large table would start
// wherever another scan (or an unfinished cursor of ours) left off. It is set for each
// transaction, not once for the session: behind a pooler in transaction mode the next
// transaction may run on another server connection, and a session setting would stay
// behind on this one for whoever comes next.
constexpr const char* kBegin = "BEGIN; SET LOCAL synchronize_seqscans = off";

std::string Start(const std::string& sql) {
    if (sql.size() <= kNamed)
        return sql;
    std::size_t cut = kNamed;
    while (cut > 0 && (static_cast<unsigned char>(sql[cut]) & 0xC0) == 0x80)
        --cut;
    return sql.substr(0, cut) + "...";
}

bool StandardStrings(PGconn* conn) {
    const char* value = PQparameterStatus(conn, "standard_conforming_strings");
    return value != nullptr && std::string_view(value) == "on";
}
}  // namespace

Link::Link(Connection conn) : m_conn(std::move(conn)) {
    // libpq would print the server's notices on standard error, which is the terminal.
    PQsetNoticeProcessor(
        m_conn.get(),
        [](void*, const char* message) { diag::Write(kLog, "server says: " + OneLine(message)); },
        nullptr);
    m_idleTask = com::AddIdleTask([this] { Park(); });
}

Link::~Link() {
    com::RemoveIdleTask(m_idleTask);
}

void Link::Prepare() {
    if (!StandardStrings(m_conn.get())) {
        diag::Write(kLog,
                    "the server has standard_conforming_strings off: it would read backslashes "
                    "in string literals as escapes, so no statement will be run");
    }
}

HRESULT Link::Usable() {
    if (!m_conn)
        return Record(ADO_E_OBJECTCLOSED, "the connection is closed");
    if (m_lost)
        return Record(DB_E_CANNOTCONNECT, "the connection to the server was lost");
    // Checked each time: a SET or the server's configuration can change it at any point.
    m_unsafeStrings = !StandardStrings(m_conn.get());
    if (m_unsafeStrings) {
        return Record(DB_E_NONSTANDARDSTRINGS,
                      "standard_conforming_strings is off, so string literals are not safe");
    }
    return S_OK;
}

HRESULT Link::Failure(const PGresult* result) {
    if (PQstatus(m_conn.get()) == CONNECTION_BAD) {
        if (!m_lost) {
            diag::Write(kLog, "the connection to the server was lost: " +
                                  OneLine(PQerrorMessage(m_conn.get())));
        }
        m_lost = true;
        ForgetPipeline();
        FinishReads(End::Lost);
        return Record(DB_E_CANNOTCONNECT, OneLine(PQerrorMessage(m_conn.get())));
    }
    if (result == nullptr)
        return Record(E_OUTOFMEMORY, OneLine(PQerrorMessage(m_conn.get())));
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string_view code = state != nullptr ? state : "";
    std::string text = OneLine(PQresultErrorMessage(result));
    if (!code.empty())
        text += " (SQLSTATE " + std::string(code) + ")";
    return Record(CodeForSqlState(code), text);
}

HRESULT Link::Check(Result& result, bool tuplesAllowed) {
    switch (PQresultStatus(result.get())) {
        case PGRES_COMMAND_OK:
            return S_OK;
        case PGRES_TUPLES_OK:
            return tuplesAllowed ? S_OK : Failure(result.get());
        case PGRES_EMPTY_QUERY:
            return Record(DB_E_ERRORSINCOMMAND, "the statement is empty");
        case PGRES_COPY_IN:
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH: {
            // A COPY would hold the connection in copy mode: end it and refuse.
            PQputCopyEnd(m_conn.get(), "COPY is not supported here");
            char* data = nullptr;
            while (PQgetCopyData(m_conn.get(), &data, 0) > 0)
                PQfreemem(data);
            while (PGresult* rest = PQgetResult(m_conn.get()))
                PQclear(rest);
            if (PQstatus(m_conn.get()) == CONNECTION_BAD)
                return Failure(nullptr);
            return Record(DB_E_ERRORSINCOMMAND, "COPY statements are not supported");
        }
        default:
            return Failure(result.get());
    }
}

void Link::Settle() {
    Receive(true, kAll);
}

void Link::Receive(bool wait, std::size_t wanted) {
    int empty = 0;
    while (m_ownOnTheirWay > 0 && !m_lost) {
        if (wait ? m_answers.size() >= wanted : PQisBusy(m_conn.get()) == 1)
            return;
        if (wait && AwaitAnswer(m_conn.get()) == Awaited::Unanswered) {
            Unanswered();
            return;
        }
        PGresult* next = PQgetResult(m_conn.get());
        if (next != nullptr) {
            empty = 0;
            if (PQresultStatus(next) != PGRES_PIPELINE_SYNC) {
                m_answers.emplace_back(next);
                continue;
            }
            PQclear(next);
            if (--m_ownOnTheirWay == 0 && PQexitPipelineMode(m_conn.get()) != 1)
                GiveUp("could not leave pipeline mode: " + OneLine(PQerrorMessage(m_conn.get())));
            continue;
        }
        if (PQstatus(m_conn.get()) == CONNECTION_BAD) {
            Failure(nullptr);
            return;
        }
        // The end of one statement's answers; one more comes between a sync and the next.
        if (++empty > 2)
            GiveUp("the server's answers to the rows asked for ahead did not come");
    }
}

void Link::Unanswered() {
    GiveUp("the server did not answer after its statement was cancelled");
    m_cutShort = true;
}

HRESULT Link::Lost() {
    if (m_cutShort) {
        m_cutShort = false;
        return Record(ADO_E_OPERATIONCANCELLED,
                      "the statement was cancelled; the server did not answer, so the "
                      "connection was given up");
    }
    return Record(DB_E_CANNOTCONNECT, OneLine(PQerrorMessage(m_conn.get())));
}

void Link::GiveUp(const std::string& why) {
    diag::Write(kLog, why + "; the connection is given up");
    m_lost = true;
    ForgetPipeline();
    FinishReads(End::Lost);
}

HRESULT Link::SendChange(const std::string& sql) {
    // A backslash means something else when standard_conforming_strings is off: such a
    // statement waits until the server's setting, as the answers so far tell it, is known.
    if (!m_work || !m_conn || m_lost || sql.find('\\') != std::string::npos)
        return S_FALSE;
    if (!m_pipeline) {
        Settle();
        // Only inside an open transaction: outside one, each statement's result must be
        // known when it returns.
        if (PQtransactionStatus(m_conn.get()) != PQTRANS_INTRANS)
            return S_FALSE;
        if (PQenterPipelineMode(m_conn.get()) != 1)
            return S_FALSE;
        m_pipeline = true;
    }
    if (PQsendQueryParams(m_conn.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) !=
        1) {
        return Failure(nullptr);
    }
    m_pending.push_back(Pending{false, false, ++m_changes, Start(sql)});
    if (++m_unsynced >= kSegment) {
        if (PQpipelineSync(m_conn.get()) != 1)
            return Failure(nullptr);
        m_pending.push_back(Pending{true, false, 0, {}});
        m_unsynced = 0;
        ++m_syncs;
        Absorb(false, 0);
        if (m_syncs > kMaxSegments)
            Absorb(true, kMaxSegments / 2);
    }
    return S_OK;
}

void Link::TakePipelined(PGresult* result) {
    Result taken(result);
    Pending& front = m_pending.front();
    if (front.sync) {
        m_pending.pop_front();
        --m_syncs;
        return;
    }
    front.answered = true;
    const ExecStatusType status = PQresultStatus(result);
    // Skipped after an earlier failure in its segment: that failure is the one to tell.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_PIPELINE_ABORTED)
        return;
    if (m_deferredCode != S_OK)
        return;
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string_view code = state != nullptr ? state : "";
    m_deferredCode = status == PGRES_FATAL_ERROR ? CodeForSqlState(code) : DB_E_ERRORSINCOMMAND;
    m_deferredText = OneLine(PQresultErrorMessage(result));
    if (!code.empty())
        m_deferredText += " (SQLSTATE " + std::string(code) + ")";
    diag::Write(kLog, "statement " + std::to_string(front.number) +
                          " of the transaction, sent without waiting, failed: " +
                          text::ToPrintable(front.start) + ": " + m_deferredText);
}

void Link::Absorb(bool wait, int keepSyncs) {
    if (!wait && PQconsumeInput(m_conn.get()) != 1)
        return;  // told again, with its message, when the answers are collected
    int empty = 0;
    while (!m_pending.empty() && !m_lost) {
        if (wait ? keepSyncs > 0 && m_syncs <= keepSyncs : PQisBusy(m_conn.get()) == 1)
            break;
        if (wait && AwaitAnswer(m_conn.get()) == Awaited::Unanswered) {
            Unanswered();
            return;
        }
        PGresult* result = PQgetResult(m_conn.get());
        if (result != nullptr) {
            empty = 0;
            TakePipelined(result);
            continue;
        }
        if (PQstatus(m_conn.get()) == CONNECTION_BAD) {
            Failure(nullptr);
            return;
        }
        // The end of one statement's answers; one more comes between a sync and the next.
        if (!m_pending.front().sync && m_pending.front().answered) {
            m_pending.pop_front();
            empty = 0;
        } else if (++empty > 1) {
            // Answers out of step cannot be matched to their statements any more: the
            // connection is given up, so the work cannot commit.
            diag::Write(kLog,
                        "the server's answers to the statements sent did not come; the "
                        "connection is given up");
            m_lost = true;
            ForgetPipeline();
            FinishReads(End::Lost);
            return;
        }
    }
}

void Link::ForgetPipeline() {
    m_ownOnTheirWay = 0;
    m_pending.clear();
    m_unsynced = 0;
    m_syncs = 0;
    if (m_pipeline && m_conn && !m_lost)
        PQexitPipelineMode(m_conn.get());
    m_pipeline = false;
}

HRESULT Link::Collect() {
    if (!m_pipeline)
        return S_OK;
    if (m_unsynced > 0 && !m_lost) {
        if (PQpipelineSync(m_conn.get()) != 1)
            return Failure(nullptr);
        m_pending.push_back(Pending{true, false, 0, {}});
        m_unsynced = 0;
        ++m_syncs;
    }
    Absorb(true, 0);
    if (m_lost)
        return Lost();
    if (m_pipeline && PQexitPipelineMode(m_conn.get()) != 1) {
        diag::Write(kLog,
                    "could not leave pipeline mode: " + OneLine(PQerrorMessage(m_conn.get())));
    }
    m_pending.clear();
    m_pipeline = false;
    const HRESULT code = m_deferredCode;
    m_deferredCode = S_OK;
    if (code == S_OK)
        return S_OK;
    return Record(code, "a statement sent earlier in the transaction failed: " + m_deferredText);
}

bool Link::SendOwn(const std::string& sql, const void* owner) {
    if (!m_conn || m_lost)
        return false;
    if (FAILED(Collect()))
        return false;
    if (owner != m_answerOwner) {
        Settle();
        m_answers.clear();
        m_answerOwner = nullptr;
    }
    if (m_lost)
        return false;
    // Pipeline mode lets a statement go while the answers of those before it are still
    // coming; each has a sync of its own, so the server sends its answer at once.
    if (m_ownOnTheirWay == 0 && PQenterPipelineMode(m_conn.get()) != 1)
        return false;
    if (PQsendQueryParams(m_conn.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) !=
        1) {
        if (m_ownOnTheirWay == 0)
            PQexitPipelineMode(m_conn.get());
        return false;
    }
    if (PQpipelineSync(m_conn.get()) != 1) {
        // The statement is on its way without the sync its answer needs.
        GiveUp("a statement could not be sent: " + OneLine(PQerrorMessage(m_conn.get())));
        return false;
    }
    ++m_ownOnTheirWay;
    m_answerOwner = owner;
    return true;
}

HRESULT Link::TakeAnswer(const void* owner, Result& result, bool& had) {
    had = false;
    if (m_answerOwner != owner || !m_conn)
        return S_OK;
    if (m_answers.empty())
        Receive(true, 1);
    had = true;
    if (m_answers.empty())
        return m_lost ? Lost() : Failure(nullptr);
    result = std::move(m_answers.front());
    m_answers.pop_front();
    return Check(result, true);
}

void Link::ReadAhead() {
    if (m_ownOnTheirWay == 0 || !m_conn || m_lost)
        return;
    // libpq reads no more at a time than its input buffer holds, a few kilobytes: read
    // until the socket has nothing more, so the server is not held up by a full socket
    // while this side is busy. A failure here shows again, with its message, when the
    // answer is taken.
    pollfd ready{PQsocket(m_conn.get()), POLLIN, 0};
    for (int read = 0; read < kMostReads; ++read) {
        if (PQconsumeInput(m_conn.get()) != 1)
            return;
        Receive(false, kAll);
        if (m_ownOnTheirWay == 0 || m_lost)
            return;
        if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0)
            return;
    }
}

void Link::DropAnswer(const void* owner) {
    if (m_answerOwner != owner)
        return;
    Settle();
    m_answerOwner = nullptr;
    m_answers.clear();
}

HRESULT Link::RunOwn(const std::string& sql, Result& result) {
    if (!m_conn || m_lost)
        return Usable();
    if (const HRESULT hr = Collect(); FAILED(hr))
        return hr;
    Settle();
    return Run(sql, false, result);
}

HRESULT Link::RunOwnWith(const std::string& sql, const std::vector<const char*>& values,
                         Result& result) {
    if (!m_conn || m_lost)
        return Usable();
    if (const HRESULT hr = Collect(); FAILED(hr))
        return hr;
    Settle();
    bool unanswered = false;
    result = ExecWith(m_conn.get(), sql, values, unanswered);
    if (unanswered) {
        Unanswered();
        return Lost();
    }
    return Check(result, true);
}

HRESULT Link::RunStatement(const std::string& sql, Result& result) {
    if (m_conn && !m_lost) {
        if (const HRESULT hr = Collect(); FAILED(hr))
            return hr;
    }
    if (const HRESULT hr = Usable(); FAILED(hr))
        return hr;
    Settle();
    return Run(sql, true, result);
}

HRESULT Link::Run(const std::string& sql, bool single, Result& result) {
    if (m_lost)
        return Lost();
    bool unanswered = false;
    result = Exec(m_conn.get(), sql, single, unanswered);
    if (unanswered) {
        Unanswered();
        return Lost();
    }
    return Check(result, true);
}

HRESULT Link::OpenCursor(const std::string& query, std::string& name, std::uint64_t& transaction) {
    if (const HRESULT hr = Usable(); FAILED(hr))
        return hr;
    Result result;
    if (!m_reading && PQtransactionStatus(m_conn.get()) == PQTRANS_IDLE) {
        if (const HRESULT hr = RunOwn(kBegin, result); FAILED(hr))
            return hr;
        m_reading = true;
        ++m_transaction;
    }
    // A failed DECLARE aborts the transaction it runs in; a savepoint keeps the cursors
    // already open (or a transaction the program began itself) alive.
    const bool nested = m_openCursors > 0 || !m_reading;
    if (nested) {
        if (const HRESULT hr = RunOwn("SAVEPOINT quendrix_declare", result); FAILED(hr))
            return hr;
    }
    name = "quendrix_rows_" + std::to_string(++m_cursorNumber);
    const HRESULT declared =
        RunStatement("DECLARE " + name + " SCROLL CURSOR FOR " + query, result);
    if (SUCCEEDED(declared)) {
        if (nested) {
            if (const HRESULT hr = RunOwn("RELEASE SAVEPOINT quendrix_declare", result); FAILED(hr))
                return hr;
        }
        if (m_reading)
            ++m_openCursors;
        transaction = m_transaction;
        return S_OK;
    }
    if (m_lost)
        return declared;
    // The statement's own failure is what the caller hears of, not the clean-up's.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the clean-up overwrites it
    const std::string text = com::LastErrorText();
    Result cleanup;
    HRESULT hr = S_OK;
    if (nested) {
        hr = RunOwn("ROLLBACK TO SAVEPOINT quendrix_declare; RELEASE SAVEPOINT quendrix_declare",
                    cleanup);
    } else {
        hr = FinishReads(End::Rollback);
    }
    if (m_lost)
        return hr;
    if (FAILED(hr))
        diag::Write(kLog, "undoing a failed query failed: " + com::LastErrorText());
    com::SetErrorInfo(declared, text);
    return declared;
}

void Link::CloseCursor(const std::string& name, std::uint64_t transaction) {
    if (!Current(transaction))
        return;
    Settle();
    if (m_reading && PQtransactionStatus(m_conn.get()) == PQTRANS_INERROR) {
        // A failed fetch aborted the read transaction: every cursor in it is gone.
        if (FAILED(FinishReads(End::Rollback)))
            diag::Write(kLog, "ending a failed read failed: " + com::LastErrorText());
        return;
    }
    const std::string close = "CLOSE " + name;
    // Cursors in a transaction the program began itself end with that transaction.
    if (m_reading && --m_openCursors == 0) {
        if (FAILED(FinishReads(End::Commit, close + "; ")))
            diag::Write(kLog, "closing the rows of a query failed: " + com::LastErrorText());
        return;
    }
    Result result;
    if (FAILED(RunOwn(close, result)))
        diag::Write(kLog, "closing the rows of a query failed: " + com::LastErrorText());
}

HRESULT Link::EndReads() {
    // Parked cursors belong to a transaction already ended: a statement closes them too.
    m_closedThrough = m_transaction;
    if (!m_reading)
        return S_OK;
    if (m_openCursors > 0)
        diag::Write(kLog, "rows still open were closed so that the next statement commits");
    return FinishReads(End::Commit);
}

void Link::Park() {
    if (!m_reading || !m_conn || m_lost)
        return;
    if (FAILED(FinishReads(End::Park)))
        diag::Write(kLog, "ending the read transaction failed: " + com::LastErrorText());
}

HRESULT Link::FinishReads(End how, const std::string& first) {
    if (!m_reading && how != End::Lost)
        return S_OK;
    HRESULT hr = S_OK;
    if (how != End::Lost && m_conn && !m_lost) {
        Settle();
        m_answerOwner = nullptr;
        m_answers.clear();
        std::string sql;
        if (PQtransactionStatus(m_conn.get()) == PQTRANS_INERROR) {
            sql = "ROLLBACK";
        } else {
            sql = first + (how == End::Rollback ? "ROLLBACK" : "COMMIT");
        }
        Result result;
        hr = RunOwn(sql, result);
    }
    Ended(how == End::Park);
    return hr;
}

void Link::Ended(bool parked) {
    if (!parked)
        m_closedThrough = m_transaction;
    m_reading = false;
    m_openCursors = 0;
    ++m_transaction;
}

HRESULT Link::BeginWork() {
    if (const HRESULT hr = Usable(); FAILED(hr))
        return hr;
    if (const HRESULT hr = EndReads(); FAILED(hr))
        return hr;
    Result result;
    const HRESULT hr = RunOwn(kBegin, result);
    m_work = SUCCEEDED(hr);
    return hr;
}

HRESULT Link::EndWork(bool commit) {
    m_work = false;
    if (!m_conn || m_lost)
        return Usable();
    // A failure among the statements sent without waiting fails the work: it is rolled back.
    const HRESULT collected = Collect();
    if (m_lost)
        return collected;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the rollback overwrites it
    const std::string collectedText = com::LastErrorText();
    Result result;
    HRESULT hr = RunOwn(commit && SUCCEEDED(collected) ? "COMMIT" : "ROLLBACK", result);
    if (FAILED(collected)) {
        Ended(false);
        if (FAILED(hr))
            diag::Write(kLog, "rolling back after the failure failed: " + com::LastErrorText());
        com::SetErrorInfo(collected, collectedText);
        return collected;
    }
    // The cursors opened inside it ended with it.
    Ended(false);
    // The server answers COMMIT of a transaction a failed statement aborted with ROLLBACK.
    if (SUCCEEDED(hr) && commit && std::string_view(PQcmdStatus(result.get())) == "ROLLBACK")
        hr = Record(XACT_E_COMMITFAILED,
                    "the transaction was rolled back: a statement in it failed");
    return hr;
}

void Link::Close() {
    if (!m_pending.empty())
        diag::Write(kLog,
                    "the connection closed with statements of an unfinished transaction on their "
                    "way; they are not committed");
    m_pending.clear();
    m_pipeline = false;
    m_work = false;
    m_deferredCode = S_OK;
    m_conn.reset();
    m_ownOnTheirWay = 0;
    m_answerOwner = nullptr;
    m_answers.clear();
    FinishReads(End::Lost);
}

}  // namespace ado::postgres
