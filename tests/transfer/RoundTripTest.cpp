// What export writes, import reads back exactly: export, import into an empty catalogue
// and export again give the same bytes, for titles and descriptions built to break
// quoting, every plane of Unicode and the longest title the table holds, in both
// formats, on SQLite and on the PostgreSQL server of the test setup; copy moves the same
// catalogue whole; usage and a catalogue that cannot be opened get their exit status.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/store/Movies.h"
#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"
#include "tests/transfer/TransferRun.h"

namespace {
using movie_file::Movie;
using transfer_test::Program;
using transfer_test::ReadFile;

std::vector<Movie> HostileMovies() {
    std::mt19937 random(20261222);
    std::vector<Movie> movies;
    // A character of every plane, the last character of all, the replacement character
    // and a byte-order mark inside the text.
    std::wstring planes = L"\u00e9\uFFFD\uFEFF";
    for (wchar_t plane = 1; plane <= 16; ++plane)
        planes += static_cast<wchar_t>(plane * 0x10000 + 0x348);
    planes += L"\U0010FFFD";
    movies.push_back({text::ToUtf8(planes), text::ToUtf8(planes + planes), 2, 5, 7.5});
    movies.push_back({text::ToUtf8(std::wstring(254, L'\U0001F3AC') + L"\u6620"),
                      text::ToUtf8(std::wstring(1024, L'\U00010348')), 12, 59, 10});
    movies.push_back({"", "", 0, 0, 0});
    movies.push_back({"tab\there", "\"quoted\", \"comma\"\r\nline\nline\r", 1, 1, 0.1});
    for (int i = 0; i < 150; ++i) {
        movies.push_back(
            {text::ToUtf8(testing_support::HostileText(random, 1, 6).substr(0, 200)),
             text::ToUtf8(testing_support::HostileText(random, 0, 8)), i % 13, i % 60,
             (i % 21) / 2.0 + (i % 3) / 10.0 > 10 ? 9.9 : (i % 21) / 2.0 + (i % 3) / 10.0});
    }
    return movies;
}

struct Target {
    std::string name;
    bool postgres;
};

class RoundTripTest : public ::testing::TestWithParam<Target> {
  protected:
    void SetUp() override {
        if (GetParam().postgres) {
            QUENDRIX_REQUIRE_PG();
            m_schema = std::make_unique<pg_test::TestSchema>();
        }
        movie_file::MovieFile(m_source.CatalogueFile()).Reset(HostileMovies());
    }

    // The empty catalogue the export goes into.
    Program Empty(const std::filesystem::path& home) const {
        return transfer_test::Catalogue(home, GetParam().postgres);
    }

    testing_support::TempDir m_sourceDir;
    testing_support::TempDir m_targetDir;
    Program m_source{m_sourceDir.Path()};
    std::unique_ptr<pg_test::TestSchema> m_schema;
};

TEST_P(RoundTripTest, ExportImportExportGivesTheSameBytes) {
    for (const std::string format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        testing_support::TempDir home;
        const Program target = Empty(home.Path());
        const std::string first = (home.Path() / ("first." + format)).string();
        auto run = m_source({"export", "--format=" + format, first});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(std::to_string(HostileMovies().size()) + " rows written"),
                  std::string::npos)
            << run.err;
        run = target({"import", "--format=" + format, first});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(" 0 refused"), std::string::npos) << run.err;
        run = target({"export", "--format=" + format});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == ReadFile(first)) << "the second export differs from the first";
        if (GetParam().postgres) {
            // The next format starts from an empty table again.
            ASSERT_TRUE(m_schema->Psql("DROP TABLE Video"));
        }
    }
}

TEST_P(RoundTripTest, CopyMovesTheWholeCatalogueAndRefusesAFullTarget) {
    const Program target = Empty(m_targetDir.Path());
    const std::string to = GetParam().postgres ? text::ToUtf8(pg_test::Server())
                                               : "sqlite:" + (m_targetDir.Path() / "db").string();
    if (GetParam().postgres) {
        transfer_test::SignIn(m_source);
    }
    auto run = m_source({"copy", "--to=" + to});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string copied = target({"export"}).out;
    EXPECT_TRUE(copied == m_source({"export"}).out) << "the copy differs from its source";

    run = m_source({"copy", "--to=" + to});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("already holds movies; give --append"), std::string::npos) << run.err;
    EXPECT_TRUE(target({"export"}).out == copied);

    // --append merges: every movie is there already, nothing is added.
    run = m_source({"copy", "--append", "--to=" + to});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("0 rows copied to "), std::string::npos) << run.err;
    EXPECT_TRUE(target({"export"}).out == copied) << "--append copied movies already there";

    run = m_source({"copy", "--append", "--all", "--to=" + to});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string doubled = target({"export"}).out;
    const std::string rows = copied.substr(copied.find('\n') + 1);
    EXPECT_TRUE(doubled == copied + rows) << "--all did not add the catalogue after its rows";
}

INSTANTIATE_TEST_SUITE_P(Engines, RoundTripTest,
                         ::testing::Values(Target{"sqlite", false}, Target{"postgres", true}),
                         [](const auto& test) { return test.param.name; });

// Rows another program wrote may break the Add Movie page's rules: copy lists and leaves
// them out, or with --strict copies nothing.
TEST(CopyTest, RowsBreakingTheRulesAreListedOrRefuseTheCopy) {
    testing_support::TempDir source, target;
    const Program quendrix(source.Path());
    movie_file::MovieFile(quendrix.CatalogueFile())
        .Reset({{"Good", "", 1, 2, 3}, {"Too long", "", 99, 0, 5}, {"Also good", "", 0, 0, 0}});
    const std::string to = "sqlite:" + (target.Path() / "db").string();
    auto run = quendrix({"copy", "--strict", "--to=" + to});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("row 2: hours 99 is outside 0 to 12; with --strict"), std::string::npos)
        << run.err;
    EXPECT_EQ(movie_file::MovieFile(target.Path() / "db" / "test.db").Rows().size(), 0u);

    run = quendrix({"copy", "--to=" + to});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("row 2: hours 99 is outside 0 to 12; row not copied"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("2 rows copied to " + to + ", 0 already there, 0 differ, 1 refused"),
              std::string::npos)
        << run.err;
    const std::vector<Movie> copied =
        movie_file::MovieFile(target.Path() / "db" / "test.db").Rows();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[1], (Movie{"Also good", "", 0, 0, 0}));
}

// A row the server refuses (here by a constraint of the table's that the file's checks do
// not know) stops the import, which says so and leaves the catalogue as it was, however
// far past that row the import had sent its rows.
TEST(ServerImportTest, ARowTheServerRefusesLeavesTheCatalogueUnchanged) {
    QUENDRIX_REQUIRE_PG();
    pg_test::TestSchema schema;
    ASSERT_TRUE(
        schema.Psql("CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, "
                    "nMinute int, fRating float, CHECK (sTitle <> 'Refused')); INSERT "
                    "INTO Video VALUES ('Kept', '', 1, 2, 3)"));
    testing_support::TempDir home;
    Program quendrix(home.Path(), text::ToUtf8(pg_test::Server()));
    transfer_test::SignIn(quendrix);
    std::string csv = "title,description,hours,minutes,rating\n";
    for (int i = 0; i < 2000; ++i)
        csv += i == 700 ? "Refused,,1,2,3\n" : "Movie " + std::to_string(i) + ",,1,2,3\n";
    transfer_test::WriteFile(home.Path() / "in.csv", csv);
    const std::string before = quendrix({"export"}).out;
    ASSERT_NE(before.find("Kept"), std::string::npos);

    const auto run = quendrix({"import", (home.Path() / "in.csv").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("23514"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    EXPECT_TRUE(quendrix({"export"}).out == before) << "the catalogue changed";
}

TEST(CommandLineTest, BadUsageIsStatusTwoAndEachCommandHasItsHelp) {
    testing_support::TempDir dir;
    const Program quendrix(dir.Path());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"import", "--bogus"},
                                               {"import", "--format=xml", "a"},
                                               {"import", "--encoding"},
                                               {"export", "a.csv", "b.csv"},
                                               {"export", "--strict"},
                                               {"copy"},
                                               {"copy", "--to=x", "file"}}) {
        const auto run = quendrix(args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1 % args.size()] << ": " << run.err;
        EXPECT_NE(run.err.find("Try 'quendrix " + args[0] + " --help'"), std::string::npos)
            << run.err;
    }
    // A target holding a password is refused before anything could print it.
    for (const std::string to :
         {"postgresql://u:pw-said@db.invalid", "u:pw-said@db.invalid",
          "postgresql://db.invalid/?password=pw-said", "host=db.invalid password=pw-said"}) {
        const auto run = quendrix({"copy", "--to=" + to});
        EXPECT_EQ(run.status, 2) << to << ": " << run.err;
        EXPECT_NE(run.err.find("password setting"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("pw-said"), std::string::npos) << run.err;
    }
    for (const std::string command : {"import", "export", "copy"}) {
        const auto run = quendrix({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: quendrix " + command, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// No terminal, no sheet: the failed connection is one clear message and status 1.
TEST(CommandLineTest, ACatalogueThatCannotBeOpenedIsStatusOne) {
    testing_support::TempDir dir;
    // A folder that cannot be made: a file stands where its parent would be.
    transfer_test::WriteFile(dir.Path() / "file", "");
    const Program quendrix(dir.Path(), "sqlite:" + (dir.Path() / "file" / "db").string());
    const std::string elsewhere = "sqlite:" + (dir.Path() / "elsewhere").string();
    transfer_test::WriteFile(dir.Path() / "a.csv", "title,description,hours,minutes,rating\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"import", (dir.Path() / "a.csv").string()},
                                               {"export"},
                                               {"copy", "--to=" + elsewhere}}) {
        const auto run = quendrix(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("Could not connect to sqlite:"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("quendrix " + args[0] + ": cannot open the catalogue"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace

namespace {
// A copy onto the catalogue itself would double every movie: refused as bad usage under
// every spelling of its folder, and the catalogue stays as it was.
TEST(CopyTest, OntoItselfUnderAnySpellingIsRefused) {
    testing_support::TempDir home;
    const Program quendrix(home.Path());
    const std::filesystem::path db = home.Path() / "db";
    movie_file::MovieFile(quendrix.CatalogueFile()).Reset({{"Alien", "", 1, 57, 8}});
    std::filesystem::create_directories(home.Path() / "elsewhere");
    std::filesystem::create_symlink(db, home.Path() / "link");
    for (const std::string& to :
         {"sqlite:" + db.string(), "sqlite:" + db.string() + "/", "sqlite:" + db.string() + "/.",
          "sqlite:" + (home.Path() / "elsewhere" / ".." / "db").string(),
          "sqlite:" + (home.Path() / "link").string()}) {
        const transfer_test::Run run = quendrix({"copy", "--append", "--to=" + to});
        EXPECT_EQ(run.status, 2) << to << ": " << run.err;
        EXPECT_NE(run.err.find("the target is the catalogue itself"), std::string::npos) << run.err;
    }
    EXPECT_EQ(movie_file::MovieFile(quendrix.CatalogueFile()).Rows().size(), 1u);
}
}  // namespace

namespace {
// An export that replaces a file keeps the file's permissions, and clears away what an
// earlier export killed midway left beside it; a pending file another export is writing
// (locked) stays.
TEST(ExportFileTest, KeepsTheModeAndRemovesStalePartials) {
    testing_support::TempDir home;
    const Program quendrix(home.Path());
    movie_file::MovieFile(quendrix.CatalogueFile()).Reset({{"Alien", "", 1, 57, 8}});
    const std::filesystem::path out = home.Path() / "movies.csv";
    transfer_test::WriteFile(out, "old\n");
    std::filesystem::permissions(
        out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::filesystem::path stale = home.Path() / "movies.csv.partial-Ab12Cd";
    const std::filesystem::path busy = home.Path() / "movies.csv.partial-Zz99Yy";
    const std::filesystem::path other = home.Path() / "other.csv.partial-Ab12Cd";
    for (const auto& file : {stale, busy, other})
        transfer_test::WriteFile(file, "half");
    const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const transfer_test::Run run = quendrix({"export", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(transfer_test::ReadFile(out).find("Alien"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(busy));
    EXPECT_TRUE(std::filesystem::exists(other));
    ::close(held);
}
}  // namespace
