// The store against plain libsqlite3 loops on tables of 1,000 to 1,000,000 movies (10^7
// when asked for). Every measurement runs in a fresh process, so its memory is its own,
// and the two sides of each comparison take turns (ABAB...), so a machine that slows
// down meanwhile slows both. Each comparison prints min/median/max of its ratios and,
// at 1,000,000 rows, a verdict against its goal on the median; a missed goal makes the
// exit status 1.
//
//   store_bench [--pairs N] [ROWS...]  runs and prints the table (default: 10^3 to 10^6)
//   store_bench child MODE DIR ROWS    one measurement through theDatabase (used by the above)
//
// The tables are cached in QUENDRIX_BENCH_CACHE; nothing touches the user's own home.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Spread.h"
#include "bench/store/MovieTable.h"
#include "bench/store/PrivateMemory.h"
#include "platform/ado/Ado.h"
#include "platform/framework/InitOrder.h"
#include "platform/framework/controls/CListCtrl.h"
#include "platform/framework/controls/ListViewTypes.h"
#include "store/Database.h"
#include "tests/support/ChildProcess.h"

namespace {

using bench::Spread;
using bench::SpreadOf;

const std::filesystem::path kCache = QUENDRIX_BENCH_CACHE;

// Before theDatabase connects: the component's classes, and private folders in place of
// the user's, whose own store is never opened here.
struct BenchEnvironment {
    BenchEnvironment() {
        const std::string home = (kCache / "home").string();
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        ::unsetenv("QUENDRIX_USER");
        ::unsetenv("QUENDRIX_PASSWORD");
        // A child already has QUENDRIX_SERVER from Measure, naming the table under test, and must
        // keep it. The parent has no such table, so its own store is pointed at a scratch folder.
        if (std::getenv("QUENDRIX_BENCH_CHILD") == nullptr) {
            ::setenv("QUENDRIX_SERVER", ("sqlite:" + (kCache / "scratch").string()).c_str(), 1);
        }
        ado::RegisterClasses();
    }
};
BenchEnvironment theBenchEnvironment AFX_INIT_PLATFORM;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The Overview's listing as the page does it on each activation: every row read through
// the store, its title and its rating as "%.2f" text put in the list.
void Activate(CListCtrl& list) {
    // Opening the rows and clearing the old items are both part of the timed work, so
    // overview-again also pays for emptying a full list.
    bool ok = theDatabase.Navigate(NAV_OPEN, 0);
    list.DeleteAllItems();
    int row = 0;
    CMovieRecord record;
    CString rating;
    if (ok)
        ok = theDatabase.GetCurrentMovie(record);
    // Here ok stands for both a successful step and a successful read. A failed read therefore
    // ends the listing early, the item count falls short, and the parent stops the benchmark.
    while (ok) {
        list.InsertItem(row, record.m_strTitle);
        rating.Format(L"%.2f", static_cast<double>(record.m_fRating));
        list.SetItemText(row, 1, rating);
        ++row;
        ok = theDatabase.Navigate(NAV_MOVE, 1);
        if (ok)
            ok = theDatabase.GetCurrentMovie(record);
    }
}

// 1000 steps, or as many as the table has room for.
long Steps(long rows) {
    // Steps between rows are one fewer than the rows: 1,000 rows give 999 steps, 10,000 give the
    // full 1,000. Child walks this many and main expects this many, so both must take the number
    // from here.
    return std::min(1000L, rows - 1);
}

// Runs one mode and prints its seconds, count and private KiB for Measure to parse. The store has
// connected before main starts, so connecting is outside the time, just as the plain program opens
// its database before starting its clock. What count means depends on the mode: rows listed, rows
// up to a position, or steps that succeeded.
int Child(const std::string& mode, long rows) {
    long count = 0;
    double seconds = 0;
    // Declared outside the branches so that the filled list is still alive when the memory is read
    // at the end.
    CListCtrl list;
    const auto start = std::chrono::steady_clock::now();
    if (mode == "list") {
        CMovieRecord rec;
        for (bool ok = theDatabase.Navigate(NAV_OPEN, 0); ok;
             ok = theDatabase.Navigate(NAV_MOVE, 1)) {
            theDatabase.GetCurrentMovie(rec);
            ++count;
        }
        seconds = Since(start);
    } else if (mode == "overview" || mode == "overview-again") {
        list.InsertColumn(0, L"Title", LVCFMT_LEFT, 155, -1);
        list.InsertColumn(1, L"Rating", LVCFMT_LEFT, 60, -1);
        Activate(list);
        seconds = Since(start);
        if (mode == "overview-again") {
            // The return to the Overview: the same listing into the list that holds it.
            const auto again = std::chrono::steady_clock::now();
            Activate(list);
            // Overwrites the time of the first filling, so only the second one is reported.
            seconds = Since(again);
        }
        // Asking the control instead of counting insertions also checks the refill: after
        // overview-again on 1,000 rows it must hold 1,000 items, and rows left over from the first
        // filling would make the count too high.
        count = list.GetItemCount();
    } else if (mode == "position") {
        // Row numbers start at zero, so for 1,000 rows this opens row 999 and reports 1,000, the
        // number of steps the plain loop counts on its way there. A failed open reports 0, which
        // the parent rejects.
        count = theDatabase.Navigate(NAV_OPEN, static_cast<int>(rows - 1)) ? rows : 0;
        seconds = Since(start);
    } else {
        // back, forward, and both with the row read after each step as View Movies does.
        const bool back = mode.starts_with("back");
        const bool read = mode.ends_with("-read");
        // The move to the starting row comes before the steps clock is started. Reaching the last
        // row may cost far more than reaching the first, and that would otherwise be charged to
        // the backward steps.
        theDatabase.Navigate(NAV_OPEN, back ? static_cast<int>(rows - 1) : 0);
        CMovieRecord rec;
        const auto steps = std::chrono::steady_clock::now();
        for (long i = 0; i < Steps(rows); ++i) {
            // Only steps that succeed are counted, so a walk that stops short differs from
            // Steps(rows) and is caught in main.
            count += theDatabase.Navigate(NAV_MOVE, back ? -1 : 1) ? 1 : 0;
            if (read)
                theDatabase.GetCurrentMovie(rec);
        }
        seconds = Since(steps);
    }
    // The memory is read after the clock has stopped, so reading it adds nothing to the time. The
    // order of the three numbers must match the sscanf in Measure and the line printed by the
    // plain program.
    std::printf("%.6f %ld %ld\n", seconds, count, bench::PrivateKiB());
    return 0;
}

// One child's printed line. The count is there to prove that the work was done; it enters no
// ratio.
struct Run {
    double seconds = 0;
    long count = 0;
    long privateKiB = 0;
};

// Runs one measurement in a new process and answers its time, count and private memory.
Run Measure(const std::string& program, const std::vector<std::string>& args,
            const std::string& server) {
    testing_support::ChildOptions options;
    // The store child finds its table through QUENDRIX_SERVER, and the second variable keeps
    // BenchEnvironment from replacing it. The plain program gets the same settings but takes its
    // folder from its arguments.
    options.env = {"QUENDRIX_SERVER=" + server, "QUENDRIX_BENCH_CHILD=1"};
    options.inheritErrors = true;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const testing_support::ChildResult result = testing_support::RunChild(argv, options);
    if (result.status < 0) {
        std::fprintf(stderr, "%s\n", result.output.c_str());
        std::exit(1);
    }
    Run run;
    // A zero exit status is not enough: all three numbers must parse, or the whole benchmark ends
    // here rather than going on with zeros in a ratio.
    if (!result.Succeeded() || std::sscanf(result.output.c_str(), "%lf %ld %ld", &run.seconds,
                                           &run.count, &run.privateKiB) != 3) {
        std::fprintf(stderr, "%s %s failed: %s\n", program.c_str(), args.front().c_str(),
                     result.output.c_str());
        std::exit(1);
    }
    return run;
}

// One comparison's pairs: side a then side b, `pairs` times.
struct Pairs {
    std::vector<Run> a, b;
    // Each ratio is taken within a pair, whose two runs were neighbours in time, and the median is
    // taken afterwards. With a = 1.2, 2.4, 1.3 and b = 1.0, 2.0, 1.0 the ratios are 1.2, 1.2, 1.3
    // and the median is 1.2, whereas dividing the medians would give 1.3. Both sides must be
    // equally long and not empty.
    Spread TimeRatio() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a.size(); ++i)
            ratios.push_back(a[i].seconds / b[i].seconds);
        return SpreadOf(ratios);
    }
    Spread MemoryRatio() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a.size(); ++i)
            ratios.push_back(static_cast<double>(a[i].privateKiB) /
                             static_cast<double>(b[i].privateKiB));
        return SpreadOf(ratios);
    }
    Spread Seconds(const std::vector<Run>& side) const {
        std::vector<double> values;
        for (const Run& run : side)
            values.push_back(run.seconds);
        return SpreadOf(values);
    }
    double MedianMiB(const std::vector<Run>& side) const {
        std::vector<double> values;
        for (const Run& run : side)
            values.push_back(run.privateKiB / 1024.0);
        return SpreadOf(values).median;
    }
};

// Set by Report and ReportMemory and never reset, so one missed goal decides the verdict and exit
// status whatever follows.
bool g_missed = false;

// A goal of 0 means the comparison is only shown. Otherwise the median alone decides: against a
// goal of 1.2, a median of 1.20 or less passes even if the greatest ratio is 1.5. The printed a
// and b are medians of their own sides, so dividing them need not give the printed ratio.
void Report(const char* what, const Pairs& pairs, const Spread& ratio, double goal, bool judged) {
    std::printf("  %-34s a %9.4fs  b %9.4fs  a/b min/median/max %5.2f %5.2f %5.2f", what,
                pairs.Seconds(pairs.a).median, pairs.Seconds(pairs.b).median, ratio.min,
                ratio.median, ratio.max);
    if (judged && goal > 0) {
        const bool met = ratio.median <= goal;
        g_missed = g_missed || !met;
        std::printf("  goal <= %.1f %s", goal, met ? "met" : "MISSED");
    }
    std::printf("\n");
}

// Follows the same goal rule as Report, but works out the ratio itself from the private memory of
// each pair.
void ReportMemory(const char* what, const Pairs& pairs, double goal, bool judged) {
    const Spread ratio = pairs.MemoryRatio();
    std::printf("  %-34s a %8.1fMiB  b %8.1fMiB  a/b min/median/max %5.2f %5.2f %5.2f", what,
                pairs.MedianMiB(pairs.a), pairs.MedianMiB(pairs.b), ratio.min, ratio.median,
                ratio.max);
    if (judged && goal > 0) {
        const bool met = ratio.median <= goal;
        g_missed = g_missed || !met;
        std::printf("  goal <= %.1f %s", goal, met ? "met" : "MISSED");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments are child MODE DIR ROWS. DIR is not read here, because the store has already
    // connected through QUENDRIX_SERVER by the time main runs.
    if (argc == 5 && std::string(argv[1]) == "child")
        return Child(argv[2], std::atol(argv[4]));

    int pairs = 5;
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--pairs" && i + 1 < argc) {
            // Five pairs is the floor: --pairs 3 still runs 5, --pairs 9 runs 9. The increment
            // steps over the value so that it is not taken for a table size.
            pairs = std::max(5, std::atoi(argv[++i]));
        } else {
            sizes.push_back(std::atol(argv[i]));
        }
    }
    if (sizes.empty())
        sizes = {1000, 10000, 100000, 1000000};
    // Resolved to the real path because the plain program is looked up in the same folder as this
    // one.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string plain =
        (std::filesystem::path(self).parent_path() / "store_bench_plain").string();

    std::printf(
        "%d pairs a/b in turns; times are medians, ratios min/median/max of the pairs;\n"
        "goals are judged on the median at 1,000,000 rows.\n"
        "  listing: a = the store (Navigate, GetCurrentMovie), b = a plain libsqlite3 loop\n"
        "  Overview: a = the page's listing into the list control, b = a plain loop keeping\n"
        "            title and \"%%.2f\" rating in a std::vector<std::string> pair\n"
        "  position: Navigate(NAV_OPEN, n) onto the last row, against stepping n rows\n"
        "  steps: 1000 x NAV_MOVE -1 from the last row against +1 from the first, with\n"
        "         GetCurrentMovie after each step as View Movies does (and without)\n\n",
        pairs);
    for (long rows : sizes) {
        const std::filesystem::path dir = kCache / ("movies-" + std::to_string(rows));
        const auto made = std::chrono::steady_clock::now();
        // Any generating happens here, before the first measurement at this size, so no run's time
        // includes it.
        bench::EnsureMovieTable(dir, static_cast<int>(rows));
        if (Since(made) > 1)
            std::fprintf(stderr, "generated %ld movies in %.1f s\n", rows, Since(made));
        // Names the same folder that the plain loop receives as DIR, so both sides read one table.
        const std::string server = "sqlite:" + dir.string();
        const std::string count = std::to_string(rows);
        const auto store = [&](const char* mode) {
            return Measure(self, {"child", mode, dir.string(), count}, server);
        };
        const auto loop = [&](const char* mode) {
            return Measure(plain, {mode, dir.string(), count}, server);
        };
        // Here a and b are callables that each start a new process. Both counts are checked after
        // every pair, so a ratio never compares different amounts of work.
        const auto turns = [&](auto a, auto b, long expected) {
            Pairs result;
            for (int i = 0; i < pairs; ++i) {
                result.a.push_back(a());
                result.b.push_back(b());
                if (result.a.back().count != expected || result.b.back().count != expected) {
                    std::fprintf(stderr, "a run at %ld rows missed rows\n", rows);
                    std::exit(1);
                }
            }
            return result;
        };
        const bool judged = rows == 1000000;
        std::printf("%ld rows\n", rows);
        const Pairs listing =
            turns([&] { return store("list"); }, [&] { return loop("list"); }, rows);
        Report("listing", listing, listing.TimeRatio(), 1.2, judged);
        ReportMemory("listing memory (private)", listing, 0, false);
        const Pairs overview =
            turns([&] { return store("overview"); }, [&] { return loop("overview"); }, rows);
        Report("Overview activation", overview, overview.TimeRatio(), 1.3, judged);
        ReportMemory("Overview filled list (private)", overview, 1.2, judged);
        // The plain program has no mode for a second listing, so the refill is set against its
        // ordinary overview loop.
        const Pairs again =
            turns([&] { return store("overview-again"); }, [&] { return loop("overview"); }, rows);
        Report("return to the Overview", again, again.TimeRatio(), 0, false);
        const Pairs position =
            turns([&] { return store("position"); }, [&] { return loop("position"); }, rows);
        Report("position", position, position.TimeRatio(), 1.5, judged);
        // Both sides are the store here: the goal limits how much slower walking back may be than
        // walking forward.
        const Pairs read = turns([&] { return store("back-read"); },
                                 [&] { return store("forward-read"); }, Steps(rows));
        Report("steps with the row read, back/fwd", read, read.TimeRatio(), 1.5, judged);
        const Pairs steps =
            turns([&] { return store("back"); }, [&] { return store("forward"); }, Steps(rows));
        Report("steps alone, back/forward", steps, steps.TimeRatio(), 0, false);
        // Shows the finished block before the next, slower size begins, even when the output goes
        // to a file or pipe.
        std::fflush(stdout);
    }
    // Without a 1,000,000-row table nothing was judged, so g_missed is still false and the exit
    // status is 0; the message keeps that from being read as goals met.
    if (std::find(sizes.begin(), sizes.end(), 1000000) == sizes.end())
        std::printf("no verdicts: the goals are judged at 1000000 rows\n");
    else
        std::printf("verdict: %s\n", g_missed ? "a goal was MISSED" : "every goal met");
    return g_missed ? 1 : 0;
}
