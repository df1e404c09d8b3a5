// The store against real engines: what goes in comes back out, rows are found by
// position, deletes remove every movie of the title.

#include <algorithm>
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

TEST_P(StoreEngineTest, DeleteRemovesEveryMovieOfTheTitle) {
    ExpectQuiet();
    for (const wchar_t* title : {L"Twin", L"Other", L"Twin", L"twin", L"Twin "}) {
        ASSERT_TRUE(m_db->AddMovie(Movie(title)));
    }
    const std::vector<std::wstring> titles = Titles(*m_db);
    const int last =
        static_cast<int>(std::find(titles.rbegin(), titles.rend(), L"Twin") - titles.rbegin());
    EXPECT_TRUE(m_db->DeleteMovie(static_cast<int>(titles.size()) - 1 - last));
    std::vector<std::wstring> left = Titles(*m_db);
    std::sort(left.begin(), left.end());
    // Exact text comparison: other case and trailing spaces are other titles.
    EXPECT_EQ(left, (std::vector<std::wstring>{L"Other", L"Twin ", L"twin"}));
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

    // Deleting row 0 again and again removes exactly the movies of its title each time.
    std::vector<std::wstring> left = Titles(*m_db);
    while (!left.empty()) {
        const std::wstring title = left.front();
        ASSERT_TRUE(m_db->DeleteMovie(0)) << text::ToPrintable(text::ToUtf8(title));
        std::erase(left, title);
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
                   "INSERT INTO Video VALUES (42, 3.25, 1, 2, 3);"));
        expected = {Movie(L"", L"", 0, 0, 0.0f), Movie(L"text in numbers", L"d", 0, 42, 0.0f),
                    Movie(L"huge", L"h", 0, 0, 0.0f), Movie(L"fractions", L"f", 3, 7, 7.25f),
                    Movie(L"42", L"3.25", 1, 2, 3.0f)};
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

// A title that does not come back exactly as stored never names the delete: the chosen
// movie cannot be named by it, and a movie whose title really is the text delivered must
// stay. Row 0 is the chosen one, row 1 its look-alike; nothing is deleted, the code is shown.
TEST_P(StoreEngineTest, TitlesNotDeliveredExactlyAreNeverTheDeletesKey) {
    struct Case {
        const char* name;
        std::string rows;
        const wchar_t* box;
    };
    const std::string values = ", 'd', 1, 2, 3);";
    const std::string longer = std::to_string(ado::kMaxTextBytes + 2);
    const std::string bound = std::to_string(ado::kMaxTextBytes);
    std::vector<Case> cases = {
        {"NULL",
         "INSERT INTO Video VALUES (NULL" + values + "INSERT INTO Video VALUES (''" + values,
         L"800a0d5d"},
    };
    if (IsSqlite()) {
        const auto repeated = [](const std::string& n) {
            return "replace(hex(zeroblob(" + n + ")), '00', 'L')";
        };
        cases.push_back({"not valid UTF-8",
                         "INSERT INTO Video VALUES (CAST(X'426164FF' AS TEXT)" + values +
                             "INSERT INTO Video VALUES ('Bad' || char(65533)" + values,
                         L"800a0e8c"});
        cases.push_back({"a BLOB",
                         "INSERT INTO Video VALUES (X'41424344'" + values +
                             "INSERT INTO Video VALUES ('ABCD'" + values,
                         L"800a0e8c"});
        cases.push_back({"cut at the size bound",
                         "INSERT INTO Video VALUES (" + repeated(longer) + values +
                             "INSERT INTO Video VALUES (" + repeated(bound) + values,
                         L"800a0e8c"});
    } else {
        // Another program widened the title column (while the store is away: its open
        // rows would hold the change back).
        m_db.reset();
        ASSERT_TRUE(RunSql("ALTER TABLE Video ALTER COLUMN sTitle TYPE text"));
        m_db.emplace();
        cases.push_back({"cut at the size bound",
                         "INSERT INTO Video VALUES (repeat('L', " + longer + ")" + values +
                             "INSERT INTO Video VALUES (repeat('L', " + bound + ")" + values,
                         L"800a0e8c"});
    }
    // The last case is the cut one, which the end of the test goes on with.
    for (const Case& c : cases) {
        ASSERT_TRUE(RunSql("DELETE FROM Video;" + c.rows)) << c.name;
        m_recorders.boxes.clear();
        EXPECT_FALSE(m_db->DeleteMovie(0)) << c.name;
        EXPECT_EQ(m_recorders.boxes, std::vector<std::wstring>{c.box}) << c.name;
        EXPECT_EQ(ListAll(*m_db).size(), 2u) << c.name;
    }
    // The cut title lists as its first kMaxTextBytes; the title of exactly that size is
    // whole, and deleting it leaves the longer one.
    const std::vector<std::wstring> titles = Titles(*m_db);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], titles[1]);
    EXPECT_EQ(titles[0].size(), ado::kMaxTextBytes);
    m_recorders.boxes.clear();
    EXPECT_TRUE(m_db->DeleteMovie(1));
    EXPECT_TRUE(m_recorders.boxes.empty());
    EXPECT_EQ(ListAll(*m_db).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreEngineTest,
                         testing::ValuesIn(testing_support::StoreEngines()),
                         [](const testing::TestParamInfo<std::string>& test) {
                             return test.param;
                         });

}  // namespace
