#include "platform/ado/postgres/Waiting.h"

#include <poll.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/ado/kit/Cancel.h"
#include "platform/ado/postgres/Errors.h"
#include "platform/diagnostics/Log.h"

namespace ado::postgres {
namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr std::string_view kLog = "ado.postgres";

// How long the cancel request may take, and then the answer to the cancelled statement:
// a live server needs milliseconds for either; a frozen link never answers.
constexpr milliseconds kCancelSending{2000};
constexpr milliseconds kAnswerAfterCancel{3000};
// How much of a COPY's rows goes to libpq at a time.
constexpr std::size_t kCopyPiece = std::size_t{64} * 1024;

// libpq's PQcancel blocks until the server closes the request's connection, which a
// frozen link never does: it runs on a thread of its own, waited for only so long. The
// thread owns everything it touches.
void SendCancel(PGconn* conn) {
    PGcancel* cancel = PQgetCancel(conn);
    if (cancel == nullptr) {
        diag::Write(kLog, "no cancel request could be made for the statement");
        return;
    }
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> told = outcome->get_future();
    std::thread([cancel, outcome] {
        char error[256] = "";
        const int sent = PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
        outcome->set_value(sent == 1 ? std::string() : OneLine(error));
    }).detach();
    if (told.wait_for(kCancelSending) != std::future_status::ready) {
        diag::Write(kLog, "the cancel request got no answer from the server");
        return;
    }
    if (const std::string error = told.get(); !error.empty())
        diag::Write(kLog, "the cancel request failed: " + error);
}

// One wait on the socket for `events`; false when the server left a cancelled statement
// unanswered too long.
bool WaitOnce(PGconn* conn, int socket, short events, Patience& patience, WaitEnd& end) {
    if (!patience.cancelled) {
        end = WaitForServer(socket, events, milliseconds{-1});
    } else {
        const auto left = std::chrono::duration_cast<milliseconds>(patience.giveUp - Clock::now());
        end = left.count() > 0 ? WaitForSocket(socket, events, left) : WaitEnd::TimedOut;
        if (end == WaitEnd::TimedOut)
            return false;
    }
    if (end == WaitEnd::Stop) {
        diag::Write(kLog, "a wait for the server was cut short; its statement is cancelled");
        SendCancel(conn);
        patience.cancelled = true;
        patience.giveUp = Clock::now() + kAnswerAfterCancel;
    }
    return true;
}

Awaited AwaitAnswer(PGconn* conn, Patience& patience) {
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0 || (flushed == 0 && PQisBusy(conn) == 0))
            return Awaited::Ready;
        const int socket = PQsocket(conn);
        if (socket < 0)
            return Awaited::Ready;
        const auto events = static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0));
        WaitEnd end = WaitEnd::Ready;
        if (!WaitOnce(conn, socket, events, patience, end))
            return Awaited::Unanswered;
        if (end == WaitEnd::Ready && PQconsumeInput(conn) != 1)
            return Awaited::Ready;  // broken: PQgetResult says how
    }
}

// The answers to what was sent, waiting through AwaitAnswer: the last result, or null.
Result Answers(PGconn* conn, Patience& patience, bool& unanswered) {
    Result last;
    for (;;) {
        if (AwaitAnswer(conn, patience) == Awaited::Unanswered) {
            unanswered = true;
            return {};
        }
        PGresult* next = PQgetResult(conn);
        if (next == nullptr)
            return last;
        last.reset(next);
        const ExecStatusType status = PQresultStatus(next);
        // A COPY holds the connection until it is ended; the caller does that.
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            return last;
    }
}

// True when the server has sent something not read yet.
bool Said(int socket) {
    pollfd ready{socket, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1 && ready.revents != 0;
}

// Sends all that libpq holds, waiting for room on the socket; false when the connection
// broke, or the server left a cancelled statement unanswered (then `unanswered`). `heard`
// tells that the server said something meanwhile.
bool Flush(PGconn* conn, Patience& patience, bool& unanswered, bool& heard) {
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed == 0)
            return true;
        const int socket = PQsocket(conn);
        if (flushed < 0 || socket < 0)
            return false;
        WaitEnd end = WaitEnd::Ready;
        if (!WaitOnce(conn, socket, POLLIN | POLLOUT, patience, end)) {
            unanswered = true;
            return false;
        }
        // What the server says is read at once, so it is never held up writing it.
        if (end == WaitEnd::Ready && Said(socket)) {
            heard = true;
            if (PQconsumeInput(conn) != 1)
                return false;
        }
    }
}

}  // namespace

Awaited AwaitAnswer(PGconn* conn) {
    Patience patience;
    return AwaitAnswer(conn, patience);
}

Result Exec(PGconn* conn, const std::string& sql, bool single, bool& unanswered) {
    unanswered = false;
    const int sent =
        single ? PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
               : PQsendQuery(conn, sql.c_str());
    if (sent != 1)
        return {};
    Patience patience;
    return Answers(conn, patience, unanswered);
}

Result ExecWith(PGconn* conn, const std::string& sql, const std::vector<const char*>& values,
                bool& unanswered) {
    unanswered = false;
    if (PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0) != 1)
        return {};
    Patience patience;
    return Answers(conn, patience, unanswered);
}

CopyFeed::CopyFeed(PGconn* conn)
    : m_conn(conn),
      m_wasNonblocking(PQisnonblocking(conn) == 1),
      m_broken(!m_wasNonblocking && PQsetnonblocking(conn, 1) != 0) {}

CopyFeed::~CopyFeed() {
    // Nothing is left unsent by then, or the connection is given up: this never blocks.
    if (!m_wasNonblocking)
        PQsetnonblocking(m_conn, 0);
}

bool CopyFeed::Put(std::string_view rows) {
    // In pieces, so that libpq's buffer stays small however many rows come.
    while (!rows.empty() && !m_broken && !m_patience.cancelled) {
        const std::string_view piece = rows.substr(0, kCopyPiece);
        m_broken = PQputCopyData(m_conn, piece.data(), static_cast<int>(piece.size())) != 1 ||
                   !Flush(m_conn, m_patience, m_unanswered, m_heard);
        rows.remove_prefix(piece.size());
    }
    return !m_broken && !m_patience.cancelled;
}

bool CopyFeed::Heard() {
    if (!m_heard) {
        const int socket = PQsocket(m_conn);
        m_heard = socket >= 0 && Said(socket);
    }
    return m_heard;
}

Result CopyFeed::End(bool keep, bool& unanswered) {
    unanswered = m_unanswered;
    if (m_broken)
        return {};
    // Ended as failed when cut short, so that none of its rows stay even when the cancel
    // came too late to stop the server.
    const char* failure = nullptr;
    if (m_patience.cancelled)
        failure = "cancelled by the user";
    else if (!keep)
        failure = "the rows are not wanted";
    if (PQputCopyEnd(m_conn, failure) != 1)
        return {};
    return Answers(m_conn, m_patience, unanswered);
}

}  // namespace ado::postgres
