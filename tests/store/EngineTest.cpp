// The store against real engines: what goes in comes back out, rows are found by
// position, a delete removes exactly the row chosen.

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/ado/kit/ColumnValue.h"
#include "tests/store/EngineFixture.h"
#include "tests/store/Movies.h"

namespace {

using testing_support::ListAll;
using testing_support::Movie;
using testing_support::Same;
using testing_support::Show;
using testing_support::StoreEngineTest;
using testing_support::Titles;

// Adds each movie, then expects to read them all back as they were, in the same order.
void ExpectRoundTrip(CMovieDatabase& db, const std::vector<CMovieRecord>& movies) {
    for (const CMovieRecord& rec : movies)
        ASSERT_TRUE(db.AddMovie(rec)) << Show(rec);
    const std::vector<CMovieRecord> read = ListAll(db);
    ASSERT_EQ(read.size(), movies.size());
    for (std::size_t i = 0; i < movies.size(); ++i) {
        EXPECT_TRUE(Same(read[i], movies[i]))
            << "stored " << Show(movies[i]) << "\nread   " << Show(read[i]);
    }
}

TEST_P(StoreEngineTest, EmptyTableIsCreatedAndHasNoRows) {
    ExpectQuiet();
    for (int n : {0, 1, -1})
        EXPECT_FALSE(m_db->Navigate(NAV_OPEN, n)) << n;
    EXPECT_FALSE(m_db->DeleteMovie(0));
    EXPECT_TRUE(ListAll(*m_db).empty());
}

TEST_P(StoreEngineTest, TextsAndNumbersRoundTrip) {
    ExpectQuiet();
    ExpectRoundTrip(
        *m_db, {
                   Movie(L"It's", L"Don't 'quote' me, it''s fine", 2, 5, 7.5f),
                   Movie(L"'", L"'", 0, 0, 10.0f),
                   Movie(L"", L"", 0, 0, 0.0f),
                   Movie(L"Tenths", L"0.1 and 9.9", 1, 59, 0.1f),
                   Movie(L"Nines", L"", 999, 59, 9.9f),
                   Movie(L"Am\u00e9lie", L"caf\u00e9 cr\u00e8me", 2, 2, 8.5f),
                   Movie(L"\u5343\u3068\u5343\u5c0b\u306e\u795e\u96a0\u3057",
                         L"\u6620\u753b \U0001F3AC \u05e9\u05dc\u05d5\u05dd e\u0301", 2, 5, 9.0f),
                   Movie(std::wstring(254, L'T') + L"\u00e9", std::wstring(1023, L'd') + L"\u6620"),
               });
}

TEST_P(StoreEngineTest, ApostrophesAreDeleted) {
    ExpectQuiet();
    ASSERT_TRUE(m_db->AddMovie(Movie(L"It's")));
    ASSERT_TRUE(m_db->AddMovie(Movie(L"Keep")));
    EXPECT_TRUE(m_db->DeleteMovie(0));
    EXPECT_EQ(Titles(*m_db), std::vector<std::wstring>{L"Keep"});
}

// Every row as "title|description|hours|minutes|rating", sorted: what a delete left.
std::vector<std::string> Contents(CMovieDatabase& db) {
    std::vector<std::string> rows;
    for (const CMovieRecord& rec : ListAll(db))
        rows.push_back(Show(rec));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The Overview's delete: the row listed at the place of the one with this description.
void DeleteListed(CMovieDatabase& db, const std::wstring& desc, bool expected = true) {
    const std::vector<CMovieRecord> listed = ListAll(db);
    const auto chosen = std::find_if(listed.begin(), listed.end(), [&](const CMovieRecord& rec) {
        return rec.m_strDesc.Str() == desc;
    });
    ASSERT_NE(chosen, listed.end()) << text::ToUtf8(desc);
    EXPECT_EQ(db.DeleteMovie(static_cast<int>(chosen - listed.begin()), chosen->m_strTitle),
              expected);
}

TEST_P(StoreEngineTest, DeleteTakesOnlyTheChosenRow) {
    struct Case {
        const char* name;
        std::vector<CMovieRecord> rows;
        std::wstring chosen;  // the description of the row deleted
    };
    const Case cases[] = {
        {"a series beside the film of its title",
         {Movie(L"Fargo", L"1996", 1, 38, 8.1f), Movie(L"Fargo", L"2014", 0, 53, 8.9f),
          Movie(L"Dune", L"1984"), Movie(L"Dune", L"2021")},
         L"2014"},
        {"the first of two remakes",
         {Movie(L"Suspiria", L"1977"), Movie(L"Suspiria", L"2018")},
         L"1977"},
        {"one of two rows equal in every value",
         {Movie(L"The Thing", L"same"), Movie(L"The Thing", L"same"), Movie(L"Other", L"o")},
         L"same"},
        {"titles that differ in case or a trailing blank",
         {Movie(L"Twin", L"a"), Movie(L"twin", L"b"), Movie(L"Twin ", L"c"), Movie(L"Twin", L"d")},
         L"d"},
        {"an apostrophe", {Movie(L"It's", L"x"), Movie(L"It's", L"y")}, L"y"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RunSql("DELETE FROM Video")) << c.name;
        for (const CMovieRecord& rec : c.rows)
            ASSERT_TRUE(m_db->AddMovie(rec)) << c.name;
        std::vector<std::string> expected = Contents(*m_db);
        const auto gone = std::find_if(c.rows.begin(), c.rows.end(), [&](const CMovieRecord& rec) {
            return rec.m_strDesc.Str() == c.chosen;
        });
        expected.erase(std::find(expected.begin(), expected.end(), Show(*gone)));
        m_recorders.boxes.clear();
        DeleteListed(*m_db, c.chosen);
        EXPECT_EQ(Contents(*m_db), expected) << c.name;
        EXPECT_TRUE(m_recorders.boxes.empty()) << c.name;
    }
}

// Another program moved other rows onto the place listed: nothing is deleted, the user is
// told, and the next listing shows the table as it is.
TEST_P(StoreEngineTest, DeleteOfARowAnotherProgramChangedTakesNothing) {
    for (const wchar_t* title : {L"A", L"B", L"C"})
        ASSERT_TRUE(m_db->AddMovie(Movie(title, title)));
    const std::vector<std::wstring> listed = Titles(*m_db);
    ASSERT_TRUE(
        RunSql("UPDATE Video SET sTitle = 'Z' WHERE sDesc = '" + text::ToUtf8(listed[1]) + "'"));
    EXPECT_FALSE(m_db->DeleteMovie(1, listed[1].c_str()));
    EXPECT_EQ(m_recorders.boxes, std::vector<std::wstring>{L"80040e23"});
    EXPECT_EQ(Titles(*m_db).size(), 3u);
    ASSERT_TRUE(RunSql("DELETE FROM Video WHERE sDesc = '" + text::ToUtf8(listed[0]) + "'"));
    m_recorders.boxes.clear();
    EXPECT_FALSE(m_db->DeleteMovie(2, listed[2].c_str()));
    EXPECT_EQ(Titles(*m_db).size(), 2u);
}

TEST_P(StoreEngineTest, RowsByPosition) {
    ExpectQuiet();
    for (const wchar_t* title : {L"A", L"B", L"C"})
        ASSERT_TRUE(m_db->AddMovie(Movie(title)));
    const std::vector<std::wstring> order = Titles(*m_db);
    ASSERT_EQ(order.size(), 3u);
    for (int n = -2; n <= 4; ++n) {
        const bool reached = m_db->Navigate(NAV_OPEN, n);
        EXPECT_EQ(reached, n < 3) << n;
        CMovieRecord rec;
        rec.m_strTitle = L"unread";
        if (reached) {
            EXPECT_TRUE(m_db->GetCurrentMovie(rec));
            EXPECT_EQ(rec.m_strTitle.Str(), order[static_cast<std::size_t>(std::max(n, 0))]) << n;
        }
    }
    // Two positionings in a row: the second starts afresh.
    EXPECT_TRUE(m_db->Navigate(NAV_OPEN, 2));
    EXPECT_TRUE(m_db->Navigate(NAV_OPEN, 1));
    CMovieRecord rec;
    EXPECT_TRUE(m_db->GetCurrentMovie(rec));
    EXPECT_TRUE(m_db->GetCurrentMovie(rec));
    EXPECT_EQ(rec.m_strTitle.Str(), order[1]);

    EXPECT_FALSE(m_db->DeleteMovie(3));
    EXPECT_EQ(Titles(*m_db).size(), 3u);
}

TEST_P(StoreEngineTest, StepsStopAtBothEndsAndGoOnFromThere) {
    ExpectQuiet();
    for (const wchar_t* title : {L"A", L"B"})
        ASSERT_TRUE(m_db->AddMovie(Movie(title)));
    const std::vector<std::wstring> order = Titles(*m_db);
    const auto current = [this] {
        CMovieRecord rec;
        m_db->GetCurrentMovie(rec);
        return rec.m_strTitle.Str();
    };
    ASSERT_TRUE(m_db->Navigate(NAV_OPEN, 0));
    EXPECT_FALSE(m_db->Navigate(NAV_MOVE, -1));
    EXPECT_TRUE(m_db->Navigate(NAV_MOVE, 1));
    EXPECT_EQ(current(), order[0]);
    EXPECT_TRUE(m_db->Navigate(NAV_MOVE, 1));
    EXPECT_EQ(current(), order[1]);
    EXPECT_FALSE(m_db->Navigate(NAV_MOVE, 1));
    EXPECT_TRUE(m_db->Navigate(NAV_MOVE, -1));
    EXPECT_EQ(current(), order[1]);
    EXPECT_TRUE(m_db->Navigate(NAV_MOVE, -1));
    EXPECT_EQ(current(), order[0]);
    for (int n : {0, 2, -2})
        EXPECT_TRUE(m_db->Navigate(NAV_MOVE, n));
    EXPECT_EQ(current(), order[0]);
}

TEST_P(StoreEngineTest, AddAndDeleteLeaveTheRowsClosed) {
    ExpectQuiet();
    ASSERT_TRUE(m_db->AddMovie(Movie(L"A")));
    ASSERT_TRUE(m_db->Navigate(NAV_OPEN, 0));
    ASSERT_TRUE(m_db->AddMovie(Movie(L"B")));
    CMovieRecord rec = Movie(L"untouched");
    EXPECT_FALSE(m_db->GetCurrentMovie(rec));
    EXPECT_EQ(rec.m_strTitle.Str(), L"untouched");
    ASSERT_TRUE(m_db->DeleteMovie(0));
    EXPECT_FALSE(m_db->GetCurrentMovie(rec));
    EXPECT_EQ(Titles(*m_db).size(), 1u);
}

// Titles built from the pieces that break careless quoting, seeded from the test's name so
// a failure repeats exactly. Each is read back as written and deleted by its row alone.
TEST_P(StoreEngineTest, GeneratedTitlesRoundTripAndDelete) {
    ExpectQuiet();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(name)));
    std::vector<CMovieRecord> movies;
    for (int i = 0; i < 120; ++i) {
        const std::wstring title = testing_support::HostileText(random, 1, 6);
        const std::wstring desc = testing_support::HostileText(random, 0, 8);
        movies.push_back(Movie(title.substr(0, 200), desc, i, i % 60, static_cast<float>(i % 11)));
    }
    ExpectRoundTrip(*m_db, movies);

    // Deleting row 0 again and again removes exactly that row each time.
    std::vector<std::wstring> left = Titles(*m_db);
    while (!left.empty()) {
        const std::wstring title = left.front();
        ASSERT_TRUE(m_db->DeleteMovie(0, title.c_str())) << text::ToPrintable(text::ToUtf8(title));
        left.erase(left.begin());
        std::vector<std::wstring> now = Titles(*m_db);
        std::vector<std::wstring> expected = left;
        std::sort(now.begin(), now.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(now, expected) << "after deleting " << text::ToPrintable(text::ToUtf8(title));
        left = Titles(*m_db);
    }
}

// Rows another program wrote, with NULLs and values of other types than the table's.
TEST_P(StoreEngineTest, RowsWrittenByOtherPrograms) {
    ExpectQuiet();
    std::vector<CMovieRecord> expected;
    if (IsSqlite()) {
        ASSERT_TRUE(
            RunSql("INSERT INTO Video VALUES (NULL, NULL, NULL, NULL, NULL);"
                   "INSERT INTO Video VALUES ('text in numbers', 'd', 'x12', ' 42 ', 'high');"
                   "INSERT INTO Video VALUES ('huge', 'h', 99999999999, -99999999999, 1e308);"
                   "INSERT INTO Video VALUES ('fractions', 'f', 3.7, '7.5', '7.25');"
                   "INSERT INTO Video VALUES (42, 3.25, 1, 2, 3);"
                   // NULs, a character beyond the BMP, a BLOB with bytes that are not UTF-8.
                   "INSERT INTO Video VALUES (CAST(X'61006200F09F8EAC' AS TEXT), X'FF00C3BC', "
                   "CAST(X'2037' AS TEXT), X'38', 1);"));
        using namespace std::string_literals;
        expected = {Movie(L"", L"", 0, 0, 0.0f),
                    Movie(L"text in numbers", L"d", 0, 42, 0.0f),
                    Movie(L"huge", L"h", 0, 0, 0.0f),
                    Movie(L"fractions", L"f", 3, 7, 7.25f),
                    Movie(L"42", L"3.25", 1, 2, 3.0f),
                    Movie(L"a\0b\0\U0001F3AC"s, L"\uFFFD\0\u00fc"s, 7, 8, 1.0f)};
    } else {
        ASSERT_TRUE(
            RunSql("INSERT INTO Video VALUES (NULL, NULL, NULL, NULL, NULL);"
                   "INSERT INTO Video VALUES ('bounds', 'd', 2147483647, -2147483648, 1e308);"
                   "INSERT INTO Video VALUES ('not a number', '', 0, 0, 'NaN');"
                   "INSERT INTO Video VALUES ('42', '3.25', 1, 2, 3);"));
        expected = {Movie(L"", L"", 0, 0, 0.0f),
                    Movie(L"bounds", L"d", 2147483647, -2147483647 - 1, 0.0f),
                    Movie(L"not a number", L"", 0, 0, 0.0f), Movie(L"42", L"3.25", 1, 2, 3.0f)};
    }
    const std::vector<CMovieRecord> read = ListAll(*m_db);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(Same(read[i], expected[i]))
            << "expected " << Show(expected[i]) << "\nread     " << Show(read[i]);
    }
    EXPECT_TRUE(m_db->DeleteMovie(static_cast<int>(expected.size()) - 1));
    EXPECT_EQ(ListAll(*m_db).size(), expected.size() - 1);
}

// A title that does not come back exactly as stored (NULL, a BLOB, text that is not valid
// UTF-8, text cut at the size bound) is no key of the delete: the chosen row goes, its
// look-alike (a title that really is the text delivered) stays. Row 0 is the chosen one.
TEST_P(StoreEngineTest, RowsWhoseTitleIsNotExactAreDeletedAlone) {
    struct Case {
        const char* name;
        std::string rows;
    };
    const std::string values = ", 'd', 1, 2, 3);";
    const std::string longer = std::to_string(ado::kMaxTextBytes + 2);
    const std::string bound = std::to_string(ado::kMaxTextBytes);
    const std::string lookAlike = "INSERT INTO Video VALUES (";
    std::vector<Case> cases = {
        {"NULL", "INSERT INTO Video VALUES (NULL" + values + lookAlike + "''" + values},
    };
    if (IsSqlite()) {
        const auto repeated = [](const std::string& n) {
            return "replace(hex(zeroblob(" + n + ")), '00', 'L')";
        };
        cases.push_back({"not valid UTF-8", "INSERT INTO Video VALUES (CAST(X'426164FF' AS TEXT)" +
                                                values + lookAlike + "'Bad' || char(65533)" +
                                                values});
        cases.push_back({"a BLOB", "INSERT INTO Video VALUES (X'41424344'" + values + lookAlike +
                                       "'ABCD'" + values});
        cases.push_back({"cut at the size bound", "INSERT INTO Video VALUES (" + repeated(longer) +
                                                      values + lookAlike + repeated(bound) +
                                                      values});
    } else {
        // Another program widened the title column (while the store is away: its open
        // rows would hold the change back).
        m_db.reset();
        ASSERT_TRUE(RunSql("ALTER TABLE Video ALTER COLUMN sTitle TYPE text"));
        m_db.emplace();
        cases.push_back({"cut at the size bound", "INSERT INTO Video VALUES (repeat('L', " +
                                                      longer + ")" + values + lookAlike +
                                                      "repeat('L', " + bound + ")" + values});
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(RunSql("DELETE FROM Video;" + c.rows)) << c.name;
        const std::vector<std::wstring> titles = Titles(*m_db);
        ASSERT_EQ(titles.size(), 2u) << c.name;
        // Both list alike; the one the engine holds exactly is the one left.
        EXPECT_EQ(titles[0], titles[1]) << c.name;
        m_recorders.boxes.clear();
        EXPECT_TRUE(m_db->DeleteMovie(0, titles[0].c_str())) << c.name;
        EXPECT_TRUE(m_recorders.boxes.empty()) << c.name;
        ASSERT_TRUE(RunSql("DELETE FROM Video WHERE sTitle = " +
                           c.rows.substr(c.rows.rfind(lookAlike) + lookAlike.size(),
                                         c.rows.size() - values.size() - c.rows.rfind(lookAlike) -
                                             lookAlike.size())))
            << c.name;
        EXPECT_TRUE(ListAll(*m_db).empty()) << c.name << ": the look-alike was the one deleted";
    }
}

// Add Movie on a SQLite catalogue whose disk is full: the user sees the code, and nothing
// of the row lands. The disk is a small tmpfs the test mounts (as root).
TEST_P(StoreEngineTest, AddMovieOnAFullDiskShowsItsCodeAndLandsNothing) {
    if (!IsSqlite())
        GTEST_SKIP() << "the server's disk is not the test's to fill";
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small filesystem needs root";
    m_db.reset();
    const std::filesystem::path small = m_dir.Path() / "small";
    std::filesystem::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    ::setenv("QUENDRIX_SERVER", ("sqlite:" + small.string()).c_str(), 1);
    m_db.emplace();
    EXPECT_FALSE(m_db->Navigate(NAV_OPEN, 0));
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(64 * 1024, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    m_recorders.boxes.clear();
    EXPECT_FALSE(m_db->AddMovie(Movie(L"Too much", std::wstring(1000, L'd'))));
    EXPECT_EQ(m_recorders.boxes.size(), 1u);
    std::filesystem::remove(small / "filler");
    EXPECT_TRUE(ListAll(*m_db).empty());
    // Room again: the next Add Movie lands.
    EXPECT_TRUE(m_db->AddMovie(Movie(L"Fits")));
    EXPECT_EQ(Titles(*m_db), std::vector<std::wstring>{L"Fits"});
    m_db.reset();
    ::umount2(small.c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreEngineTest,
                         testing::ValuesIn(testing_support::StoreEngines()),
                         [](const testing::TestParamInfo<std::string>& test) {
                             return test.param;
                         });

}  // namespace
