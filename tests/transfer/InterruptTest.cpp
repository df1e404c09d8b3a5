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
        quendrix.Set("QUENDRIX_USER", text::ToUtf8(pg_test::User()));
        quendrix.Set("QUENDRIX_PASSWORD", text::ToUtf8(pg_test::Password()));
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

}  // namespace
