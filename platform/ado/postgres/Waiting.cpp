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
}  // namespace

Awaited AwaitAnswer(PGconn* conn) {
    bool cancelled = false;
    Clock::time_point giveUp;
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0 || (flushed == 0 && PQisBusy(conn) == 0))
            return Awaited::Ready;
        const int socket = PQsocket(conn);
        if (socket < 0)
            return Awaited::Ready;
        const auto events = static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0));
        WaitEnd end = WaitEnd::Ready;
        if (!cancelled) {
            end = WaitForServer(socket, events, milliseconds{-1});
        } else {
            const auto left = std::chrono::duration_cast<milliseconds>(giveUp - Clock::now());
            end = left.count() > 0 ? WaitForSocket(socket, events, left) : WaitEnd::TimedOut;
            if (end == WaitEnd::TimedOut)
                return Awaited::Unanswered;
        }
        if (end == WaitEnd::Stop) {
            diag::Write(kLog, "a wait for the server was cut short; its statement is cancelled");
            SendCancel(conn);
            cancelled = true;
            giveUp = Clock::now() + kAnswerAfterCancel;
            continue;
        }
        if (end == WaitEnd::Ready && PQconsumeInput(conn) != 1)
            return Awaited::Ready;  // broken: PQgetResult says how
    }
}

namespace {

// The answers to what was just sent, waiting through AwaitAnswer: the last result, or null.
Result Answers(PGconn* conn, bool& unanswered) {
    Result last;
    for (;;) {
        if (AwaitAnswer(conn) == Awaited::Unanswered) {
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

}  // namespace

Result Exec(PGconn* conn, const std::string& sql, bool single, bool& unanswered) {
    unanswered = false;
    const int sent =
        single ? PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
               : PQsendQuery(conn, sql.c_str());
    if (sent != 1)
        return {};
    return Answers(conn, unanswered);
}

Result ExecWith(PGconn* conn, const std::string& sql, const std::vector<const char*>& values,
                bool& unanswered) {
    unanswered = false;
    if (PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0) != 1)
        return {};
    return Answers(conn, unanswered);
}

}  // namespace ado::postgres
