// The engine against the real test server: statements, the cursor, values written by
// psql, two connections, and the failures a user can meet.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "platform/ado/kit/Cancel.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/PostgresEngine.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Idle.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/Variable.h"

namespace {
using ado_test::Describe;

// Runs the PostgreSQL engine against a live server through its Session and Cursor, below the
// Connection and Recordset objects. Open makes a session, Run and Query send statements through
// it, and Read turns a column into tagged text such as "i4:5", so one comparison covers both type
// and value. Value owns the VARIANT that a read fills. The engine fixture gives each test its own
// schema object and session, while the login and timeout tests open their own connections to
// provoke failures.
class Value {
  public:
    // VariantClear looks at the type tag, so the tag must be set before the first clear.
    Value() { VariantInit(&m_value); }
    ~Value() { VariantClear(&m_value); }
    // Clears first, so a Value used twice does not leak the string from the earlier read.
    VARIANT* Out() {
        VariantClear(&m_value);
        return &m_value;
    }
    const VARIANT& operator*() const { return m_value; }

  private:
    VARIANT m_value;
};

// Returns the session and the code separately, because the login tests check both: a failed open
// must give its code and no session.
std::unique_ptr<ado::Session> Open(const ado::ConnectionInfo& info, HRESULT& hr) {
    std::unique_ptr<ado::Session> session;
    hr = ado::postgres::MakeEngine()->Open(info, session);
    return session;
}

class PostgresEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QUENDRIX_REQUIRE_PG();
        m_schema = std::make_unique<pg_test::TestSchema>();
        HRESULT hr = E_FAIL;
        m_session = Open(pg_test::Info(), hr);
        ASSERT_EQ(hr, S_OK) << com::LastErrorText();
    }

    // The cursor dies on return, so any rows the statement opened are closed before the next call.
    // Use this for statements whose result code is all that matters.
    HRESULT Run(const std::wstring& statement) {
        std::unique_ptr<ado::Cursor> rows;
        return m_session->Execute(statement, rows);
    }
    // Uses EXPECT because the ASSERT macros need a function returning void. After a failure the
    // test goes on, and the caller may be handed a null cursor.
    std::unique_ptr<ado::Cursor> Query(const std::wstring& statement) {
        std::unique_ptr<ado::Cursor> rows;
        const HRESULT hr = m_session->Execute(statement, rows);
        EXPECT_EQ(hr, S_OK) << text::ToUtf8(statement) << ": " << com::LastErrorText();
        EXPECT_NE(rows, nullptr) << text::ToUtf8(statement);
        return rows;
    }
    // A failed read becomes the text "failed", so tests can expect a failure with the same
    // comparison they use for values.
    static std::wstring Read(ado::Cursor& rows, int column) {
        Value value;
        const HRESULT hr = rows.Column(column, value.Out());
        return FAILED(hr) ? L"failed" : Describe(*value);
    }
    void CreateVideo() {
        ASSERT_EQ(Run(L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
                      L"nMinute int, fRating float)"),
                  S_OK)
            << com::LastErrorText();
    }
    // n movies "m1".."mn" with nHour = i.
    void Fill(int n) {
        // The server generates the rows, so 30000 of them cost one statement. Row 75 gets 'm75',
        // 'd75', 75, 15 and 7.5.
        ASSERT_EQ(Run(L"INSERT INTO Video SELECT 'm' || i, 'd' || i, i, i % 60, i / 10.0 FROM "
                      L"generate_series(1, " +
                      std::to_wstring(n) + L") AS i"),
                  S_OK)
            << com::LastErrorText();
    }

    // Members are destroyed in reverse order, so the session goes before the schema object. Keep
    // this order.
    std::unique_ptr<pg_test::TestSchema> m_schema;
    std::unique_ptr<ado::Session> m_session;
};

TEST_F(PostgresEngineTest, RunsTheStoresStatementsInItsDialect) {
    CreateVideo();
    EXPECT_EQ(Run(L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
                  L"nMinute int, fRating float)"),
              DB_E_DUPLICATETABLEID);
    // The statement holds a backslash followed by the letter n, not a line break. A standard
    // literal keeps both characters, and the read below expects them back.
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES "
                  L"('It''s', 'Été – 東京 \\n', 1, 30, 7.5)"),
              S_OK)
        << com::LastErrorText();
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES "
                  L"('It''s', '', 2, 0, 10)"),
              S_OK);
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES "
                  L"('Other', 'x', 3, 5, 0)"),
              S_OK);
    {
        // The inner scope closes this cursor before the DELETE runs.
        auto rows = Query(L"SELECT * FROM Video");
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->ColumnCount(), 5);
        bool onRow = false;
        ASSERT_EQ(rows->Next(onRow), S_OK);
        ASSERT_TRUE(onRow);
        EXPECT_EQ(Read(*rows, 0), L"bstr:It's");
        EXPECT_EQ(Read(*rows, 1), L"bstr:Été – 東京 \\n");
        EXPECT_EQ(Read(*rows, 2), L"i4:1");
        EXPECT_EQ(Read(*rows, 3), L"i4:30");
        EXPECT_EQ(Read(*rows, 4), L"r8:7.5");
        ASSERT_EQ(rows->Next(onRow), S_OK);
        // The second row stored 10 in a float column, and it comes back as r8, not as an integer.
        EXPECT_EQ(Read(*rows, 4), L"r8:10");
    }
    // The delete without FROM removes every movie of that title.
    EXPECT_EQ(Run(L"DELETE Video WHERE sTitle = 'It''s'"), S_OK) << com::LastErrorText();
    auto rows = Query(L"SELECT * FROM Video");
    bool onRow = false;
    ASSERT_EQ(rows->Next(onRow), S_OK);
    ASSERT_TRUE(onRow);
    EXPECT_EQ(Read(*rows, 0), L"bstr:Other");
    ASSERT_EQ(rows->Next(onRow), S_OK);
    EXPECT_FALSE(onRow);
}

// Rows are addressed by position, so every read runs with synchronized scans off. Behind a
// pooler in transaction mode a setting of the session would stay on one server connection
// while the next transaction runs on another; here the session's own setting says "on",
// as such a connection would, and every read, ours or inside the program's transaction,
// still has it off.
TEST_F(PostgresEngineTest, EveryReadHasSynchronizedScansOffWhateverTheSessionSays) {
    ASSERT_EQ(Run(L"SET synchronize_seqscans = on"), S_OK) << com::LastErrorText();
    const auto setting = [&] {
        auto rows = Query(L"SELECT current_setting('synchronize_seqscans')");
        bool onRow = false;
        if (rows == nullptr || FAILED(rows->Next(onRow)) || !onRow)
            return std::wstring(L"no row");
        return Read(*rows, 0);
    };
    EXPECT_EQ(setting(), L"bstr:off");
    ASSERT_EQ(m_session->Begin(), S_OK) << com::LastErrorText();
    EXPECT_EQ(setting(), L"bstr:off");
    ASSERT_EQ(m_session->Commit(), S_OK) << com::LastErrorText();
    EXPECT_EQ(setting(), L"bstr:off");
}

TEST_F(PostgresEngineTest, FailuresHaveDistinctCodesAndTheServersMessage) {
    EXPECT_EQ(Run(L"SELECT * FROM Video"), DB_E_NOTABLE);
    EXPECT_NE(com::LastErrorText().find("42P01"), std::string::npos) << com::LastErrorText();
    EXPECT_EQ(Run(L"SELEKT 1"), DB_E_ERRORSINCOMMAND);
    EXPECT_EQ(Run(L"SELECT nosuchcolumn FROM (SELECT 1) AS t"), DB_E_ERRORSINCOMMAND);
    // The missing FROM is supplied before the server sees the statement, so the failure is the
    // missing table and not a syntax error.
    EXPECT_EQ(Run(L"DELETE Video WHERE sTitle = 'x'"), DB_E_NOTABLE);
    EXPECT_EQ(Run(L""), DB_E_ERRORSINCOMMAND);
    // One statement at a time: a second one is refused, not run unseen.
    CreateVideo();
    // The pair is refused whole: the count of 0 at the end shows that the INSERT before the
    // semicolon did not run either.
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('a'); DROP TABLE Video"),
              DB_E_ERRORSINCOMMAND);
    EXPECT_EQ(Run(L"SELECT 1; DROP TABLE Video"), DB_E_ERRORSINCOMMAND);
    // The length 27 covers the 8 characters of SELECT 1, the null, and the 18 after it. Cut at the
    // null, the text would pass as a harmless query.
    EXPECT_EQ(Run(std::wstring(L"SELECT 1\0; DROP TABLE Video", 27)), DB_E_ERRORSINCOMMAND);
    // COPY would switch the connection into a data transfer that no cursor can serve, so both
    // directions must fail and leave the session ready for the next statement.
    EXPECT_EQ(Run(L"COPY Video FROM STDIN"), DB_E_ERRORSINCOMMAND);
    EXPECT_EQ(Run(L"COPY Video TO STDOUT"), DB_E_ERRORSINCOMMAND);
    // A query that fails while it runs fails when it is opened.
    EXPECT_EQ(Run(L"SELECT 1 / 0"), DB_E_ERRORSINCOMMAND);
    // After all of that the session works and the table is still there.
    auto rows = Query(L"SELECT count(*) FROM Video");
    bool onRow = false;
    ASSERT_EQ(rows->Next(onRow), S_OK);
    // count(*) is a bigint on the server; a value that fits is given as i4.
    EXPECT_EQ(Read(*rows, 0), L"i4:0");
}

TEST_F(PostgresEngineTest, TheCursorStepsBothWaysFromAnywhere) {
    CreateVideo();
    constexpr int kRows = 30000;  // several windows
    Fill(kRows);
    auto rows = Query(L"SELECT * FROM Video");
    bool onRow = false;
    for (int i = 1; i <= kRows; ++i) {
        ASSERT_EQ(rows->Next(onRow), S_OK);
        ASSERT_TRUE(onRow) << i;
        // Values are sampled to keep the loop quick. The steps 997 here and 1009 on the way back
        // are primes, so the samples fall at varying places within a window.
        if (i % 997 == 0 || i == kRows) {
            ASSERT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(i));
        }
    }
    ASSERT_EQ(rows->Next(onRow), S_OK);
    EXPECT_FALSE(onRow);
    ASSERT_EQ(rows->Next(onRow), S_OK);  // stays past the end
    EXPECT_FALSE(onRow);
    // Back from past the end onto the last row, then all the way to the first.
    for (int i = kRows; i >= 1; --i) {
        ASSERT_EQ(rows->Previous(onRow), S_OK);
        ASSERT_TRUE(onRow) << i;
        if (i % 1009 == 0 || i == 1) {
            ASSERT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(i));
        }
    }
    ASSERT_EQ(rows->Previous(onRow), S_OK);
    EXPECT_FALSE(onRow);
    // Before the first row there is no current row, so a column read must fail instead of giving
    // an old value.
    EXPECT_EQ(Read(*rows, 0), L"failed");
    ASSERT_EQ(rows->Previous(onRow), S_OK);
    EXPECT_FALSE(onRow);
    // One step forward from before the first row lands on row 1, however often Previous was called
    // there.
    ASSERT_EQ(rows->Next(onRow), S_OK);
    ASSERT_TRUE(onRow);
    EXPECT_EQ(Read(*rows, 0), L"bstr:m1");
    // Zig-zag across a window edge deep inside.
    for (int i = 2; i <= 20000; ++i)
        ASSERT_EQ(rows->Next(onRow), S_OK);
    // Each round goes back one and forward two, a net gain of one. From row 20000, 50 rounds end
    // on row 20050.
    for (int step = 0; step < 50; ++step) {
        ASSERT_EQ(rows->Previous(onRow), S_OK);
        ASSERT_EQ(rows->Next(onRow), S_OK);
        ASSERT_EQ(rows->Next(onRow), S_OK);
    }
    EXPECT_EQ(Read(*rows, 2), L"i4:20050");
    // The table has columns 0 to 4, so 5 is out of range.
    EXPECT_EQ(Read(*rows, 5), L"failed");
}

TEST_F(PostgresEngineTest, AQueryThatFailsMidwayLeavesTheSessionUsable) {
    CreateVideo();
    Fill(5000);
    // Row 3000 divides by zero: the server finds out only when a later window is fetched.
    auto rows = Query(L"SELECT 1 / (nHour - 3000) FROM Video");
    bool onRow = true;
    HRESULT hr = S_OK;
    int reached = 0;
    // The loop ends on a failure or at the end of the rows; the check of hr below tells which it
    // was.
    while (SUCCEEDED(hr = rows->Next(onRow)) && onRow)
        ++reached;
    EXPECT_EQ(hr, DB_E_ERRORSINCOMMAND) << com::LastErrorText();
    // No row from the failing one on may be delivered, so at most 2999 are counted.
    EXPECT_LT(reached, 3000);
    rows.reset();
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('after')"), S_OK) << com::LastErrorText();
    rows = Query(L"SELECT count(*) FROM Video");
    ASSERT_EQ(rows->Next(onRow), S_OK);
    // The 5000 filled rows and the one added after the failure: the failed query undid nothing and
    // did not block the INSERT.
    EXPECT_EQ(Read(*rows, 0), L"i4:5001");
}

// The wait hook says stop (a close key, a stop signal) while the server works on a
// statement: the server cancels it, the call fails as cancelled, and the session goes on.
TEST_F(PostgresEngineTest, AWaitCutShortCancelsTheStatementAndTheSessionGoesOn) {
    CreateVideo();
    Fill(3);
    bool stopping = false;
    int waits = 0;
    ado::SetWaitHook([&](int fd, short events, std::chrono::milliseconds timeout) {
        ++waits;
        return stopping ? ado::WaitEnd::Stop : ado::WaitForSocket(fd, events, timeout);
    });
    const std::wstring cases[] = {
        L"UPDATE Video SET nHour = nHour WHERE pg_sleep(60) IS NOT NULL",
        L"SELECT sTitle FROM Video WHERE pg_sleep(60) IS NOT NULL",
    };
    for (const std::wstring& statement : cases) {
        SCOPED_TRACE(text::ToUtf8(statement));
        stopping = true;
        std::unique_ptr<ado::Cursor> rows;
        HRESULT hr = m_session->Execute(statement, rows);
        bool onRow = false;
        if (SUCCEEDED(hr) && rows)
            hr = rows->Next(onRow);
        stopping = false;
        // A statement that ran its minute would have succeeded.
        EXPECT_EQ(hr, ADO_E_OPERATIONCANCELLED) << com::LastErrorText();
        rows.reset();
        EXPECT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('after')"), S_OK)
            << com::LastErrorText();
    }
    EXPECT_GT(waits, 0);
    ado::SetWaitHook({});
    auto rows = Query(L"SELECT count(*) FROM Video");
    bool onRow = false;
    ASSERT_EQ(rows->Next(onRow), S_OK);
    EXPECT_EQ(Read(*rows, 0), L"i4:5");
}

// Rows in bulk whose COPY the server holds up (a unique key another transaction has not
// committed yet): a wait cut short, for room on the socket while many rows go or for the
// COPY's end at the commit, cancels the COPY, none of its rows stay, and the session goes
// on.
TEST_F(PostgresEngineTest, RowsInBulkCutShortWhileTheServerHoldsThemUp) {
    CreateVideo();
    ASSERT_EQ(Run(L"CREATE UNIQUE INDEX video_title ON Video (sTitle)"), S_OK)
        << com::LastErrorText();
    HRESULT hr = E_FAIL;
    auto other = Open(pg_test::Info(), hr);
    ASSERT_EQ(hr, S_OK) << com::LastErrorText();

    // Far more than the socket buffers hold, so the feed must wait for room.
    constexpr int kRows = 20000;
    const ado_test::Bstr description = ado_test::MakeBstr(std::wstring(1000, L'd'));
    std::vector<ado_test::Bstr> titles;
    std::vector<VARIANT> values(kRows * 5);
    for (int i = 0; i < kRows; ++i) {
        titles.push_back(ado_test::MakeBstr(L"m" + std::to_wstring(i)));
        VARIANT* cell = &values[static_cast<std::size_t>(i) * 5];
        cell[0].vt = VT_BSTR;
        cell[0].bstrVal = titles.back().get();
        cell[1].vt = VT_BSTR;
        cell[1].bstrVal = description.get();
        cell[2].vt = VT_I4;
        cell[3].vt = VT_I4;
        cell[4].vt = VT_NULL;
    }
    const std::vector<std::wstring> columns = {L"sTitle", L"sDesc", L"nHour", L"nMinute",
                                               L"fRating"};
    for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(atCommit ? "at the commit" : "while the rows go");
        std::unique_ptr<ado::Cursor> none;
        ASSERT_EQ(other->Begin(), S_OK) << com::LastErrorText();
        ASSERT_EQ(other->Execute(L"INSERT INTO Video (sTitle) VALUES ('m0')", none), S_OK)
            << com::LastErrorText();
        // A query waits for the answer of the insert sent before it.
        ASSERT_EQ(other->Execute(L"SELECT 1", none), S_OK) << com::LastErrorText();
        none.reset();
        bool stopping = !atCommit;
        bool cutShort = false;
        ado::SetWaitHook([&](int fd, short events, std::chrono::milliseconds timeout) {
            // While the rows go, only a wait for room is cut short.
            if (!stopping || (!atCommit && (events & POLLOUT) == 0))
                return ado::WaitForSocket(fd, events, timeout);
            cutShort = true;
            return ado::WaitEnd::Stop;
        });
        ASSERT_EQ(m_session->Begin(), S_OK) << com::LastErrorText();
        hr = m_session->AddRows(L"Video", columns, values.data(), atCommit ? 1 : kRows);
        if (atCommit) {
            EXPECT_EQ(hr, S_OK) << com::LastErrorText();
            stopping = true;
            hr = m_session->Commit();
        }
        ado::SetWaitHook({});
        EXPECT_EQ(hr, ADO_E_OPERATIONCANCELLED) << com::LastErrorText();
        EXPECT_TRUE(cutShort);
        if (!atCommit) {
            EXPECT_EQ(m_session->Rollback(), S_OK) << com::LastErrorText();
        }
        ASSERT_EQ(other->Rollback(), S_OK) << com::LastErrorText();
        auto rows = Query(L"SELECT count(*) FROM Video");
        bool onRow = false;
        ASSERT_EQ(rows->Next(onRow), S_OK);
        EXPECT_EQ(Read(*rows, 0), L"i4:0");
    }
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('after')"), S_OK) << com::LastErrorText();
}

// The server ends the connection while a COPY stands open between batches: the next call
// that needs the server fails as a lost connection, nothing hangs, and none of the rows stay.
TEST_F(PostgresEngineTest, RowsInBulkOnAConnectionTheServerEnds) {
    CreateVideo();
    auto self = Query(L"SELECT pg_backend_pid()");
    bool onRow = false;
    ASSERT_EQ(self->Next(onRow), S_OK);
    const std::wstring pid = Read(*self, 0).substr(3);
    self.reset();
    HRESULT hr = E_FAIL;
    auto other = Open(pg_test::Info(), hr);
    ASSERT_EQ(hr, S_OK) << com::LastErrorText();

    const std::vector<std::wstring> columns = {L"sTitle"};
    const ado_test::Bstr title = ado_test::MakeBstr(L"m");
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = title.get();
    ASSERT_EQ(m_session->Begin(), S_OK) << com::LastErrorText();
    ASSERT_EQ(m_session->AddRows(L"Video", columns, &value, 1), S_OK) << com::LastErrorText();
    std::unique_ptr<ado::Cursor> ended;
    ASSERT_EQ(other->Execute(L"SELECT pg_terminate_backend(" + pid + L", 10000)", ended), S_OK)
        << com::LastErrorText();
    ASSERT_EQ(ended->Next(onRow), S_OK);
    ended.reset();
    hr = m_session->AddRows(L"Video", columns, &value, 1);
    if (SUCCEEDED(hr))
        hr = m_session->Commit();
    EXPECT_EQ(hr, DB_E_CANNOTCONNECT) << com::LastErrorText();
    EXPECT_EQ(Run(L"SELECT 1"), DB_E_CANNOTCONNECT);
    ASSERT_EQ(other->Execute(L"SELECT count(*) FROM Video", ended), S_OK);
    ASSERT_EQ(ended->Next(onRow), S_OK);
    EXPECT_EQ(Read(*ended, 0), L"i4:0");
}

// A text the server's text type cannot hold (a NUL) is refused before anything of its
// batch is sent, instead of being cut there; the transaction goes on.
TEST_F(PostgresEngineTest, RowsInBulkRefuseATextHoldingANul) {
    CreateVideo();
    const std::vector<std::wstring> columns = {L"sTitle", L"nHour"};
    const ado_test::Bstr good = ado_test::MakeBstr(L"whole");
    const ado_test::Bstr cut = ado_test::MakeBstr(std::wstring(L"cut\0here", 8));
    VARIANT values[4];
    values[0].vt = VT_BSTR;
    values[0].bstrVal = good.get();
    values[1].vt = VT_I4;
    values[1].lVal = 1;
    values[2].vt = VT_BSTR;
    values[2].bstrVal = cut.get();
    values[3].vt = VT_I4;
    values[3].lVal = 2;
    ASSERT_EQ(m_session->Begin(), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_session->AddRows(L"Video", columns, values, 2), ADO_E_CANTCONVERTVALUE);
    EXPECT_NE(com::LastErrorText().find("NUL"), std::string::npos) << com::LastErrorText();
    ASSERT_EQ(m_session->AddRows(L"Video", columns, values, 1), S_OK) << com::LastErrorText();
    ASSERT_EQ(m_session->Commit(), S_OK) << com::LastErrorText();
    auto rows = Query(L"SELECT sTitle FROM Video");
    bool onRow = false;
    ASSERT_EQ(rows->Next(onRow), S_OK);
    EXPECT_EQ(Read(*rows, 0), L"bstr:whole");
    ASSERT_EQ(rows->Next(onRow), S_OK);
    EXPECT_FALSE(onRow);
}

// A link that dies quietly is noticed within a minute: the session's socket has
// keepalives and a limit on data left unacknowledged.
TEST_F(PostgresEngineTest, TheConnectionWatchesItsLink) {
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || std::to_string(ntohs(peer.sin_port)) != pg_test::Port())
            continue;
        const auto option = [fd](int level, int name) {
            int value = -1;
            socklen_t size = sizeof value;
            return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
        };
        EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        const int noticed = option(IPPROTO_TCP, TCP_KEEPIDLE) +
                            option(IPPROTO_TCP, TCP_KEEPINTVL) * option(IPPROTO_TCP, TCP_KEEPCNT);
        EXPECT_GT(noticed, 0);
        EXPECT_LE(noticed, 60);
        EXPECT_GT(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 0);
        EXPECT_LE(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 60000);
        ++checked;
    }
    EXPECT_EQ(checked, 1);
}

TEST_F(PostgresEngineTest, EmptyResultsAndStatementsThatReturnRows) {
    CreateVideo();
    auto empty = Query(L"SELECT * FROM Video");
    bool onRow = true;
    ASSERT_EQ(empty->Next(onRow), S_OK);
    EXPECT_FALSE(onRow);
    // The columns are known even when there are no rows.
    EXPECT_EQ(empty->ColumnCount(), 5);
    // With no rows, before the first and past the end are both off any row, so stepping back finds
    // nothing.
    ASSERT_EQ(empty->Previous(onRow), S_OK);
    EXPECT_FALSE(onRow);
    empty.reset();

    // An INSERT with RETURNING hands back a cursor like a query does, and it can be stepped
    // backwards too.
    auto returned = Query(
        L"INSERT INTO Video (sTitle, nHour) VALUES ('a', 1), ('b', 2) "
        L"RETURNING sTitle");
    ASSERT_EQ(returned->Next(onRow), S_OK);
    EXPECT_EQ(Read(*returned, 0), L"bstr:a");
    ASSERT_EQ(returned->Next(onRow), S_OK);
    EXPECT_EQ(Read(*returned, 0), L"bstr:b");
    ASSERT_EQ(returned->Next(onRow), S_OK);
    EXPECT_FALSE(onRow);
    ASSERT_EQ(returned->Previous(onRow), S_OK);
    EXPECT_TRUE(onRow);
    returned.reset();

    // Statements a cursor cannot hold still run, and commit.
    auto locked = Query(L"SELECT sTitle FROM Video ORDER BY sTitle FOR UPDATE");
    ASSERT_EQ(locked->Next(onRow), S_OK);
    EXPECT_EQ(Read(*locked, 0), L"bstr:a");
    // This begins like a query but changes data, which PostgreSQL refuses inside a declared
    // cursor. The count is 1 because one row has the title 'a'.
    auto modified = Query(
        L"WITH gone AS (DELETE FROM Video WHERE sTitle = 'a' RETURNING *) "
        L"SELECT count(*) FROM gone");
    ASSERT_EQ(modified->Next(onRow), S_OK);
    EXPECT_EQ(Read(*modified, 0), L"i4:1");
}

TEST_F(PostgresEngineTest, ValuesWrittenByAnotherProgram) {
    // This text uses the server's own type names. The E literal makes \n a real line break, unlike
    // the plain literal in the dialect test above.
    ASSERT_TRUE(m_schema->Psql(
        "CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, nMinute int, "
        "fRating float);\n"
        "INSERT INTO Video VALUES (NULL, NULL, NULL, NULL, NULL);\n"
        "INSERT INTO Video VALUES ('Ünïcode ☃', E'two\\nlines', -2147483648, 2147483647, "
        "-0.25);\n"
        "CREATE TABLE Other (a bigint, b bigint, c smallint, d real, e numeric, f boolean, "
        "g date, h char(3), i numeric);\n"
        "INSERT INTO Other VALUES (42, 9007199254740993, -7, 1.5, 123.456, true, "
        "'2024-02-29', 'ab', 'NaN');\n"));
    auto rows = Query(L"SELECT * FROM Video");
    bool onRow = false;
    ASSERT_EQ(rows->Next(onRow), S_OK);
    // A NULL reads as "null" whatever the type of its column.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Read(*rows, i), L"null") << i;
    ASSERT_EQ(rows->Next(onRow), S_OK);
    EXPECT_EQ(Read(*rows, 0), L"bstr:Ünïcode ☃");
    EXPECT_EQ(Read(*rows, 1), L"bstr:two\nlines");
    EXPECT_EQ(Read(*rows, 2), L"i4:-2147483648");
    EXPECT_EQ(Read(*rows, 3), L"i4:2147483647");
    EXPECT_EQ(Read(*rows, 4), L"r8:-0.25");
    rows.reset();

    rows = Query(L"SELECT * FROM Other");
    ASSERT_EQ(rows->Next(onRow), S_OK);
    // A bigint that fits is an i4 and a larger one becomes a double, which cannot hold
    // 9007199254740993 (2^53 + 1) and rounds it to 9007199254740992. Boolean and date come as the
    // server's text, char(3) keeps its padding, and a numeric NaN stays a NaN.
    const wchar_t* expected[] = {
        L"i4:42",  L"r8:9007199254740992", L"i4:-7",    L"r8:1.5", L"r8:123.456",
        L"bstr:t", L"bstr:2024-02-29",     L"bstr:ab ", L"r8:nan"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Read(*rows, i), expected[i]) << i;
}

TEST_F(PostgresEngineTest, TwoConnectionsSeeEachOthersRows) {
    CreateVideo();
    Fill(3);
    HRESULT hr = E_FAIL;
    auto other = Open(pg_test::Info(), hr);
    ASSERT_EQ(hr, S_OK) << com::LastErrorText();
    // This one stands on a row (its read transaction open) while the other writes.
    auto rows = Query(L"SELECT * FROM Video");
    bool onRow = false;
    ASSERT_EQ(rows->Next(onRow), S_OK);
    std::unique_ptr<ado::Cursor> none;
    // The other session's writes must go through while this one stands on a row: its open read may
    // not block them.
    ASSERT_EQ(other->Execute(L"INSERT INTO Video (sTitle) VALUES ('new')", none), S_OK)
        << com::LastErrorText();
    ASSERT_EQ(other->Execute(L"DELETE Video WHERE sTitle = 'm1'", none), S_OK);
    rows.reset();
    // The next query sees both changes.
    rows = Query(L"SELECT sTitle FROM Video ORDER BY sTitle");
    std::wstring titles;
    while (SUCCEEDED(rows->Next(onRow)) && onRow)
        titles += Read(*rows, 0) + L" ";
    EXPECT_EQ(titles, L"bstr:m2 bstr:m3 bstr:new ");
    // And a statement of this connection is committed at once, open rows or not.
    auto open = Query(L"SELECT * FROM Video");
    ASSERT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('mine')"), S_OK);
    std::unique_ptr<ado::Cursor> counted;
    // Asked through the other connection, which can see the row only if it has been committed.
    ASSERT_EQ(other->Execute(L"SELECT count(*) FROM Video WHERE sTitle = 'mine'", counted), S_OK);
    ASSERT_EQ(counted->Next(onRow), S_OK);
    EXPECT_EQ(Read(*counted, 0), L"i4:1");
    // The rows that commit closed say so.
    EXPECT_EQ(open->Next(onRow), ADO_E_OBJECTCLOSED);
}

TEST_F(PostgresEngineTest, TwoOpenQueriesOnOneConnection) {
    CreateVideo();
    Fill(5);
    auto first = Query(L"SELECT * FROM Video");
    // A failed statement between the two queries must not take the first cursor with it.
    EXPECT_EQ(Run(L"SELECT * FROM NoSuchTable"), DB_E_NOTABLE);
    auto second = Query(L"SELECT * FROM Video ORDER BY nHour DESC");
    bool onRow = false;
    ASSERT_EQ(first->Next(onRow), S_OK);
    ASSERT_EQ(second->Next(onRow), S_OK);
    EXPECT_EQ(Read(*first, 2), L"i4:1");
    EXPECT_EQ(Read(*second, 2), L"i4:5");
    // Closing one cursor must leave the other where it stood: the second goes on from 5 to 4.
    first.reset();
    ASSERT_EQ(second->Next(onRow), S_OK);
    EXPECT_EQ(Read(*second, 2), L"i4:4");
}

// Waits between steps end the read transaction, so the rows are declared again where
// the cursor stands; reading on without waits afterwards, and back, finds every row.
TEST_F(PostgresEngineTest, RowsReadOnAfterWaitsBetweenSteps) {
    CreateVideo();
    constexpr int kRows = 20000;
    Fill(kRows);
    auto rows = Query(L"SELECT * FROM Video");
    bool onRow = false;
    for (int i = 1; i <= kRows; ++i) {
        if (i > 3000 && i <= 12000 && i % 7 != 0)
            com::RunIdleTasks();
        ASSERT_EQ(rows->Next(onRow), S_OK) << com::LastErrorText();
        ASSERT_TRUE(onRow) << i;
        ASSERT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(i));
    }
    ASSERT_EQ(rows->Next(onRow), S_OK);
    EXPECT_FALSE(onRow);
    for (int i = kRows; i >= kRows - 3000; --i) {
        ASSERT_EQ(rows->Previous(onRow), S_OK) << com::LastErrorText();
        ASSERT_TRUE(onRow) << i;
        ASSERT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(i));
    }
}

// A listing read part way and then interrupted (a step back, another query, a wait for
// the user, a change another program commits while another query is read) goes on from
// where it stood, each row in its place; a delete of the row it stands on takes that row
// only, and a change of ours commits and closes the rows.
TEST_F(PostgresEngineTest, AListingStoppedPartWayGoesOnFromWhereItStood) {
    CreateVideo();
    constexpr int kRows = 30000;  // many windows
    constexpr int kStop = 5000;
    Fill(kRows);
    HRESULT hr = E_FAIL;
    auto other = Open(pg_test::Info(), hr);
    ASSERT_EQ(hr, S_OK) << com::LastErrorText();
    const auto anotherQuery = [&] {
        auto count = Query(L"SELECT count(*) FROM Video");
        bool onRow = false;
        ASSERT_EQ(count->Next(onRow), S_OK);
        EXPECT_EQ(Read(*count, 0), L"i4:" + std::to_wstring(kRows));
    };
    struct Case {
        const char* what;
        std::function<void(ado::Cursor&)> stop;
    };
    const Case cases[] = {
        {"a step back",
         [&](ado::Cursor& rows) {
             bool onRow = false;
             ASSERT_EQ(rows.Previous(onRow), S_OK) << com::LastErrorText();
             EXPECT_EQ(Read(rows, 2), L"i4:" + std::to_wstring(kStop - 1));
             ASSERT_EQ(rows.Next(onRow), S_OK) << com::LastErrorText();
         }},
        {"another query", [&](ado::Cursor&) { anotherQuery(); }},
        {"a wait for the user", [&](ado::Cursor&) { com::RunIdleTasks(); }},
        {"another program's change, then another query",
         [&](ado::Cursor&) {
             std::unique_ptr<ado::Cursor> none;
             ASSERT_EQ(other->Execute(L"DELETE Video WHERE nHour <= 10 OR nHour > 20000", none),
                       S_OK)
                 << com::LastErrorText();
             ASSERT_EQ(other->Execute(L"INSERT INTO Video (sTitle, nHour) VALUES ('new', 0)", none),
                       S_OK);
             auto count = Query(L"SELECT count(*) FROM Video");
             bool onRow = false;
             ASSERT_EQ(count->Next(onRow), S_OK);
             // The other query sees the change; the listing goes on with the rows it had.
             EXPECT_EQ(Read(*count, 0), L"i4:" + std::to_wstring(kRows - 10 - 10000 + 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rows = Query(L"SELECT * FROM Video");
        bool onRow = false;
        for (int i = 1; i <= kStop; ++i)
            ASSERT_EQ(rows->Next(onRow), S_OK);
        ASSERT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(kStop));
        c.stop(*rows);
        ASSERT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(kStop));
        for (int i = kStop + 1; i <= kRows; ++i) {
            ASSERT_EQ(rows->Next(onRow), S_OK) << i << ": " << com::LastErrorText();
            ASSERT_TRUE(onRow) << i;
            ASSERT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(i));
        }
        ASSERT_EQ(rows->Next(onRow), S_OK);
        EXPECT_FALSE(onRow);
        ASSERT_EQ(rows->Previous(onRow), S_OK) << com::LastErrorText();
        EXPECT_EQ(Read(*rows, 2), L"i4:" + std::to_wstring(kRows));
    }
    // The row the listing stands on is deleted by its identity, and only that row.
    ASSERT_EQ(Run(L"DELETE Video"), S_OK);
    Fill(kRows);
    {
        auto rows = Query(L"SELECT * FROM Video");
        bool onRow = false;
        for (int i = 1; i <= kStop; ++i)
            ASSERT_EQ(rows->Next(onRow), S_OK);
        ASSERT_EQ(rows->DeleteCurrent(), S_OK) << com::LastErrorText();
    }
    auto left = Query(L"SELECT count(*), count(*) FILTER (WHERE nHour = " + std::to_wstring(kStop) +
                      L") FROM Video");
    bool onRow = false;
    ASSERT_EQ(left->Next(onRow), S_OK);
    EXPECT_EQ(Read(*left, 0), L"i4:" + std::to_wstring(kRows - 1));
    EXPECT_EQ(Read(*left, 1), L"i4:0");
    left.reset();
    // A change of ours while the rows are read is committed at once and closes them.
    auto rows = Query(L"SELECT * FROM Video");
    for (int i = 1; i <= kStop; ++i)
        ASSERT_EQ(rows->Next(onRow), S_OK);
    ASSERT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('mine')"), S_OK) << com::LastErrorText();
    EXPECT_EQ(rows->Next(onRow), ADO_E_OBJECTCLOSED);
    std::unique_ptr<ado::Cursor> counted;
    ASSERT_EQ(other->Execute(L"SELECT count(*) FROM Video WHERE sTitle = 'mine'", counted), S_OK);
    ASSERT_EQ(counted->Next(onRow), S_OK);
    EXPECT_EQ(Read(*counted, 0), L"i4:1");
}

// A wait cut short while a listing comes (a close key in the middle of a long Overview)
// cancels the rest: the step fails as cancelled, and the session goes on at once.
TEST_F(PostgresEngineTest, AWaitCutShortInTheMiddleOfAListingCancelsTheRest) {
    bool stopping = false;
    ado::SetWaitHook([&](int fd, short events, std::chrono::milliseconds timeout) {
        return stopping ? ado::WaitEnd::Stop : ado::WaitForSocket(fd, events, timeout);
    });
    // The 500th row takes a minute.
    auto rows = Query(
        L"SELECT i, pg_sleep(CASE WHEN i = 500 THEN 60 ELSE 0 END) FROM "
        L"generate_series(1, 1000) AS i");
    ASSERT_NE(rows, nullptr);
    bool onRow = false;
    int reached = 0;
    // From here every wait is cut short: the first one cancels the query.
    stopping = true;
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr = rows->Next(onRow)) && onRow)
        ++reached;
    stopping = false;
    EXPECT_EQ(hr, ADO_E_OPERATIONCANCELLED) << com::LastErrorText();
    EXPECT_LT(reached, 500);
    rows.reset();
    ado::SetWaitHook({});
    CreateVideo();
    Fill(3);
    auto count = Query(L"SELECT count(*) FROM Video");
    ASSERT_EQ(count->Next(onRow), S_OK);
    EXPECT_EQ(Read(*count, 0), L"i4:3");
}

// Windows are asked for ahead while rows are read: two queries read in turn take the
// connection from each other's answers on their way, and statements sent without waiting
// (inside a transaction) come between them; every row still comes in its place.
TEST_F(PostgresEngineTest, TwoLongQueriesReadInTurnWithChangesBetween) {
    CreateVideo();
    constexpr int kRows = 12000;  // many windows each
    Fill(kRows);
    ASSERT_EQ(m_session->Begin(), S_OK) << com::LastErrorText();
    auto up = Query(L"SELECT nHour FROM Video ORDER BY nHour");
    auto down = Query(L"SELECT nHour FROM Video ORDER BY nHour DESC");
    bool onRow = false;
    for (int i = 1; i <= kRows; ++i) {
        ASSERT_EQ(up->Next(onRow), S_OK) << com::LastErrorText();
        ASSERT_TRUE(onRow) << i;
        ASSERT_EQ(Read(*up, 0), L"i4:" + std::to_wstring(i));
        // The second query reads on only every third row, so the two meet at every kind
        // of place in each other's windows.
        if (i % 3 == 0) {
            ASSERT_EQ(down->Next(onRow), S_OK) << com::LastErrorText();
            ASSERT_TRUE(onRow) << i;
            ASSERT_EQ(Read(*down, 0), L"i4:" + std::to_wstring(kRows + 1 - i / 3));
        }
        if (i % 1500 == 0) {
            ASSERT_EQ(Run(L"INSERT INTO Video (sTitle, nHour) VALUES ('new', 0)"), S_OK)
                << com::LastErrorText();
        }
    }
    ASSERT_EQ(up->Next(onRow), S_OK);
    EXPECT_FALSE(onRow);
    up.reset();
    down.reset();
    ASSERT_EQ(m_session->Commit(), S_OK) << com::LastErrorText();
    auto count = Query(L"SELECT count(*) FROM Video WHERE sTitle = 'new'");
    ASSERT_EQ(count->Next(onRow), S_OK);
    EXPECT_EQ(Read(*count, 0), L"i4:8");
}

TEST_F(PostgresEngineTest, RefusesToRunWithBackslashEscapesInLiterals) {
    diag::Capture log;
    // The SET itself succeeds; the refusal starts with the next statement.
    EXPECT_EQ(Run(L"SET standard_conforming_strings = off"), S_OK);
    // Under the standard rules this is one literal holding ntext. With backslash escapes the
    // server would end the literal before ntext, so the engine and the server would disagree on
    // what is quoted, and adapting the text could change its meaning.
    EXPECT_EQ(Run(L"SELECT 'a\\'' ntext'"), DB_E_NONSTANDARDSTRINGS);
    // Even the statement that would restore the setting is refused, so such a session cannot be
    // brought back this way.
    EXPECT_EQ(Run(L"SET standard_conforming_strings = on"), DB_E_NONSTANDARDSTRINGS);

    // A server configured that way is refused from the connect on, with a log entry.
    HRESULT hr = E_FAIL;
    std::unique_ptr<ado::Session> session;
    {
        const testing_support::Variable lax("PGOPTIONS", std::string(std::getenv("PGOPTIONS")) +
                                                             " -c standard_conforming_strings=off");
        session = Open(pg_test::Info(), hr);
    }
    // Connecting still succeeds; the refusal comes from Execute.
    ASSERT_EQ(hr, S_OK);
    EXPECT_NE(log.All().find("standard_conforming_strings off"), std::string::npos) << log.All();
    std::unique_ptr<ado::Cursor> rows;
    EXPECT_EQ(session->Execute(L"SELECT 1", rows), DB_E_NONSTANDARDSTRINGS);
}

TEST_F(PostgresEngineTest, AClosedSessionAndItsRowsFailCleanly) {
    CreateVideo();
    Fill(3);
    auto rows = Query(L"SELECT * FROM Video");
    // The session is closed while its cursor is still alive. The cursor must then report a closed
    // object, and releasing it afterwards must do no harm.
    ASSERT_EQ(m_session->Close(), S_OK);
    bool onRow = false;
    EXPECT_EQ(rows->Next(onRow), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(Run(L"SELECT 1"), ADO_E_OBJECTCLOSED);
    rows.reset();
    m_session.reset();
}

// Has no shared session, because these tests are about opening one and each opens its own.
class PostgresLoginTest : public ::testing::Test {
  protected:
    void SetUp() override { QUENDRIX_REQUIRE_PG(); }
};

TEST_F(PostgresLoginTest, AWrongPasswordOrAClosedPortFailsQuicklyWithItsCode) {
    diag::Capture log;
    const auto started = std::chrono::steady_clock::now();
    ado::ConnectionInfo wrong = pg_test::Info();
    wrong.password = L"not-the-password";
    HRESULT hr = S_OK;
    EXPECT_EQ(Open(wrong, hr), nullptr);
    EXPECT_EQ(hr, DB_SEC_E_AUTH_FAILED) << com::LastErrorText();
    // The message goes to the user, so it must not repeat the password that was tried.
    EXPECT_EQ(com::LastErrorText().find("not-the-password"), std::string::npos);

    // An unknown user gets the same code as a wrong password.
    ado::ConnectionInfo nobody = pg_test::Info();
    nobody.userId = L"nobody";
    EXPECT_EQ(Open(nobody, hr), nullptr);
    EXPECT_EQ(hr, DB_SEC_E_AUTH_FAILED) << com::LastErrorText();

    ado::ConnectionInfo noPassword = pg_test::Info();
    noPassword.password.clear();
    {
        // Without this, libpq could take a password from the password file of whoever runs the
        // tests, and the login might succeed.
        const testing_support::Variable noFile("PGPASSFILE", "/nonexistent");
        EXPECT_EQ(Open(noPassword, hr), nullptr);
    }
    EXPECT_EQ(hr, DB_SEC_E_AUTH_FAILED) << com::LastErrorText();

    // The login is good but the database does not exist, which counts as a failure to connect, not
    // a refused login.
    ado::ConnectionInfo missing = pg_test::Info();
    missing.catalog = L"no_such_database";
    EXPECT_EQ(Open(missing, hr), nullptr);
    EXPECT_EQ(hr, DB_E_CANNOTCONNECT) << com::LastErrorText();

    ado::ConnectionInfo closed = pg_test::Info();
    closed.server = L"postgresql://127.0.0.1:1";
    EXPECT_EQ(Open(closed, hr), nullptr);
    EXPECT_EQ(hr, DB_E_CANNOTCONNECT);
    // The message must say which server was tried.
    EXPECT_NE(com::LastErrorText().find("127.0.0.1"), std::string::npos) << com::LastErrorText();

    // 99999 is above the highest port, 65535, so the value itself is at fault and the code differs
    // from that of an unreachable server.
    ado::ConnectionInfo badPort = pg_test::Info();
    badPort.server = L"127.0.0.1:99999";
    EXPECT_EQ(Open(badPort, hr), nullptr);
    EXPECT_EQ(hr, DB_E_BADINITSTRING);

    // One limit for all six attempts together.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_EQ(log.All().find(text::ToUtf8(pg_test::Password())), std::string::npos);
}

TEST_F(PostgresLoginTest, ThePasswordCanComeFromThePasswordFile) {
    // The process id keeps test runs at the same time from sharing a file.
    const std::string file = ::testing::TempDir() + "/pgpass-" + std::to_string(::getpid());
    {
        FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // libpq reads host:port:database:user:password and uses a line only if the first four
        // match the connection, so they must agree with what Info names. It also ignores a file
        // that others can read, hence the mode set before connecting.
        std::fprintf(out, "127.0.0.1:%s:test:%s:%s\n", pg_test::Port().c_str(),
                     text::ToUtf8(pg_test::User()).c_str(),
                     text::ToUtf8(pg_test::Password()).c_str());
        std::fclose(out);
        ::chmod(file.c_str(), 0600);
    }
    ado::ConnectionInfo info = pg_test::Info();
    info.password.clear();
    HRESULT hr = E_FAIL;
    {
        const testing_support::Variable passwords("PGPASSFILE", file);
        auto session = Open(info, hr);
    }
    // Removed before the check, so a failed login does not leave the password on disk.
    std::remove(file.c_str());
    EXPECT_EQ(hr, S_OK) << com::LastErrorText();
}

// A server that takes the connection and never answers: the attempt gives up after the
// connect timeout (libpq's PGCONNECT_TIMEOUT here, 2 s) instead of hanging.
TEST(PostgresConnectTimeout, AServerThatNeverAnswersTimesOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, so the system picks a free one, and getsockname then reads back
    // which.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The kernel completes incoming connections for a listening socket by itself. With no accept
    // and no reply, the client is connected but waits for an answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const testing_support::Variable timeout("PGCONNECT_TIMEOUT", "2");
    const auto started = std::chrono::steady_clock::now();
    HRESULT hr = S_OK;
    // The port is in network byte order in the address, so ntohs is needed before it goes into the
    // text.
    auto session = Open(
        {L"127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)), L"test", L"someone", L"secret"},
        hr);
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(listener);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(hr, DB_E_CANNOTCONNECT);
    EXPECT_NE(com::LastErrorText().find("timed out"), std::string::npos) << com::LastErrorText();
    // The lower bound shows that the attempt really waited and was not refused at once; it leaves
    // 100 ms of slack under the 2 s. The upper bound catches a hang.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(6));
}

}  // namespace
