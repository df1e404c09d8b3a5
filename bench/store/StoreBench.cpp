// The store against plain libsqlite3 loops on tables of 10,000, 100,000 and 1,000,000
// movies. Every measurement runs in a fresh process, so its peak memory is its own.
//
//   store_bench [ROWS...]          runs and prints the table (default: all three sizes)
//   store_bench child MODE DIR ROWS  one measurement through theDatabase (used by the above)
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

#include "bench/store/MovieTable.h"
#include "platform/ado/Ado.h"
#include "platform/framework/InitOrder.h"
#include "store/Database.h"
#include "tests/support/ChildProcess.h"

namespace {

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

int Child(const std::string& mode, long rows) {
    long count = 0;
    double seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    if (mode == "list") {
        CMovieRecord rec;
        for (bool ok = theDatabase.Navigate(NAV_OPEN, 0); ok;
             ok = theDatabase.Navigate(NAV_MOVE, 1)) {
            theDatabase.GetCurrentMovie(rec);
            ++count;
        }
        seconds = Since(start);
    } else if (mode == "position") {
        count = theDatabase.Navigate(NAV_OPEN, static_cast<int>(rows - 1)) ? rows : 0;
        seconds = Since(start);
    } else {
        // back, forward, and both with the row read after each step as View Movies does.
        const bool back = mode.starts_with("back");
        const bool read = mode.ends_with("-read");
        theDatabase.Navigate(NAV_OPEN, back ? static_cast<int>(rows - 1) : 0);
        CMovieRecord rec;
        const auto steps = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            count += theDatabase.Navigate(NAV_MOVE, back ? -1 : 1) ? 1 : 0;
            if (read)
                theDatabase.GetCurrentMovie(rec);
        }
        seconds = Since(steps);
    }
    std::printf("%.6f %ld\n", seconds, count);
    return 0;
}

struct Run {
    double seconds = 0;
    long count = 0;
    long peakKiB = 0;
};

// Runs one measurement in a new process and answers its time, count and peak memory.
Run Measure(const std::string& program, const std::vector<std::string>& args,
            const std::string& server) {
    testing_support::ChildOptions options;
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
    if (!result.Succeeded() ||
        std::sscanf(result.output.c_str(), "%lf %ld", &run.seconds, &run.count) != 2) {
        std::fprintf(stderr, "%s %s failed: %s\n", program.c_str(), args.front().c_str(),
                     result.output.c_str());
        std::exit(1);
    }
    run.peakKiB = result.peakKiB;
    return run;
}

// The fastest of a few runs; the largest peak.
Run Best(int repeats, const std::string& program, const std::vector<std::string>& args,
         const std::string& server) {
    Run best;
    for (int i = 0; i < repeats; ++i) {
        const Run run = Measure(program, args, server);
        if (i == 0 || run.seconds < best.seconds) {
            best.seconds = run.seconds;
            best.count = run.count;
        }
        best.peakKiB = std::max(best.peakKiB, run.peakKiB);
    }
    return best;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "child")
        return Child(argv[2], std::atol(argv[4]));

    std::vector<long> sizes = {10000, 100000, 1000000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::atol(argv[i]));
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string plain =
        (std::filesystem::path(self).parent_path() / "store_bench_plain").string();

    std::printf(
        "listing: a = the store (Navigate, GetCurrentMovie), b = a plain libsqlite3 loop\n"
        "position: Navigate(NAV_OPEN, n) onto the last row, against stepping n rows\n"
        "steps: 1000 x NAV_MOVE -1 from the last row and +1 from the first (ms), then the same\n"
        "       with GetCurrentMovie after each step, as the View Movies page does\n\n");
    std::printf("%9s | %8s %8s %5s | %9s %9s %8s | %8s %8s %5s | %6s %6s %5s | %7s %7s %5s\n",
                "rows", "list a", "list b", "a/b", "peak a", "peak b", "a-b", "pos a", "pos b",
                "a/b", "-1", "+1", "ratio", "-1 read", "+1 read", "ratio");
    for (long rows : sizes) {
        const std::filesystem::path dir = kCache / ("movies-" + std::to_string(rows));
        const auto made = std::chrono::steady_clock::now();
        bench::EnsureMovieTable(dir, static_cast<int>(rows));
        if (Since(made) > 1)
            std::fprintf(stderr, "generated %ld movies in %.1f s\n", rows, Since(made));
        const std::string server = "sqlite:" + dir.string();
        const int repeats = rows >= 1000000 ? 3 : 5;
        const auto store = [&](const char* mode) {
            return Best(repeats, self, {"child", mode, dir.string(), std::to_string(rows)}, server);
        };
        const auto loop = [&](const char* mode) {
            return Best(repeats, plain, {mode, dir.string(), std::to_string(rows)}, server);
        };

        const Run listA = store("list"), listB = loop("list");
        const Run posA = store("position"), posB = loop("position");
        const Run back = store("back"), forward = store("forward");
        const Run backRead = store("back-read"), forwardRead = store("forward-read");
        for (const Run* run : {&listA, &listB, &posA, &posB}) {
            if (run->count != rows)
                return std::fprintf(stderr, "a run missed rows\n"), 1;
        }
        for (const Run* run : {&back, &forward, &backRead, &forwardRead}) {
            if (run->count != 1000)
                return std::fprintf(stderr, "a step run missed rows\n"), 1;
        }
        const double listRatio = listA.seconds / listB.seconds;
        const double peakDiffMiB = (listA.peakKiB - listB.peakKiB) / 1024.0;
        const double posRatio = posA.seconds / posB.seconds;
        const double stepRatio = back.seconds / forward.seconds;
        const double readRatio = backRead.seconds / forwardRead.seconds;
        std::printf(
            "%9ld | %7.3fs %7.3fs %5.2f | %6.1fMiB %6.1fMiB %5.1fMiB | %7.3fs %7.3fs %5.2f | "
            "%6.3f %6.3f %5.2f | %7.3f %7.3f %5.2f\n",
            rows, listA.seconds, listB.seconds, listRatio, listA.peakKiB / 1024.0,
            listB.peakKiB / 1024.0, peakDiffMiB, posA.seconds, posB.seconds, posRatio,
            back.seconds * 1e3, forward.seconds * 1e3, stepRatio, backRead.seconds * 1e3,
            forwardRead.seconds * 1e3, readRatio);
        if (rows == 1000000) {
            std::printf(
                "goals at 1,000,000 rows: listing a/b <= 1.2 %s; peak a - b <= 64 MiB %s; "
                "positioning a/b <= 1.5 %s; back/forward <= 2 %s\n",
                Verdict(listRatio <= 1.2), Verdict(peakDiffMiB <= 64), Verdict(posRatio <= 1.5),
                Verdict(stepRatio <= 2.0));
        }
        std::fflush(stdout);
    }
    return 0;
}
