// The Overview listing with 100,000 and 1,000,000 movies on the PostgreSQL server, through
// the store (theDatabase: Navigate(NAV_OPEN, 0), then GetCurrentMovie and
// Navigate(NAV_MOVE, 1) until false) against plain libpq loops over the same
// "SELECT * FROM Video" in its streaming forms (single-row mode, a cursor fetched in
// batches, and a cursor fetched with windows asked for ahead as the store asks), and the
// engine's own cursor without the component and the store above it. Each
// variant runs in a child process of its own, so its peak memory is the child's peak
// resident set; the variants take turns, five rounds, and the store's ratio to the
// single-row loop is judged on the median of the rounds (exit status 1 when missed).
// Needs the server of tools/with-postgres.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

#include "bench/Spread.h"
#include "platform/ado/Ado.h"
#include "platform/ado/EngineChoice.h"
#include "platform/com/Bstr.h"
#include "platform/com/Idle.h"
#include "platform/framework/InitOrder.h"
#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "tests/support/ChildProcess.h"

namespace {
constexpr char kSchema[] = "quendrix_bench";
// What each variant read, summed up: all of them must agree.
long long theChecksum = 0;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The store connects while the program's static objects are built: its settings and the
// component's classes must be in place before that.
struct BenchSetup {
    BenchSetup() {
        ::setenv("QUENDRIX_SERVER", Env("QUENDRIX_TEST_PG_SERVER").c_str(), 1);
        ::setenv("QUENDRIX_USER", Env("QUENDRIX_TEST_PG_USER").c_str(), 1);
        ::setenv("QUENDRIX_PASSWORD", Env("QUENDRIX_TEST_PG_PASSWORD").c_str(), 1);
        ::setenv("PGOPTIONS", (std::string("-c search_path=") + kSchema).c_str(), 1);
        ado::RegisterClasses();
    }
};
BenchSetup theBenchSetup AFX_INIT_PLATFORM;

PGconn* Connect() {
    const std::string server = Env("QUENDRIX_TEST_PG_SERVER");
    const std::string port = server.substr(server.rfind(':') + 1);
    const std::string user = Env("QUENDRIX_TEST_PG_USER");
    const std::string password = Env("QUENDRIX_TEST_PG_PASSWORD");
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {"127.0.0.1",  port.c_str(),     "test",
                            user.c_str(), password.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "connect: %s", PQerrorMessage(conn));
        std::exit(2);
    }
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

void Exec(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQresultErrorMessage(result));
        std::exit(2);
    }
    PQclear(result);
}

void Load(long rows) {
    PGconn* conn = Connect();
    Exec(conn, std::string("DROP SCHEMA IF EXISTS ") + kSchema + " CASCADE");
    Exec(conn, std::string("CREATE SCHEMA ") + kSchema);
    Exec(conn,
         "CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, nMinute int, "
         "fRating float)");
    Exec(conn,
         "INSERT INTO Video SELECT 'Movie number ' || i, 'A description of movie ' || i || "
         "', long enough to look like one that a person wrote.', i % 4, i % 60, (i % 101) / "
         "10.0 FROM generate_series(1, " +
             std::to_string(rows) + ") AS i");
    Exec(conn, "VACUUM ANALYZE Video");
    PQfinish(conn);
}

// What a reader does with a row: the text as it comes, the numbers converted.
struct Sink {
    long rows = 0;
    long long checksum = 0;
    void Row(const PGresult* result, int row) {
        ++rows;
        checksum += PQgetlength(result, row, 0) + PQgetlength(result, row, 1);
        for (int column : {2, 3}) {
            const char* text = PQgetvalue(result, row, column);
            long value = 0;
            std::from_chars(text, text + std::strlen(text), value);
            checksum += value;
        }
        const char* rating = PQgetvalue(result, row, 4);
        double value = 0;
        std::from_chars(rating, rating + std::strlen(rating), value);
        checksum += std::lround(value * 10);
    }
};

long SingleRow(PGconn* conn) {
    Sink sink;
    if (!PQsendQuery(conn, "SELECT * FROM Video") || !PQsetSingleRowMode(conn))
        std::exit(2);
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) == PGRES_SINGLE_TUPLE)
            sink.Row(result, 0);
        PQclear(result);
    }
    theChecksum = sink.checksum;
    return sink.rows;
}

long CursorBatches(PGconn* conn) {
    Sink sink;
    Exec(conn, "BEGIN");
    Exec(conn, "DECLARE rows NO SCROLL CURSOR FOR SELECT * FROM Video");
    for (;;) {
        PGresult* result = PQexec(conn, "FETCH FORWARD 10000 FROM rows");
        const int count = PQntuples(result);
        for (int row = 0; row < count; ++row)
            sink.Row(result, row);
        PQclear(result);
        if (count < 10000)
            break;
    }
    Exec(conn, "COMMIT");
    theChecksum = sink.checksum;
    return sink.rows;
}

// The same cursor read as the store reads it when no wait comes between steps: windows of
// 1024 rows, two asked for ahead in pipeline mode. What this costs over single-row mode
// is the server's: it keeps the answer of every FETCH whole before sending it.
long CursorAhead(PGconn* conn) {
    constexpr int kWindow = 1024;
    Sink sink;
    Exec(conn, "BEGIN");
    Exec(conn, "DECLARE rows SCROLL CURSOR FOR SELECT * FROM Video");
    if (PQenterPipelineMode(conn) != 1)
        std::exit(2);
    const std::string fetch = "FETCH FORWARD " + std::to_string(kWindow) + " FROM rows";
    int onTheirWay = 0;
    const auto ask = [&] {
        if (PQsendQueryParams(conn, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
            PQpipelineSync(conn) != 1)
            std::exit(2);
        ++onTheirWay;
    };
    ask();
    ask();
    bool end = false;
    while (onTheirWay > 0) {
        PGresult* result = PQgetResult(conn);
        if (result == nullptr) {
            if (PQstatus(conn) == CONNECTION_BAD)
                std::exit(2);
            continue;  // the end of one statement's answers
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            --onTheirWay;
        } else if (status == PGRES_TUPLES_OK) {
            const int count = PQntuples(result);
            for (int row = 0; row < count; ++row)
                sink.Row(result, row);
            end = end || count < kWindow;
            if (!end)
                ask();
        } else {
            std::fprintf(stderr, "fetch: %s", PQresultErrorMessage(result));
            std::exit(2);
        }
        PQclear(result);
    }
    if (PQexitPipelineMode(conn) != 1)
        std::exit(2);
    Exec(conn, "COMMIT");
    theChecksum = sink.checksum;
    return sink.rows;
}

// `waiting`: as if the program waited for the user after every step (the View Movies
// page's Next pressed again and again), so the read transaction ends each time and the
// rows are declared again whenever a step leaves the rows already read.
long Store(bool waiting) {
    long rows = 0;
    long long checksum = 0;
    if (theDatabase.Navigate(NAV_OPEN, 0)) {
        do {
            if (waiting)
                com::RunIdleTasks();
            CMovieRecord rec;
            theDatabase.GetCurrentMovie(rec);
            ++rows;
            checksum += rec.m_strTitle.GetLength() + rec.m_strDesc.GetLength() + rec.m_nHour +
                        rec.m_nMinute + std::lround(rec.m_fRating * 10);
        } while (theDatabase.Navigate(NAV_MOVE, 1));
    }
    theChecksum = checksum;
    return rows;
}

// The same rows through the engine's own cursor, below the component and the store: what
// the engine's reading costs by itself, each value taken as the VARIANT the store gets.
std::unique_ptr<ado::Session> OpenSession() {
    std::unique_ptr<ado::Engine> engine;
    std::unique_ptr<ado::Session> session;
    const std::wstring server = text::FromUtf8(Env("QUENDRIX_TEST_PG_SERVER"));
    const ado::ConnectionInfo info{server, L"test", text::FromUtf8(Env("QUENDRIX_TEST_PG_USER")),
                                   text::FromUtf8(Env("QUENDRIX_TEST_PG_PASSWORD"))};
    if (FAILED(ado::ChooseEngine(server, engine)) || FAILED(engine->Open(info, session)))
        std::exit(2);
    return session;
}

long EngineRows(ado::Session& session) {
    std::unique_ptr<ado::Cursor> rows;
    if (FAILED(session.Execute(L"SELECT * FROM Video", rows)) || !rows)
        std::exit(2);
    long count = 0;
    long long checksum = 0;
    bool onRow = false;
    VARIANT value;
    VariantInit(&value);
    while (SUCCEEDED(rows->Next(onRow)) && onRow) {
        ++count;
        for (int column = 0; column < 5; ++column) {
            if (FAILED(rows->Column(column, &value)))
                std::exit(2);
            if (value.vt == VT_BSTR)
                checksum += SysStringLen(value.bstrVal);
            else if (value.vt == VT_I4)
                checksum += value.lVal;
            else if (value.vt == VT_R8)
                checksum += std::lround(value.dblVal * 10);
            VariantClear(&value);
        }
    }
    theChecksum = checksum;
    return count;
}

// Both sides are timed from a connection already made to the rows all read: the store
// connects while the program starts, so a libpq loop connects before its clock starts.
int Child(const std::string& variant) {
    PGconn* conn = variant.starts_with("libpq") ? Connect() : nullptr;
    std::unique_ptr<ado::Session> session = variant == "engine" ? OpenSession() : nullptr;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    long rows = 0;
    if (variant == "store")
        rows = Store(false);
    else if (variant == "store-waiting")
        rows = Store(true);
    else if (variant == "engine")
        rows = EngineRows(*session);
    else if (variant == "libpq-single-row")
        rows = SingleRow(conn);
    else if (variant == "libpq-cursor")
        rows = CursorBatches(conn);
    else if (variant == "libpq-cursor-ahead")
        rows = CursorAhead(conn);
    else
        return 2;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const auto cpu = [](const rusage& usage) {
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    if (conn != nullptr)
        PQfinish(conn);
    std::printf("%ld %.6f %.6f %ld %lld\n", rows, seconds, cpu(after) - cpu(before),
                after.ru_nvcsw - before.ru_nvcsw, theChecksum);
    return 0;
}

struct Measure {
    long rows = 0;
    double seconds = 0;
    // This side's processor time and how often it blocked (mostly: waited for the server).
    double cpuSeconds = 0;
    long waits = 0;
    double peakMiB = 0;
    long long checksum = 0;
};

Measure RunChild(const char* self, const std::string& variant) {
    testing_support::ChildOptions options;
    options.inheritErrors = true;
    const testing_support::ChildResult result =
        testing_support::RunChild({self, "--child", variant}, options);
    Measure measure;
    if (!result.Succeeded() ||
        std::sscanf(result.output.c_str(), "%ld %lf %lf %ld %lld", &measure.rows, &measure.seconds,
                    &measure.cpuSeconds, &measure.waits, &measure.checksum) != 5) {
        std::fprintf(stderr, "variant %s failed\n", variant.c_str());
        std::exit(1);
    }
    measure.peakMiB = result.peakKiB / 1024.0;
    return measure;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--child")
        return Child(argv[2]);
    if (Env("QUENDRIX_TEST_PG_SERVER").empty()) {
        std::fprintf(stderr, "run under tools/with-postgres\n");
        return 2;
    }
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {100000, 1000000};
    const std::vector<std::string> variants = {
        "store",         "libpq-single-row",   "libpq-cursor",
        "store-waiting", "libpq-cursor-ahead", "engine"};
    // Every variant once per round, in turns, so each store run has a single-row run
    // beside it; a ratio is taken within a round.
    constexpr int kRounds = 5;
    bool missed = false;
    for (long size : sizes) {
        Load(size);
        std::vector<std::vector<Measure>> runs(variants.size());
        long long expected = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t v = 0; v < variants.size(); ++v) {
                const Measure m = RunChild("/proc/self/exe", variants[v]);
                if (m.rows != size) {
                    std::fprintf(stderr, "%s listed %ld of %ld rows\n", variants[v].c_str(), m.rows,
                                 size);
                    return 1;
                }
                if (round == 0 && v == 0)
                    expected = m.checksum;
                if (m.checksum != expected) {
                    std::fprintf(stderr, "%s read other values than store\n", variants[v].c_str());
                    return 1;
                }
                runs[v].push_back(m);
            }
        }
        std::printf(
            "%ld movies (%d rounds in turns; medians of time, this side's processor "
            "time, times it blocked, peak resident memory)\n",
            size, kRounds);
        for (std::size_t v = 0; v < variants.size(); ++v) {
            std::vector<double> seconds, cpu, waits, peak;
            for (const Measure& m : runs[v]) {
                seconds.push_back(m.seconds);
                cpu.push_back(m.cpuSeconds);
                waits.push_back(static_cast<double>(m.waits));
                peak.push_back(m.peakMiB);
            }
            std::printf("  %-18s %8.3f s  cpu %6.3f s  blocked %7.0f  %8.1f MiB\n",
                        variants[v].c_str(), bench::Median(seconds), bench::Median(cpu),
                        bench::Median(waits), bench::Median(peak));
        }
        const auto line = [&](const char* what, std::size_t a, std::size_t b, double goal) {
            std::vector<double> r;
            for (int round = 0; round < kRounds; ++round)
                r.push_back(runs[a][round].seconds / runs[b][round].seconds);
            const bench::Spread spread = bench::SpreadOf(r);
            std::printf("  %-38s min/median/max %5.2f %5.2f %5.2f", what, spread.min, spread.median,
                        spread.max);
            if (goal > 0) {
                const bool met = spread.median <= goal;
                missed = missed || !met;
                std::printf("  goal <= %.1f %s", goal, met ? "met" : "MISSED");
            }
            std::printf("\n");
        };
        line("store / libpq-single-row", 0, 1, 1.2);
        line("store-waiting / store", 3, 0, 0);
        line("libpq-cursor-ahead / libpq-single-row", 4, 1, 0);
        line("engine / libpq-single-row", 5, 1, 0);
    }
    PGconn* conn = Connect();
    Exec(conn, std::string("DROP SCHEMA IF EXISTS ") + kSchema + " CASCADE");
    PQfinish(conn);
    std::printf("verdict: %s\n", missed ? "a goal was MISSED" : "every goal met");
    return missed ? 1 : 0;
}
