// quendrix import and export against the engines' own bulk tools, each run as a process
// of its own so its wall time and peak memory are its own: a 100,000-row Quendrix CSV
// imported by `quendrix import` and by sqlite3's `.import` (psql's `\copy ... FROM` on
// PostgreSQL), and 1,000,000 rows exported by `quendrix export` and by `sqlite3 -csv`
// (`\copy ... TO`). Peak memory is also shown for a tenth of the rows: flat memory means
// the two are about the same; on SQLite the import (which merges) also runs once at ten
// times the rows, for what each movie costs it. The two sides take turns, five pairs
// (each import into a fresh catalogue), and each comparison prints min/median/max of the
// pairs' time ratios and a verdict on the median against its goal; a missed goal makes
// the exit status 1.
// PostgreSQL runs when tools/with-postgres set QUENDRIX_TEST_PG_SERVER.
//
// Usage: transfer_bench [import rows] [export rows]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/Spread.h"
#include "tests/support/ChildProcess.h"

namespace {
namespace fs = std::filesystem;
using bench::Median;

// Both engines and both directions share this one table shape; it is also the statement that
// readies the comparison tool's target before an import.
const char kCreate[] =
    "CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, nMinute int, fRating "
    "float)";

// peakKb counts KiB, so the reports divide it by 1024. A status of -1 means that no run has filled
// the record.
struct Measure {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs `args` with `env` added to this process's environment, output to `out`.
Measure RunChild(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::string& out = "/dev/null") {
    // Callers need not test the result: a child that cannot start or exits non-zero ends the whole
    // benchmark here, so a returned Measure has status 0.
    testing_support::ChildOptions options;
    for (const auto& [name, value] : env)
        options.env.push_back(name + "=" + value);
    options.inputFile = "/dev/null";
    options.outputFile = out;
    options.inheritErrors = true;
    // The clock starts after the options are built and stops when the child is done. Whatever a
    // caller does while building the arguments, such as making folders or schemas, falls outside
    // the time.
    const auto start = std::chrono::steady_clock::now();
    const testing_support::ChildResult result = testing_support::RunChild(args, options);
    Measure measure;
    measure.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.status < 0) {
        std::fprintf(stderr, "cannot run %s\n", args[0].c_str());
        std::exit(1);
    }
    measure.peakKb = result.peakKiB;
    measure.status = result.ExitCode();
    if (measure.status != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", args[0].c_str(), measure.status);
        std::exit(1);
    }
    return measure;
}

// Each title is distinct and holds a comma and doubled quotes, so neither importer can split lines
// on commas alone. Row 15 reads "Movie 15, the ""15""","Description of movie 15",2,15,7.5, from 15
// % 13, 15 % 60 and 15 / 2.0. Zero rows leaves just the header.
void WriteCsv(const fs::path& file, long rows) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    std::fputs("title,description,hours,minutes,rating\r\n", out);
    for (long i = 0; i < rows; ++i) {
        std::fprintf(out,
                     "\"Movie %ld, the \"\"%ld\"\"\",\"Description of movie %ld\",%ld,%ld,%g\r\n",
                     i, i, i, i % 13, i % 60, (i % 21) / 2.0);
    }
    std::fclose(out);
}

// InTurns fills both vectors to this length and Report indexes them up to it, so the two must keep
// using the same constant.
constexpr int kPairs = 5;
bool g_missed = false;

// `kPairs` runs of each side in turns; `fresh` readies pair i's targets first.
struct Pairs {
    std::vector<Measure> mine, tool;
};
// Alternating the sides lets a slow spell of the machine fall on both instead of on one. The
// set-up in `fresh` is not part of either side's measured time.
Pairs InTurns(const std::function<void(int)>& fresh, const std::function<Measure(int)>& mine,
              const std::function<Measure(int)>& tool) {
    Pairs pairs;
    for (int i = 0; i < kPairs; ++i) {
        fresh(i);
        pairs.mine.push_back(mine(i));
        pairs.tool.push_back(tool(i));
    }
    return pairs;
}

// `small` is a single run at a tenth of `rows`; only its peak memory is printed.
void Report(const char* what, long rows, const char* ours, const Pairs& pairs, Measure small,
            const char* theirs, double goal) {
    std::vector<double> ratios, mine, tool, minePeak, toolPeak;
    for (int i = 0; i < kPairs; ++i) {
        // The verdict uses the median of the per-pair ratios, not the ratio of the medians. Times
        // of 2, 2, 9 against 1, 2, 3 give ratios 2, 1, 3 and so a median of 2, while the two
        // medians alone would give 1.
        ratios.push_back(pairs.mine[i].seconds / pairs.tool[i].seconds);
        mine.push_back(pairs.mine[i].seconds);
        tool.push_back(pairs.tool[i].seconds);
        minePeak.push_back(pairs.mine[i].peakKb / 1024.0);
        toolPeak.push_back(pairs.tool[i].peakKb / 1024.0);
    }
    const bench::Spread ratio = bench::SpreadOf(ratios);
    const bool met = ratio.median <= goal;
    // Once set, the flag stays set through later comparisons, and main turns it into the exit
    // status.
    g_missed = g_missed || !met;
    std::printf(
        "%-7s %8ld rows  %-16s %7.2f s %7.1f MB (%ld rows: %.1f MB)  |  %-22s %7.2f s "
        "%7.1f MB  |  ratio min/median/max %.2f %.2f %.2f, goal <= %.1f %s\n",
        what, rows, ours, Median(mine), Median(minePeak), rows / 10, small.peakKb / 1024.0, theirs,
        Median(tool), Median(toolPeak), ratio.min, ratio.median, ratio.max, goal,
        met ? "met" : "MISSED");
    std::fflush(stdout);
}

std::string Quendrix() {
    return (fs::path(QUENDRIX_BUILD_DIR) / "app" / "quendrix").string();
}

void Sqlite(const fs::path& dir, long importRows, long exportRows) {
    const fs::path csv = dir / "import.csv";
    const fs::path small = dir / "small.csv";
    WriteCsv(csv, importRows);
    WriteCsv(small, importRows / 10);
    // The server setting names a folder, and the catalogue inside it is test.db, which is why the
    // export data below is built under that name. The folder is made on each call because the
    // import set-up removes it before every pair.
    auto quendrix = [&dir](const std::string& name) {
        fs::create_directories(dir / name);
        return std::map<std::string, std::string>{
            {"QUENDRIX_SERVER", "sqlite:" + (dir / name).string()},
            {"XDG_STATE_HOME", (dir / "state").string()}};
    };
    const auto name = [](const char* side, int i) { return side + std::to_string(i); };
    // Pair 0 uses folder a0 and file tool0.db, pair 1 a1 and tool1.db, and so on. Removing them
    // first means that each import starts without earlier rows and that the tool's CREATE TABLE
    // finds no table in its way.
    const Pairs imports = InTurns(
        [&](int i) {
            fs::remove_all(dir / name("a", i));
            fs::remove(dir / (name("tool", i) + ".db"));
        },
        [&](int i) {
            return RunChild({Quendrix(), "import", csv.string()}, quendrix(name("a", i)));
        },
        [&](int i) {
            // sqlite3 runs its arguments in order, so the table exists before the import. With an
            // existing table the CSV header would be loaded as a row, hence --skip 1. Creating the
            // table counts in the tool's time.
            return RunChild(
                {"sqlite3", (dir / (name("tool", i) + ".db")).string(), std::string(kCreate),
                 ".import --csv --skip 1 " + csv.string() + " Video"},
                {});
        });
    const Measure mineSmall = RunChild({Quendrix(), "import", small.string()}, quendrix("b"));
    Report("import", importRows, "quendrix import", imports, mineSmall, "sqlite3 .import", 1.5);
    {
        // Ten times the rows once more: what a movie costs the merge, beyond a fixed start.
        const fs::path large = dir / "large.csv";
        WriteCsv(large, importRows * 10);
        const Measure mineLarge = RunChild({Quendrix(), "import", large.string()}, quendrix("c"));
        // The large CSV and its catalogue are dropped at once, so they do not take up disk space
        // while the export databases are built.
        fs::remove(large);
        fs::remove_all(dir / "c");
        std::vector<double> peaks;
        for (const Measure& run : imports.mine)
            peaks.push_back(static_cast<double>(run.peakKb));
        // The base figure is the median of the five paired runs, while the large run is measured
        // once.
        const double middleKb = Median(peaks);
        // The growth is spread over the 9 × importRows extra movies. With 100,000 rows, a peak
        // 90,000 KiB higher gives 90,000 × 1024 / 900,000 = 102.4 bytes a movie.
        std::printf(
            "        merging import's peak memory: %ld rows %.1f MB, %ld rows %.1f MB, %ld rows "
            "%.1f MB (%.1f bytes a movie from %ld to %ld rows)\n",
            importRows / 10, mineSmall.peakKb / 1024.0, importRows, middleKb / 1024.0,
            importRows * 10, mineLarge.peakKb / 1024.0,
            (mineLarge.peakKb - middleKb) * 1024.0 / (importRows * 9), importRows, importRows * 10);
        std::fflush(stdout);
    }

    // The recursive query counts from 1 up to exportRows inside sqlite3, so no CSV is needed.
    // Titles again contain a comma and quotes, which makes the exporters quote them. Dividing by
    // 2.0 keeps half ratings that integer division would cut.
    const std::string fill = std::string(kCreate) +
                             "; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                             "WHERE i < " +
                             std::to_string(exportRows) +
                             ") INSERT INTO Video SELECT 'Movie ' || i || ', the \"' || i || "
                             "'\"', 'Description of movie ' || i, i % 13, i % 60, (i % 21) / "
                             "2.0 FROM c";
    fs::create_directories(dir / "big");
    fs::create_directories(dir / "tenth");
    RunChild({"sqlite3", (dir / "big" / "test.db").string(), fill}, {});
    std::string tenth = fill;
    tenth.replace(tenth.find(std::to_string(exportRows)), std::to_string(exportRows).size(),
                  std::to_string(exportRows / 10));
    RunChild({"sqlite3", (dir / "tenth" / "test.db").string(), tenth}, {});
    // Both sides read the same database in every pair, so there is nothing to ready between them.
    // Their output goes to /dev/null, which keeps disk writing out of the comparison.
    const Pairs exports =
        InTurns([](int) {},
                [&](int) {
                    return RunChild({Quendrix(), "export"}, quendrix("big"));
                },
                [&](int) {
                    return RunChild({"sqlite3", "-csv", "-header",
                                     (dir / "big" / "test.db").string(), "SELECT * FROM Video"},
                                    {});
                });
    const Measure outSmall = RunChild({Quendrix(), "export"}, quendrix("tenth"));
    Report("export", exportRows, "quendrix export", exports, outSmall, "sqlite3 -csv", 1.5);
}

void Postgres(const fs::path& dir, long importRows, long exportRows) {
    // An unset or empty variable skips this half without touching the verdict, so the exit status
    // then rests on SQLite alone.
    const char* server = std::getenv("QUENDRIX_TEST_PG_SERVER");
    if (server == nullptr || *server == '\0') {
        std::printf("PostgreSQL: skipped (run under tools/with-postgres)\n");
        return;
    }
    const std::string address = server;
    // The port is the text after the last colon: "host:5432" gives "5432". Without a colon, rfind
    // answers npos, adding 1 wraps to 0, and the whole text is taken.
    const std::string port = address.substr(address.rfind(':') + 1);
    const char* user = std::getenv("QUENDRIX_TEST_PG_USER");
    const char* password = std::getenv("QUENDRIX_TEST_PG_PASSWORD");
    const std::map<std::string, std::string> psqlEnv = {{"PGHOST", "127.0.0.1"},
                                                        {"PGPORT", port},
                                                        {"PGDATABASE", "test"},
                                                        {"PGUSER", user ? user : ""},
                                                        {"PGPASSWORD", password ? password : ""}};
    // Drops and recreates the schema, then returns one environment that serves both programs: PG
    // variables for psql and QUENDRIX variables for quendrix. The search_path makes the
    // unqualified name Video resolve inside that schema. Names go into the SQL unquoted, so they
    // must be plain lower-case identifiers.
    auto schema = [&](const std::string& name) {
        RunChild({"psql", "-q", "-v", "ON_ERROR_STOP=1", "-c",
                  "DROP SCHEMA IF EXISTS " + name + " CASCADE; CREATE SCHEMA " + name},
                 psqlEnv);
        std::map<std::string, std::string> env = psqlEnv;
        env["PGOPTIONS"] = "-c search_path=" + name;
        env["QUENDRIX_SERVER"] = address;
        env["QUENDRIX_USER"] = user ? user : "";
        env["QUENDRIX_PASSWORD"] = password ? password : "";
        env["XDG_STATE_HOME"] = (dir / "state").string();
        return env;
    };
    // These two files are the ones Sqlite wrote into the same folder, so it must have run first,
    // with the same importRows.
    const fs::path csv = dir / "import.csv";
    const fs::path small = dir / "small.csv";
    // Declared outside the lambdas because the set-up step assigns them anew for each pair and the
    // two measured steps read them by reference.
    std::map<std::string, std::string> mineEnv, toolEnv;
    const Pairs imports = InTurns(
        [&](int) {
            mineEnv = schema("bench_a");
            toolEnv = schema("bench_c");
            // Here the tool's table is created during set-up, so the \copy time covers loading
            // only. Nothing is created in bench_a beyond the empty schema.
            RunChild({"psql", "-q", "-c", kCreate}, toolEnv);
        },
        [&](int) {
            return RunChild({Quendrix(), "import", csv.string()}, mineEnv);
        },
        [&](int) {
            // \copy has psql itself read the file and send the rows, so the server needs no access
            // to the temporary folder.
            return RunChild(
                {"psql", "-q", "-c",
                 "\\copy Video FROM '" + csv.string() + "' WITH (FORMAT csv, HEADER true)"},
                toolEnv);
        });
    const Measure mineSmall = RunChild({Quendrix(), "import", small.string()}, schema("bench_b"));
    Report("import", importRows, "quendrix import", imports, mineSmall, "psql \\copy FROM", 3.0);

    // Returns the schema's environment so that the export runs can find the table just filled.
    // generate_series starts at 1, giving the same rows as the SQLite fill.
    auto fill = [&](const std::string& name, long rows) {
        auto env = schema(name);
        RunChild({"psql", "-q", "-v", "ON_ERROR_STOP=1", "-c",
                  std::string(kCreate) +
                      "; INSERT INTO Video SELECT 'Movie ' || i || ', the \"' || i "
                      "|| '\"', 'Description of movie ' || i, i % 13, i % 60, (i % "
                      "21) / 2.0 FROM generate_series(1, " +
                      std::to_string(rows) + ") AS i"},
                 env);
        return env;
    };
    const auto big = fill("bench_big", exportRows);
    const auto tenth = fill("bench_tenth", exportRows / 10);
    const Pairs exports = InTurns(
        [](int) {},
        [&](int) {
            return RunChild({Quendrix(), "export"}, big);
        },
        [&](int) {
            return RunChild(
                {"psql", "-q", "-c", "\\copy Video TO STDOUT WITH (FORMAT csv, HEADER true)"}, big);
        });
    const Measure outSmall = RunChild({Quendrix(), "export"}, tenth);
    Report("export", exportRows, "quendrix export", exports, outSmall, "psql \\copy TO", 2.0);
    // The schemas live in the server, where removing the temporary folder cannot reach them.
    // CASCADE is needed because they still hold tables.
    for (const char* name : {"bench_a", "bench_b", "bench_c", "bench_big", "bench_tenth"})
        RunChild({"psql", "-q", "-c", std::string("DROP SCHEMA ") + name + " CASCADE"}, psqlEnv);
}
}  // namespace

int main(int argc, char** argv) {
    // atol turns text that is not a number into 0 instead of reporting it.
    const long importRows = argc > 1 ? std::atol(argv[1]) : 100000;
    const long exportRows = argc > 2 ? std::atol(argv[2]) : 1000000;
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quendrix-transfer-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path dir = pattern;
    std::printf("SQLite\n");
    // SQLite goes first because the PostgreSQL half reuses its CSV files; the folder is removed
    // only after both.
    Sqlite(dir, importRows, exportRows);
    std::printf("PostgreSQL\n");
    Postgres(dir, importRows, exportRows);
    fs::remove_all(dir);
    std::printf("verdict: %s\n", g_missed ? "a goal was MISSED" : "every goal met");
    return g_missed ? 1 : 0;
}
