// Start-up and shut-down with every engine call failing in turn: the store is built and
// torn down as the program does it, on a SQLite file reached through the faulty engine.
// A failed connect shows the connection message and the program goes on; a failed
// close loses nothing; the next start lists the table as it was.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/Database.h"
#include "tests/faults/FaultRuns.h"
#include "tests/faults/FaultyCatalogue.h"
#include "tests/store/Movies.h"
#include "tests/store/Recorders.h"
#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"

namespace {

using faults::RunResult;
using movie_file::Describe;
using movie_file::Movie;
using movie_file::MovieFile;

const std::vector<Movie> kMovies = {
    {"Alien", "In space no one can hear you scream.", 1, 57, 8.5},
    {"Brazil", "It's only a state of mind.", 2, 12, 7.5},
    {"Casablanca", "Here's looking at you.", 1, 42, 10},
};

std::vector<std::string> Titles(const std::vector<Movie>& movies) {
    std::vector<std::string> titles;
    for (const Movie& movie : movies)
        titles.push_back(movie.title);
    return titles;
}

std::vector<std::string> StoreTitles(CMovieDatabase& db) {
    std::vector<std::string> titles;
    for (const std::wstring& title : testing_support::Titles(db))
        titles.push_back(text::ToUtf8(title));
    return titles;
}

class StoreLifeFaultTest : public testing::Test {
  protected:
    // The next start of the program: a store of its own lists the whole table, quietly.
    static std::string NextStart(const std::vector<std::string>& expected) {
        const faults::Listing listing = faults::NextStart();
        if (!listing.boxes.empty())
            return "next start showed " + text::ToUtf8(listing.boxes.front());
        if (listing.titles != expected)
            return "next start listed " + std::to_string(listing.titles.size()) + " movies";
        return "next start ok";
    }

    testing_support::TempDir m_dir;
    faults::FaultyCatalogue m_catalogue{m_dir.Path()};
    MovieFile m_file{m_catalogue.File()};
};

TEST_F(StoreLifeFaultTest, StartUp) {
    faults::RunEveryFault(
        "Start-up",
        [&](int n) {
            m_file.Reset(kMovies);
            RunResult result;
            {
                testing_support::Recorders recorders;
                faults::FaultRun run;
                run.Arm(n, recorders.boxes);
                CMovieDatabase db;
                result = run.Finish(recorders.boxes);
                recorders.boxes.clear();
                // The program goes on to its first listing: without a connection that
                // shows the query's code, with one it lists every movie.
                const std::vector<std::string> titles = StoreTitles(db);
                if (result.fault) {
                    EXPECT_TRUE(titles.empty());
                    EXPECT_EQ(recorders.boxes.size(), 1u) << "the listing after a failed connect";
                } else {
                    EXPECT_EQ(titles, Titles(kMovies));
                    EXPECT_TRUE(recorders.boxes.empty());
                }
            }
            const std::vector<Movie> rows = m_file.Rows();
            EXPECT_EQ(rows, kMovies);
            result.table = rows == kMovies ? "table unchanged" : "TABLE CHANGED";
            result.next = NextStart(Titles(kMovies));
            EXPECT_EQ(result.next, "next start ok");
            return result;
        },
        m_catalogue.ConnectionMessage());
}

// The program has just added a movie and listed the table (its recordset is open) when
// it ends.
TEST_F(StoreLifeFaultTest, ShutDown) {
    std::vector<Movie> after = kMovies;
    after.push_back({"Dune", "", 2, 35, 6.5});
    faults::RunEveryFault("Shut-down", [&](int n) {
        m_file.Reset(kMovies);
        testing_support::Recorders recorders;
        faults::FaultRun run;
        RunResult result;
        {
            std::optional<CMovieDatabase> db;
            db.emplace();
            EXPECT_TRUE(db->AddMovie(testing_support::Movie(L"Dune", L"", 2, 35, 6.5f)));
            EXPECT_TRUE(db->Navigate(NAV_OPEN, 1));
            EXPECT_TRUE(recorders.boxes.empty());
            run.Arm(n, recorders.boxes);
            db.reset();
            result = run.Finish(recorders.boxes);
        }
        const std::vector<Movie> rows = m_file.Rows();
        EXPECT_EQ(rows, after) << Describe(rows);
        EXPECT_EQ(m_file.IntegrityCheck(), "ok");
        result.table = rows == after ? "added movie kept" : "TABLE CHANGED";
        result.next = NextStart(Titles(after));
        EXPECT_EQ(result.next, "next start ok");
        return result;
    });
}

}  // namespace
