// The real program in a pseudo-terminal, timed from input to the finished frame:
//   - a Down key on the Overview, with 1,000 and with 1,000,000 movies;
//   - process start to the first full frame on an empty catalogue, against
//     `sqlite3 FILE 'select 1'`;
//   - with 100,000 and 1,000,000 movies: process start to the first full frame, against
//     `sqlite3 FILE 'SELECT * FROM Video' > /dev/null`, and a switch back to the Overview
//     tab (which lists the table anew), against sqlite3 writing the two columns the list
//     shows.
// The two sides of a comparison take turns (ABAB...); each prints min/median/max of its
// ratios and a verdict on the median against its goal; a missed goal makes the exit
// status 1. A frame counts as finished when the screen read back shows it. Catalogues
// are built once and kept under the build folder. --start measures the start on an empty
// catalogue alone; --program runs another build of the program (an older one, to compare).
//   build/bench/bench/terminal/terminal_bench [--quick] [--start] [--program FILE]

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Spread.h"
#include "tests/e2e/Keys.h"
#include "tests/e2e/TerminalSession.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;
using bench::Spread;
using bench::SpreadOf;

// Zero-padding keeps titles the same width up to row 9,999,999, so searching the screen for one
// movie cannot hit another: unpadded, "Movie 1" would also be found in "Movie 10".
std::string Title(long i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Movie %07ld", i);
    return buffer;
}

// <cache>/<rows>/test.db, made once.
fs::path Catalogue(long rows) {
    const fs::path folder = fs::path(QUENDRIX_BENCH_CACHE) / std::to_string(rows);
    const fs::path file = folder / "test.db";
    // The final name appears only through the rename at the end, so a file found here was built to
    // the end.
    if (fs::exists(file))
        return folder;
    fs::create_directories(folder);
    const fs::path partial = folder / "building.db";
    // Clears what an interrupted build may have left, since the CREATE TABLE needs a fresh file.
    fs::remove(partial);
    sqlite3* db = nullptr;
    if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the catalogue");
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE Video (sTitle "
                 "nvarchar(255), "
                 "sDesc ntext, nHour int, nMinute int, fRating float); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Video VALUES (?, 'A description of a film', ?, ?, ?)", -1,
                       &insert, nullptr);
    // The values follow from the row number: row 25 gets hour 1, minute 25 and rating 4 / 2 = 2.0.
    for (long i = 0; i < rows; ++i) {
        const std::string title = Title(i);
        sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, static_cast<int>(i % 4));
        sqlite3_bind_int(insert, 3, static_cast<int>(i % 60));
        sqlite3_bind_double(insert, 4, static_cast<double>(i % 21) / 2);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Done after the close, within one folder, so the finished file takes its name in a single
    // step.
    fs::rename(partial, file);
    return folder;
}

// Times are in milliseconds; with no samples every field stays 0.
struct Stats {
    double median = 0, mean = 0, p90 = 0, max = 0;
    std::size_t n = 0;
};

// Takes a copy because it sorts the samples.
Stats Summarise(std::vector<double> samples) {
    Stats s;
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    s.n = samples.size();
    // With an even count this is the upper of the two middle samples: of 20, index 10, the
    // eleventh smallest.
    s.median = samples[samples.size() / 2];
    // Of 20 samples this is index 18, the second largest; of 3 it is index 2, the same as the
    // maximum.
    s.p90 = samples[std::min(samples.size() - 1, samples.size() * 9 / 10)];
    s.max = samples.back();
    for (double v : samples)
        s.mean += v;
    s.mean /= static_cast<double>(samples.size());
    return s;
}

void Print(const std::string& what, const Stats& s) {
    std::printf("%-44s n=%4zu  median %9.2f ms  mean %9.2f ms  p90 %9.2f ms  max %9.2f ms\n",
                what.c_str(), s.n, s.median, s.mean, s.p90, s.max);
    std::fflush(stdout);
}

std::string g_program = QUENDRIX_BINARY;

class App {
  public:
    explicit App(const fs::path& catalogue, const fs::path& home) {
        e2e::SessionOptions options;
        options.argv = {g_program};
        options.home = home;
        options.env["QUENDRIX_SERVER"] = "sqlite:" + catalogue.string();
        m_start = Clock::now();
        m_session = std::make_unique<e2e::TerminalSession>(std::move(options));
    }
    e2e::TerminalSession& S() { return *m_session; }

    // The Overview drawn whole (the key line at the bottom is drawn last), its first row
    // selected.
    bool WaitForOverview(std::chrono::milliseconds timeout, bool empty = false) {
        return S().WaitUntil(
            [&] {
                if (!S().Find("Rating") || !S().Find("Ctrl+Q"))
                    return false;
                if (empty)
                    return true;
                const auto first = Look(0), second = Look(1);
                if (!first || !second || *first == *second)
                    return false;
                m_selected = *first;
                return true;
            },
            timeout);
    }
    Ms SinceStart() const { return Clock::now() - m_start; }

    // The row of movie i shows as selected.
    bool Highlighted(long i) {
        // A movie whose title is not on the screen counts as not selected.
        const auto look = Look(i);
        return look && *look == m_selected;
    }

    // Leaving the scope, also through an exception, sends the quit key and waits up to 60 seconds
    // for the program to end.
    ~App() {
        S().Send(e2e::keys::CtrlQ);
        S().WaitExit(60s);
    }

  private:
    // How the title of movie i is drawn: background colour and reverse.
    std::optional<std::pair<int, bool>> Look(long i) {
        const auto at = S().Find(Title(i));
        if (!at)
            return std::nullopt;
        const e2e::CellInfo cell = S().Cell(at->first, at->second);
        return std::make_pair(cell.background, cell.reverse);
    }

    Clock::time_point m_start;
    std::unique_ptr<e2e::TerminalSession> m_session;
    std::pair<int, bool> m_selected{-1, false};
};

double TimeCommand(const std::vector<std::string>& args) {
    testing_support::ChildOptions options;
    options.outputFile = "/dev/null";
    options.inheritErrors = true;
    const auto start = Clock::now();
    const testing_support::ChildResult result = testing_support::RunChild(args, options);
    if (result.status < 0)
        throw std::runtime_error("cannot run " + args[0]);
    return Ms(Clock::now() - start).count();
}

bool g_missed = false;

void Verdict(const std::string& what, const std::vector<double>& a, const std::vector<double>& b,
             double goal) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size(); ++i)
        ratios.push_back(a[i] / b[i]);
    const Spread ratio = SpreadOf(ratios);
    const bool met = ratio.median <= goal;
    g_missed = g_missed || !met;
    std::printf(
        "%-44s a %8.2f ms  b %8.2f ms  a/b min/median/max %5.2f %5.2f %5.2f  goal <= %.1f "
        "%s\n",
        what.c_str(), SpreadOf(a).median, SpreadOf(b).median, ratio.min, ratio.median, ratio.max,
        goal, met ? "met" : "MISSED");
    std::fflush(stdout);
}

// Answers the median Down time.
double KeyToFrame(long rows, int downs, const fs::path& home) {
    const fs::path catalogue = Catalogue(rows);
    App app(catalogue, home);
    if (!app.WaitForOverview(std::chrono::seconds(rows / 1000 + 30))) {
        throw std::runtime_error("no Overview with " + std::to_string(rows) + " rows:\n" +
                                 app.S().Text());
    }
    std::vector<double> down;
    for (int i = 1; i <= downs; ++i) {
        const auto start = Clock::now();
        app.S().Send(e2e::keys::Down);
        if (!app.S().WaitUntil([&] { return app.Highlighted(i); }, 60s)) {
            throw std::runtime_error("Down did not move to row " + std::to_string(i) + ":\n" +
                                     app.S().Text());
        }
        down.push_back(Ms(Clock::now() - start).count());
    }
    const Stats downStats = Summarise(down);
    Print("Down key to frame, " + std::to_string(rows) + " movies", downStats);
    return downStats.median;
}

// The switch back to the Overview, in turns with sqlite3 writing the list's two columns.
void ReturnToOverview(long rows, int pairs, const fs::path& home) {
    const fs::path catalogue = Catalogue(rows);
    App app(catalogue, home);
    if (!app.WaitForOverview(600s))
        throw std::runtime_error("no Overview with " + std::to_string(rows) + " rows");
    std::vector<double> back, plain;
    for (int i = 0; i < pairs; ++i) {
        app.S().Send(e2e::keys::Alt('2'));
        if (!app.S().WaitForText("Next Movie", 600s))
            throw std::runtime_error("no View Movies page");
        const auto start = Clock::now();
        app.S().Send(e2e::keys::Alt('1'));
        // The View page also shows the title and "Rating": wait for it to be gone.
        const auto overview = [&] {
            return !app.S().Find("Next Movie") && app.S().Find("Ctrl+Q") && app.Highlighted(0);
        };
        if (!app.S().WaitUntil(overview, 600s)) {
            throw std::runtime_error("no Overview after the switch back:\n" + app.S().Text());
        }
        back.push_back(Ms(Clock::now() - start).count());
        plain.push_back(TimeCommand({"sqlite3", (catalogue / "test.db").string(),
                                     "SELECT sTitle, printf('%.2f', fRating) FROM Video"}));
    }
    Verdict("return to Overview / sqlite3 2 columns, " + std::to_string(rows), back, plain, 1.3);
}

// Process start to the first full frame, in turns with sqlite3 running `query`.
void StartToFrame(long rows, int pairs, const char* query, double goal, const fs::path& home) {
    const fs::path catalogue = Catalogue(rows);
    std::vector<double> start, plain;
    for (int i = 0; i < pairs; ++i) {
        {
            App app(catalogue, home);
            if (!app.WaitForOverview(600s, rows == 0))
                throw std::runtime_error("no first frame:\n" + app.S().Text());
            start.push_back(app.SinceStart().count());
        }
        plain.push_back(TimeCommand({"sqlite3", (catalogue / "test.db").string(), query}));
    }
    Verdict("start to first frame / sqlite3, " + std::to_string(rows), start, plain, goal);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, startOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "--start") {
            startOnly = true;
        } else if (arg == "--program" && i + 1 < argc) {
            g_program = argv[++i];
        } else {
            std::fprintf(stderr, "usage: terminal_bench [--quick] [--start] [--program FILE]\n");
            return 2;
        }
    }
    const int pairs = quick ? 5 : 10;
    const fs::path home =
        fs::temp_directory_path() / ("quendrix-bench-" + std::to_string(::getpid()));
    try {
        if (startOnly) {
            StartToFrame(0, pairs * 2, "select 1", 1.5, home);
            fs::remove_all(home);
            std::printf("verdict: %s\n", g_missed ? "a goal was MISSED" : "every goal met");
            return g_missed ? 1 : 0;
        }
        const double small = KeyToFrame(1000, quick ? 20 : 200, home);
        const double large = KeyToFrame(quick ? 100000 : 1000000, quick ? 20 : 200, home);
        const bool met = large / small <= 1.5;
        g_missed = g_missed || !met;
        std::printf("%-44s %.2fx goal <= 1.5 %s\n", "Down key, large / 1000 movies (medians)",
                    large / small, met ? "met" : "MISSED");
        StartToFrame(0, pairs, "select 1", 1.5, home);
        for (long rows : {100000L, 1000000L}) {
            StartToFrame(rows, quick ? 5 : 7, "SELECT * FROM Video", 1.5, home);
            ReturnToOverview(rows, quick ? 5 : 7, home);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terminal_bench: %s\n", e.what());
        fs::remove_all(home);
        return 1;
    }
    fs::remove_all(home);
    std::printf("verdict: %s\n", g_missed ? "a goal was MISSED" : "every goal met");
    return g_missed ? 1 : 0;
}
