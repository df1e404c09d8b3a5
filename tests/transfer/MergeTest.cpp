// import merging into the catalogue, on SQLite and on the PostgreSQL server of the test
// setup: the same title and year is the same movie, whichever file or layout it comes
// from; --update changes the values of one already there, --all adds every row.

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/transfer/TransferRun.h"

namespace {
using transfer_test::Program;

// Must stand above kCases, together with the other three headers: kCases joins them to its rows
// while the file's globals are initialised, which happens in the order they are written.
const std::string kQuendrix = "title,description,hours,minutes,rating\n";
// Length comes as minutes and the year has its own column, so a row is reshaped on import: 98
// minutes and 1996 come out of the export as 1,38 and a description that starts with "1996."
const std::string kImdbNew = "Const,Your Rating,Title,Runtime (mins),Year,Genres,Directors\n";
const std::string kImdbOld =
    "\"const\",\"Title\",\"Directors\",\"You rated\",\"Runtime (mins)\",\"Year\",\"Genres\"\n";
// Has no length, so a film known only from here is stored as 0,0. Ratings are doubled on import:
// 4.5 becomes 9.
const std::string kDiary = "Date,Name,Year,Letterboxd URI,Rating,Rewatch\n";

// One import run. The options go between "import" and the file's path.
struct Step {
    std::string file;
    std::vector<std::string> options;
    // Looked for as a part of the output, so it may be one piece of a longer line.
    std::string said;  // on standard error
};

// The steps run in order on one catalogue, so a later step meets the movies that earlier ones
// added.
struct Case {
    const char* name;
    std::vector<Step> steps;
    // Must be listed in byte order and without quotes, since the list is compared whole with what
    // Rows returns.
    std::vector<std::string> rows;  // the catalogue afterwards, as CSV lines, sorted
};

// In the diary case the ratings 3, 4.5 and blank end as 9: the second entry replaces 6 with 9 and
// the blank one leaves it alone, all within one file and without --update. Across two runs a
// differing value is only reported unless --update is given. In the Parasite case only the rating
// is reported as different, because a diary row has no length to set against 2,12.
const Case kCases[] = {
    {"the same file twice adds nothing the second time",
     {{kQuendrix + "Alien,1979.,1,57,8\nBrazil,,2,12,7.5\n", {}, "2 rows added"},
      {kQuendrix + "Alien,1979.,1,57,8\nBrazil,,2,12,7.5\n", {}, "0 rows added, 2 already there"}},
     {"Alien,1979.,1,57,8", "Brazil,,2,12,7.5"}},
    {"two films of one title in different years are two movies",
     {{kImdbNew + "tt1,8,Fargo,98,1996,Crime,Joel Coen\ntt2,9,Fargo,53,2014,Crime,Noah Hawley\n",
       {},
       "2 rows added, 0 already there"}},
     {"Fargo,1996. Crime. Directed by Joel Coen.,1,38,8",
      "Fargo,2014. Crime. Directed by Noah Hawley.,0,53,9"}},
    {"a diary's rewatches are one film with the latest entry's rating",
     {{kDiary + "2021-01-01,Dune,2021,https://boxd.it/a,3,\n"
                "2022-01-01,Dune,2021,https://boxd.it/b,4.5,Yes\n"
                "2023-01-01,Dune,2021,https://boxd.it/c,,Yes\n",
       {},
       "1 row added, 2 already there"}},
     {"Dune,2021.,0,0,9"}},
    {"the old and the new IMDb layout of one film give one movie",
     {{kImdbOld + "\"tt9\",\"Headhunters\",\"Morten Tyldum\",\"7\",\"100\",\"2011\",\"crime\"\n",
       {},
       "1 row added"},
      {kImdbNew + "tt9,7,Headhunters,100,2011,\"Crime, Thriller\",Morten Tyldum\n",
       {},
       "0 rows added, 1 already there, 0 differ"}},
     {"Headhunters,2011. crime. Directed by Morten Tyldum.,1,40,7"}},
    {"an IMDb and a Letterboxd row of one film: the runtime of one, the later rating",
     {{kImdbNew + "tt1,8,Parasite,132,2019,Drama,Bong Joon Ho\n", {}, "1 row added"},
      {kDiary + "2024-01-01,Parasite,2019,https://boxd.it/p,4.5,\n",
       {"--update"},
       "Parasite differs: rating 9 (the catalogue has 8); updated"}},
     {"Parasite,2019. Drama. Directed by Bong Joon Ho.,2,12,9"}},
    {"a rating that differs is listed and left as it is",
     {{kQuendrix + "Alien,1979.,1,57,8\n", {}, "1 row added"},
      {kQuendrix + "Alien,1979. Another description.,1,57,9\n",
       {},
       "Alien differs: rating 9 (the catalogue has 8); left as it is"}},
     {"Alien,1979.,1,57,8"}},
    {"--update gives it the row's rating and length",
     {{kQuendrix + "Alien,1979.,1,57,8\n", {}, "1 row added"},
      {kQuendrix + "Alien,1979. Another description.,2,0,9\n",
       {"--update"},
       "0 rows added, 0 already there, 1 differ (1 updated)"}},
     {"Alien,1979.,2,0,9"}},
    {"--update with --dry-run changes nothing",
     {{kQuendrix + "Alien,1979.,1,57,8\n", {}, "1 row added"},
      {kQuendrix + "Alien,1979.,2,0,9\n", {"--update", "--dry-run"}, "1 would be updated"}},
     {"Alien,1979.,1,57,8"}},
    {"--all adds every row",
     {{kQuendrix + "Alien,1979.,1,57,8\n", {}, "1 row added"},
      {kQuendrix + "Alien,1979.,1,57,8\nAlien,1979.,1,57,8\n", {"--all"}, "2 rows added"}},
     {"Alien,1979.,1,57,8", "Alien,1979.,1,57,8", "Alien,1979.,1,57,8"}},
    {"without a year the description tells movies apart",
     {{kQuendrix +
           "Solaris,Tarkovsky,2,47,9\nSolaris,Soderbergh,1,39,6\nSolaris,Tarkovsky,2,47,9\n",
       {},
       "2 rows added, 1 already there"}},
     {"Solaris,Soderbergh,1,39,6", "Solaris,Tarkovsky,2,47,9"}},
    {"blank rows are counted, not added",
     {{kQuendrix + "Alien,1979.,1,57,8\n,,,,\n\"\",,,,\n",
       {},
       "1 row added, 0 already there, 0 differ, 2 blank"}},
     {"Alien,1979.,1,57,8"}},
};

struct Engine {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    std::string name;
    bool postgres;
};

class MergeTest : public testing::TestWithParam<Engine> {
  protected:
    Program Catalogue(const std::filesystem::path& home) const {
        return transfer_test::Catalogue(home, GetParam().postgres);
    }
};

// Makes an export comparable with Case::rows. Text without any line after the header gives an
// empty list. Duplicates are kept, which the --all case needs to see its three equal rows.
std::vector<std::string> Rows(const std::string& csv) {
    std::vector<std::string> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        // getline cuts at the line feed alone, so a CRLF ending would leave a carriage return that
        // no expected row has.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Export quotes every text; the cases hold no quotes of their own.
        std::erase(line, '"');
        rows.push_back(line);
    }
    // The comparison then does not depend on the order in which an engine returns its rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_P(MergeTest, SameTitleAndYearIsOneMovie) {
    if (GetParam().postgres)
        QUENDRIX_REQUIRE_PG();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that no case sees another's movies on the shared server.
        // Declared before the program, it also outlives it.
        std::unique_ptr<pg_test::TestSchema> schema;
        if (GetParam().postgres)
            schema = std::make_unique<pg_test::TestSchema>();
        testing_support::TempDir home;
        const Program quendrix = Catalogue(home.Path());
        int number = 0;
        for (const Step& step : c.steps) {
            // Each step gets its own file, step1.csv, step2.csv and so on, so a match between
            // steps comes from the catalogue and not from the path.
            const std::filesystem::path file =
                home.Path() / ("step" + std::to_string(++number) + ".csv");
            transfer_test::WriteFile(file, step.file);
            std::vector<std::string> args = {"import"};
            args.insert(args.end(), step.options.begin(), step.options.end());
            args.push_back(file.string());
            const transfer_test::Run run = quendrix(args);
            // Does not end the test: the later steps and the final rows still show how far a
            // failure reaches.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find(step.said), std::string::npos)
                << "no \"" << step.said << "\" in:\n"
                << run.err;
        }
        const transfer_test::Run exported = quendrix({"export"});
        // Without an export there are no rows to compare, so this ends the test, including the
        // cases still to come.
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(Rows(exported.out), c.rows);
    }
}

// Rows enough that the merge's records outgrow its memory and go to its scratch file; a
// tenth of them twice in the file.
std::string LargeFile() {
    std::string text = kQuendrix;
    // Brings a row to about 430 bytes, so the 3300 rows make roughly 1.4 MB.
    const std::string padding(400, 'x');
    for (int i = 0; i < 3300; ++i) {
        // Rows 3000 to 3299 repeat movies 0, 10, 20 up to 2990, once each.
        const int movie = i < 3000 ? i : (i - 3000) * 10;
        // The minutes follow the movie's number, not the row's, so a repeated row agrees with the
        // first and counts as already there, not as differing. There is no year, so the
        // description is what identifies the movie.
        text += "Movie " + std::to_string(movie) + ",Plot " + std::to_string(movie) + " " +
                padding + ",1," + std::to_string(movie % 60) + ",7\n";
    }
    return text;
}

TEST(MergeScratchTest, RecordsInTheFileStillMerge) {
    testing_support::TempDir home;
    const std::filesystem::path scratch = home.Path() / "scratch";
    std::filesystem::create_directory(scratch);
    Program quendrix(home.Path());
    // Set before the first run, so that the scratch file goes to a directory this test can
    // inspect.
    quendrix.Set("TMPDIR", scratch.string());
    const std::filesystem::path file = home.Path() / "large.csv";
    transfer_test::WriteFile(file, LargeFile());
    // The same file is imported twice: first 3000 new movies and 300 repeats, then all 3300 rows
    // are found in the catalogue.
    for (const char* said : {"3000 rows added, 300 already there, 0 differ",
                             "0 rows added, 3300 already there, 0 differ"}) {
        const transfer_test::Run run = quendrix({"import", file.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        // The scratch file never had a name there, and is gone with the run.
        EXPECT_TRUE(std::filesystem::is_empty(scratch));
    }
    EXPECT_EQ(Rows(quendrix({"export"}).out).size(), 3000U);
}

TEST(MergeScratchTest, NoPlaceForItImportsNothing) {
    testing_support::TempDir home;
    Program quendrix(home.Path());
    // Never created, so making a file in it fails.
    const std::filesystem::path missing = home.Path() / "missing";
    quendrix.Set("TMPDIR", missing.string());
    const std::filesystem::path file = home.Path() / "large.csv";
    // A small file would not do here: the records have to outgrow the memory before the merge
    // depends on its scratch file.
    transfer_test::WriteFile(file, LargeFile());
    const transfer_test::Run run = quendrix({"import", file.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the scratch file of the merge in " + missing.string() +
                           " cannot be made: No such file or directory"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    // None of the 3000 movies may remain, not even those read before the failure.
    EXPECT_TRUE(Rows(quendrix({"export"}).out).empty());
}

// Runs the cases once for each engine. The MergeScratchTest tests take no parameter and run once,
// on the program's default catalogue.
INSTANTIATE_TEST_SUITE_P(Engines, MergeTest,
                         testing::Values(Engine{"sqlite", false}, Engine{"postgres", true}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
