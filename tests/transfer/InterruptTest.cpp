// An import stopped in the middle (SIGKILL, or Ctrl+C's SIGINT) leaves the catalogue as it
// was, on SQLite and on the PostgreSQL server: the rows are added inside one transaction
// of the catalogue's connection, which never committed.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "platform/text/Utf8.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"
#include "tests/transfer/TransferRun.h"

namespace {
using transfer_test::Program;

constexpr char kImportName[] = "quendrix-interrupted-import";

// Enough rows that the import is still running well after its first rows went in;
// written once for every test of the binary.
const std::filesystem::path& LargeFile() {
    static testing_support::TempDir dir;
    static const std::filesystem::path file = [] {
        const std::filesystem::path path = dir.Path() / "large.csv";
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fputs("title,description,hours,minutes,rating\n", out);
        for (int i = 0; i < 300000; ++i) {
            std::fprintf(out,
                         "\"Movie number %d\",\"A description long enough to fill pages, row "
                         "%d\",%d,%d,%d\n",
                         i, i, i % 13, i % 60, i % 11);
        }
        std::fclose(out);
        return path;
    }();
    return file;
}

bool Running(pid_t pid) {
    return ::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

// Waits (giving up after a long time, not timing anything) until `ready` holds while the
// import still runs.
template <typename Ready>
bool WaitWhileRunning(pid_t pid, Ready ready) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (!Running(pid))
            return false;
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits (giving up after a long time, not timing anything) until `ready` holds.
template <typename Ready>
bool Eventually(Ready ready) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Stop {
    const char* name;
    int signal;
    bool postgres;
};

class InterruptTest : public ::testing::TestWithParam<Stop> {};

TEST_P(InterruptTest, AnImportStoppedMidwayLeavesTheCatalogueUnchanged) {
    const Stop stop = GetParam();
    testing_support::TempDir dir;
    std::unique_ptr<pg_test::TestSchema> schema;
    Program quendrix(dir.Path());
    if (stop.postgres) {
        QUENDRIX_REQUIRE_PG();
        schema = std::make_unique<pg_test::TestSchema>();
        quendrix = Program(dir.Path(), text::ToUtf8(pg_test::Server()));
        transfer_test::SignIn(quendrix);
        // Other tests write to the same server at the same time: the import's own backend
        // is told apart by its application name.
        quendrix.Set("PGAPPNAME", kImportName);
    }
    transfer_test::WriteFile(dir.Path() / "two.csv",
                             "title,description,hours,minutes,rating\nKept,,1,2,3\nAlso,,4,5,6\n");
    ASSERT_EQ(quendrix({"import", (dir.Path() / "two.csv").string()}).status, 0);
    const std::string before = quendrix({"export"}).out;
    const pid_t pid = quendrix.Start({"import", LargeFile().string()});
    ASSERT_GT(pid, 0);
    bool midway = false;
    if (stop.postgres) {
        // The import's backend holds a transaction id once its first row is written.
        const std::string conninfo = "host=127.0.0.1 port=" + pg_test::Port() +
                                     " dbname=test user=" + text::ToUtf8(pg_test::User()) +
                                     " password=" + text::ToUtf8(pg_test::Password());
        PGconn* conn = PQconnectdb(conninfo.c_str());
        ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        const std::string query =
            "SELECT count(*) FROM pg_stat_activity WHERE backend_xid IS NOT NULL AND "
            "application_name = '" +
            std::string(kImportName) + "'";
        midway = WaitWhileRunning(pid, [conn, &query] {
            PGresult* result = PQexec(conn, query.c_str());
            const bool writing = PQresultStatus(result) == PGRES_TUPLES_OK &&
                                 std::string(PQgetvalue(result, 0, 0)) != "0";
            PQclear(result);
            return writing;
        });
        PQfinish(conn);
    } else {
        // The transaction's pages spill into the write-ahead log once the cache is full:
        // from then on uncommitted rows are on disk.
        const std::filesystem::path wal = quendrix.CatalogueFile().string() + "-wal";
        midway = WaitWhileRunning(pid, [&wal] {
            std::error_code ignored;
            const auto size = std::filesystem::file_size(wal, ignored);
            return !ignored && size > 0;
        });
    }
    ASSERT_EQ(::kill(pid, stop.signal), 0);
    const transfer_test::Run run = quendrix.Finish(pid);
    ASSERT_TRUE(midway) << "the import ended before it could be stopped: " << run.err;
    EXPECT_EQ(run.status, 128 + stop.signal) << run.err;
    // Standard error is a file here: no progress line.
    EXPECT_EQ(run.err.find("rows/s"), std::string::npos) << run.err;
    if (stop.signal == SIGINT) {
        EXPECT_NE(run.err.find("interrupted; nothing was imported"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(quendrix({"export"}).out == before) << "the catalogue changed";
    if (!stop.postgres) {
        EXPECT_EQ(movie_file::MovieFile(quendrix.CatalogueFile()).IntegrityCheck(), "ok");
    }
    // And it takes the next import.
    const transfer_test::Run again = quendrix({"import", (dir.Path() / "two.csv").string()});
    EXPECT_EQ(again.status, 0) << again.err;
}

INSTANTIATE_TEST_SUITE_P(Stops, InterruptTest,
                         ::testing::Values(Stop{"SqliteKill", SIGKILL, false},
                                           Stop{"SqliteInterrupt", SIGINT, false},
                                           Stop{"PostgresKill", SIGKILL, true},
                                           Stop{"PostgresInterrupt", SIGINT, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A connection of the test's own to the shared server, in the test's schema.
class Session {
  public:
    Session() {
        const std::string conninfo = "host=127.0.0.1 port=" + pg_test::Port() +
                                     " dbname=test user=" + text::ToUtf8(pg_test::User()) +
                                     " password=" + text::ToUtf8(pg_test::Password());
        m_conn = PQconnectdb(conninfo.c_str());
    }
    ~Session() { PQfinish(m_conn); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    // The first value of the answer, or the error.
    std::string Query(const std::string& sql) const {
        PGresult* result = PQexec(m_conn, sql.c_str());
        std::string value;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            value = PQgetvalue(result, 0, 0);
        else if (PQresultStatus(result) != PGRES_COMMAND_OK)
            value = "error: " + std::string(PQresultErrorMessage(result));
        PQclear(result);
        return value;
    }

  private:
    PGconn* m_conn = nullptr;
};

struct Wait {
    const char* name;
    const char* command;  // import, export or copy
    int signal;
};

class WaitInterruptTest : public ::testing::TestWithParam<Wait> {};

// Another session holds the movie table locked: the command waits on the server until the
// stop, which cancels the statement there (the server has nothing of the command left
// waiting, though the lock is still held), and ends by the signal with the catalogue as
// it was.
TEST_P(WaitInterruptTest, AStopCancelsAStatementThatWaitsOnALock) {
    QUENDRIX_REQUIRE_PG();
    const Wait wait = GetParam();
    const std::string appName = std::string("quendrix-waiting-") + wait.name;
    testing_support::TempDir dir;
    pg_test::TestSchema schema;
    Program onServer(dir.Path(), text::ToUtf8(pg_test::Server()));
    transfer_test::SignIn(onServer);
    onServer.Set("PGAPPNAME", appName);
    transfer_test::WriteFile(dir.Path() / "two.csv",
                             "title,description,hours,minutes,rating\nKept,,1,2,3\nAlso,,4,5,6\n");
    ASSERT_EQ(onServer({"import", (dir.Path() / "two.csv").string()}).status, 0);
    const std::string before = onServer({"export"}).out;
    // The copy's source is a local catalogue; its target the server.
    Program local(dir.Path() / "local");
    ASSERT_EQ(local({"import", (dir.Path() / "two.csv").string()}).status, 0);

    Session holder;
    ASSERT_TRUE(holder.Ok());
    ASSERT_EQ(holder.Query("SET search_path = " + schema.Name()), "");
    ASSERT_EQ(holder.Query("BEGIN; LOCK TABLE Video IN ACCESS EXCLUSIVE MODE"), "");

    const std::string command = wait.command;
    pid_t pid = -1;
    if (command == "import") {
        pid = onServer.Start({"import", (dir.Path() / "two.csv").string()});
    } else if (command == "export") {
        pid = onServer.Start({"export", (dir.Path() / "out.csv").string()});
    } else {
        transfer_test::SignIn(local);
        local.Set("PGAPPNAME", appName);
        pid = local.Start({"copy", "--append", "--to=" + text::ToUtf8(pg_test::Server())});
    }
    ASSERT_GT(pid, 0);
    Session watcher;
    ASSERT_TRUE(watcher.Ok());
    const std::string waiting =
        "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
        "application_name = '" +
        appName + "'";
    const bool blocked = WaitWhileRunning(pid, [&] { return watcher.Query(waiting) == "1"; });
    ASSERT_EQ(::kill(pid, wait.signal), 0);
    // Cancelled while the lock is still held (a backend waiting on a lock would not notice
    // its client going); the lock goes only then, so a deaf command fails instead of hanging.
    const bool cancelled = Eventually([&] { return watcher.Query(waiting) == "0"; });
    ASSERT_EQ(holder.Query("COMMIT"), "");
    const transfer_test::Run run = (command == "copy" ? local : onServer).Finish(pid);
    ASSERT_TRUE(blocked) << "the command never waited on the lock: " << run.err;
    EXPECT_TRUE(cancelled) << "the statement still waited after the stop";
    EXPECT_EQ(run.status, 128 + wait.signal) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.csv"));
    EXPECT_TRUE(onServer({"export"}).out == before) << "the catalogue changed";
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitInterruptTest,
                         ::testing::Values(Wait{"ImportInterrupt", "import", SIGINT},
                                           Wait{"ImportTerminate", "import", SIGTERM},
                                           Wait{"ExportInterrupt", "export", SIGINT},
                                           Wait{"CopyTerminate", "copy", SIGTERM}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
