// Two programs on one catalogue: two worker processes add and delete movies on the same
// SQLite file, or the same PostgreSQL database, at the same time. Afterwards the file is
// sound, and every add either landed (its movie is in the table, or a delete statement
// named it) or showed its failure code; no movie is in the table twice or from nowhere.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"
#include "tests/faults/FaultyCatalogue.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

// Starts two worker processes on one catalogue, waits for both to end, and then holds what they
// logged against the titles left in the table. The workers write tab-separated lines, which
// ReadLog splits into fields and CheckLogs judges, so the logs may be read only after both workers
// have ended. The SQLite and the PostgreSQL test differ in how the catalogue is set up and how the
// titles are read back.
constexpr const char* kSeconds = "3";
constexpr const char* kRounds = "2000";
// Finish counts this from its own call, so the second worker gets a fresh 60 seconds after the
// first has been waited for. It must stay well above the time a healthy worker takes.
constexpr auto kPatience = std::chrono::seconds(60);

// One log line cut at its tabs. The first field tells the kind: a good connect line has two
// fields, an add line four and a delete line six.
struct Line {
    std::vector<std::string> fields;
};

std::vector<Line> ReadLog(const std::filesystem::path& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        Line line;
        std::stringstream split(text);
        for (std::string field; std::getline(split, field, '\t');)
            line.fields.push_back(field);
        // getline yields no field after a closing tab, so the empty last field is put back here.
        // Without it an add that showed no failure would have three fields instead of four and
        // count as torn.
        if (!text.empty() && text.back() == '\t')
            line.fields.push_back("");
        lines.push_back(line);
    }
    return lines;
}

// Starts the worker; what it prints goes to the log's name with .out added.
testing_support::Child Start(const std::string& name, const std::filesystem::path& log) {
    testing_support::ChildOptions options;
    options.outputFile = log.string() + ".out";
    return testing_support::Child({QUENDRIX_WORKER, name, log.string(), kSeconds, kRounds},
                                  options);
}

// Waits for the worker, killing it when it runs past all patience; answers whether it
// ended by itself with status 0.
bool Finish(testing_support::Child& child) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::optional<testing_support::ChildResult> result;
    while (!(result = child.TryWait())) {
        if (std::chrono::steady_clock::now() > deadline) {
            child.Signal(SIGKILL);
            ADD_FAILURE() << "a worker hung";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return result->Succeeded();
}

struct Tally {
    int added = 0;
    int refused = 0;  // adds that showed their failure code
    int deleted = 0;
    int deleteRefused = 0;  // the row no longer held the movie chosen, or was gone
};

// Checks both workers' logs against the titles the table holds at the end.
Tally CheckLogs(const std::vector<std::vector<Line>>& logs,
                const std::vector<std::string>& finalTitles) {
    // Eight lowercase hex digits, the first from 8 up, so the top bit is set as in a failing
    // HRESULT: 80004005 matches, 00000001 does not.
    static const std::regex kCode("[89a-f][0-9a-f]{7}");  // what ReportError shows
    Tally tally;
    // A multiset, since a set would swallow the second copy of a title and hide a movie that is in
    // the table twice.
    std::multiset<std::string> inTable(finalTitles.begin(), finalTitles.end());
    std::set<std::string> deletedTitles;
    std::set<std::string> landed;
    // Deletes are gathered from both logs before any add is judged: one worker may delete what the
    // other added, and that add must not look vanished.
    for (const std::vector<Line>& log : logs) {
        for (const Line& line : log) {
            const std::vector<std::string>& f = line.fields;
            if (f.size() != 6 || f[0] != "delete")
                continue;
            // A delete names the movie its program listed on the row, or none at all.
            EXPECT_TRUE(f[3] == "-" || f[3] == f[2])
                << "a delete of row " << f[1] << " chosen as " << f[2] << " named " << f[3];
            if (f[4] == "1") {
                deletedTitles.insert(f[3]);
                ++tally.deleted;
            } else {
                // An empty last field is accepted here, unlike for a refused add: a delete may be
                // turned down without showing a code.
                ++tally.deleteRefused;
                EXPECT_TRUE(f[5].empty() || std::regex_match(f[5], kCode)) << f[5];
            }
        }
    }
    for (const std::vector<Line>& log : logs) {
        if (log.empty()) {
            ADD_FAILURE() << "a worker wrote nothing";
            continue;
        }
        EXPECT_EQ(log.front().fields, (std::vector<std::string>{"connect", ""}))
            << "a worker could not connect";
        for (const Line& line : log) {
            const std::vector<std::string>& f = line.fields;
            if (f.empty() || f[0] != "add")
                continue;
            if (f.size() != 4u) {
                ADD_FAILURE() << "a torn log line";
                continue;
            }
            const std::string& title = f[1];
            const bool answered = f[2] == "1";
            const std::string& boxes = f[3];
            if (answered) {
                ++tally.added;
                landed.insert(title);
                EXPECT_EQ(boxes, "") << title << ": added, yet the user saw a failure";
                // Either place will do, as a landed movie may have been deleted since. Titles are
                // the only link between logs and table, so this holds only while no two adds share
                // a title.
                EXPECT_TRUE(inTable.count(title) == 1 || deletedTitles.count(title) == 1)
                    << title << " vanished: not in the table and no delete named it";
            } else {
                ++tally.refused;
                EXPECT_TRUE(std::regex_match(boxes, kCode))
                    << title << ": the add failed without showing its code (" << boxes << ")";
                EXPECT_EQ(inTable.count(title), 0u) << title << ": refused, yet in the table";
            }
        }
    }
    // The other direction: from the table back to the logs, to find doubled movies and movies no
    // worker claims to have added.
    for (const std::string& title : inTable) {
        EXPECT_EQ(inTable.count(title), 1u) << title << " is in the table twice";
        EXPECT_EQ(landed.count(title), 1u) << title << " is in the table, yet no add landed it";
    }
    return tally;
}

void Print(const std::string& engine, const Tally& tally, std::size_t left) {
    std::cout << engine << ": " << tally.added << " adds landed, " << tally.refused
              << " refused with their code, " << tally.deleted << " deletes, "
              << tally.deleteRefused << " deletes refused (the row had changed), " << left
              << " movies left" << std::endl;
}

class TwoProgramsTest : public testing::Test {
  protected:
    std::vector<std::vector<Line>> RunWorkers() {
        testing_support::Child first = Start("first", m_dir.Path() / "first.log");
        testing_support::Child second = Start("second", m_dir.Path() / "second.log");
        EXPECT_TRUE(Finish(first)) << "the first worker failed";
        EXPECT_TRUE(Finish(second)) << "the second worker failed";
        return {ReadLog(m_dir.Path() / "first.log"), ReadLog(m_dir.Path() / "second.log")};
    }

    TempDir m_dir;
};

TEST_F(TwoProgramsTest, OnOneSqliteFile) {
    const faults::FaultyCatalogue catalogue(m_dir.Path() / "data");
    const std::vector<std::vector<Line>> logs = RunWorkers();

    ASSERT_TRUE(std::filesystem::exists(catalogue.File())) << "the workers left no file";
    movie_file::MovieFile file(catalogue.File());
    EXPECT_EQ(file.IntegrityCheck(), "ok");
    std::vector<std::string> titles;
    for (const movie_file::Movie& movie : file.Rows())
        titles.push_back(movie.title);
    const Tally tally = CheckLogs(logs, titles);
    // Workers that only connected would pass CheckLogs on an empty table, so at least one add and
    // one delete must have gone through.
    EXPECT_GT(tally.added, 0);
    EXPECT_GT(tally.deleted, 0);
    Print("SQLite", tally, titles.size());
}

TEST_F(TwoProgramsTest, OnOnePostgresDatabase) {
    QUENDRIX_REQUIRE_PG();
    pg_test::TestSchema schema;
    const faults::FaultyCatalogue catalogue(text::ToUtf8(pg_test::Server()),
                                            text::ToUtf8(pg_test::User()),
                                            text::ToUtf8(pg_test::Password()));
    const std::vector<std::vector<Line>> logs = RunWorkers();

    const faults::Listing listing = faults::NextStart();
    EXPECT_TRUE(listing.boxes.empty()) << "reading the table back failed";
    const Tally tally = CheckLogs(logs, listing.titles);
    EXPECT_GT(tally.added, 0);
    EXPECT_GT(tally.deleted, 0);
    Print("PostgreSQL", tally, listing.titles.size());
}

}  // namespace
