// The View Movies page: the current movie's fields, and the steps through the table,
// also at its ends.

#include <optional>

#include "tests/ui/ProgramFixture.h"

namespace testing_support {
namespace {

Form ShownForm() {
    return ReadForm(IDC_VIEW_TITLE, IDC_VIEW_HOUR, IDC_VIEW_MINUTE, IDC_VIEW_RATING, IDC_VIEW_DESC);
}

const std::vector<Movie> kThree = {{"Alien", "In space", 1, 57, 7.5},
                                   {"Brazil", "Paperwork", 2, 22, 10},
                                   {"Clue", "Who did it", 1, 34, 0}};
const Form kAlien{L"Alien", L"1", L"57", L"7.5", L"In space"};
const Form kBrazil{L"Brazil", L"2", L"22", L"10", L"Paperwork"};
const Form kClue{L"Clue", L"1", L"34", L"0", L"Who did it"};

using ViewTest = ProgramTest;

TEST_F(ViewTest, ShowsTheMovieSelectedOnTheOverview) {
    table.Reset(kThree);
    driver.TapRow(IDC_MOVIE_LIST, 1).SelectTab(1);
    driver.Check([&] { EXPECT_EQ(ShownForm(), kBrazil); });
    driver.SelectTab(0).TapRow(IDC_MOVIE_LIST, 0).SelectTab(1);
    driver.Check([&] { EXPECT_EQ(ShownForm(), kAlien); });
    RunProgram();
}

TEST_F(ViewTest, StepsKeepScreenAndIndexTogetherAtBothEnds) {
    struct Step {
        int button;
        const Form* shown;
        int current;
    };
    const Step steps[] = {
        {IDC_PREVIOUS_MOVIE, &kAlien, 0}, {IDC_NEXT_MOVIE, &kBrazil, 1},
        {IDC_NEXT_MOVIE, &kClue, 2},      {IDC_NEXT_MOVIE, &kClue, 2},
        {IDC_NEXT_MOVIE, &kClue, 2},      {IDC_PREVIOUS_MOVIE, &kBrazil, 1},
        {IDC_PREVIOUS_MOVIE, &kAlien, 0}, {IDC_PREVIOUS_MOVIE, &kAlien, 0},
        {IDC_NEXT_MOVIE, &kBrazil, 1},
    };
    table.Reset(kThree);
    driver.SelectTab(1);
    driver.Check([&] { EXPECT_EQ(ShownForm(), kAlien); });
    int n = 0;
    for (const Step& step : steps) {
        driver.Tap(step.button);
        driver.Check([&, n] {
            EXPECT_EQ(ShownForm(), *step.shown) << "after step " << n;
            EXPECT_EQ(Current(), step.current) << "after step " << n;
        });
        ++n;
    }
    // The Overview follows: the movie shown last is its selected row.
    driver.SelectTab(0);
    driver.Check([&] {
        auto* list = Shown<CListCtrl>(IDC_MOVIE_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->GetItemState(1, LVIS_SELECTED));
        EXPECT_EQ(Current(), 1);
    });
    RunProgram();
}

TEST_F(ViewTest, NoCurrentMovieShowsTheEmptyFormWithoutTouchingTheStore) {
    table.Reset({kThree[0]});
    driver.SelectTab(1);
    driver.Check([&] {
        EXPECT_EQ(ShownForm(), kAlien);
        table.Reset();
    });
    driver.SelectTab(0);
    // Positioning would create the table again; the page must not even try.
    driver.Check([&] {
        EXPECT_EQ(Current(), -1);
        table.Exec("DROP TABLE Video");
    });
    driver.SelectTab(1);
    driver.Check([&] {
        EXPECT_EQ(ShownForm(), (Form{L"", L"0", L"0", L"0", L""}));
        EXPECT_FALSE(table.HasTable());
    });
    RunProgram();
}

// No movie current while the store stands past the last one (the list was empty when the
// Overview was shown before, and is not now): a step never shows a movie under another
// movie's index.
TEST_F(ViewTest, StepsWithoutACurrentMovieKeepScreenAndIndexTogether) {
    const Form empty{L"", L"0", L"0", L"0", L""};
    driver.Check([&] {
        EXPECT_EQ(Current(), -1);
        table.Reset(kThree);
    });
    driver.SelectTab(2).SelectTab(0).SelectTab(1);
    driver.Check([&] {
        EXPECT_EQ(Current(), -1);
        EXPECT_EQ(ShownForm(), empty);
    });
    driver.Tap(IDC_PREVIOUS_MOVIE);
    driver.Check([&] {
        EXPECT_EQ(Current(), -1);
        EXPECT_EQ(ShownForm(), empty);
    });
    driver.Tap(IDC_NEXT_MOVIE);
    driver.Check([&] {
        EXPECT_EQ(Current(), 0);
        EXPECT_EQ(ShownForm(), kAlien);
    });
    driver.Tap(IDC_NEXT_MOVIE);
    driver.Check([&] {
        EXPECT_EQ(Current(), 1);
        EXPECT_EQ(ShownForm(), kBrazil);
    });
    RunProgram();
}

TEST_F(ViewTest, IndexPastTheLastMovieIsReportedAndPreviousLandsOnTheLast) {
    std::vector<std::string> reports;
    afx::AssertHandler previous = afx::SetAssertHandler(
        [&](const afx::AssertReport& report) { reports.push_back(report.file); });
    table.Reset(kThree);
    driver.TapRow(IDC_MOVIE_LIST, 2);
    // Another program removes movies meanwhile.
    driver.Check([&] { table.Reset({kThree[0]}); });
    driver.SelectTab(1);
    // Reading the row that is not there: the store shows the code.
    driver.Check([&] {
        const std::optional<std::wstring> box = ScriptDriver::MessageBoxText();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->size(), 8u) << Narrow(*box);
    });
    driver.DismissMessageBox();
    driver.Check([&] {
        EXPECT_EQ(Current(), 2);
        EXPECT_EQ(ShownForm(), (Form{L"", L"0", L"0", L"0", L""}));
        table.Reset({kThree[0], kThree[1]});
    });
    // Nothing comes after; the movie before is the last one there is.
    driver.Tap(IDC_NEXT_MOVIE);
    driver.Check([&] {
        EXPECT_FALSE(ScriptDriver::MessageBoxText().has_value());
        EXPECT_EQ(Current(), 2);
    });
    driver.Tap(IDC_PREVIOUS_MOVIE);
    driver.Check([&] {
        EXPECT_FALSE(ScriptDriver::MessageBoxText().has_value());
        EXPECT_EQ(Current(), 1);
        EXPECT_EQ(ShownForm(), kBrazil);
    });
    driver.Tap(IDC_PREVIOUS_MOVIE);
    driver.Check([&] {
        EXPECT_EQ(Current(), 0);
        EXPECT_EQ(ShownForm(), kAlien);
    });
    RunProgram();
    afx::SetAssertHandler(std::move(previous));
    EXPECT_NE(std::find(reports.begin(), reports.end(), "PropPage2.cpp"), reports.end());
}

// The catalogue cannot be read (here its table is a view of a table that is gone): the
// failure is shown once, and the steps wait for the next activation instead of failing
// and saying so again each time.
TEST_F(ViewTest, AFailedPositioningIsShownOnceAndTriedAgainOnTheNextActivation) {
    afx::AssertHandler previous = afx::SetAssertHandler([](const afx::AssertReport&) {});
    table.Reset(kThree);
    driver.TapRow(IDC_MOVIE_LIST, 1);
    driver.Check([&] {
        table.Exec(
            "ALTER TABLE Video RENAME TO Kept; CREATE TABLE Gone (x); "
            "CREATE VIEW Video AS SELECT * FROM Gone; DROP TABLE Gone");
    });
    driver.SelectTab(1);
    driver.Check([&] { EXPECT_TRUE(ScriptDriver::MessageBoxText().has_value()); });
    driver.DismissMessageBox();
    for (int button : {IDC_NEXT_MOVIE, IDC_PREVIOUS_MOVIE, IDC_NEXT_MOVIE}) {
        driver.Tap(button);
        driver.Check([&] {
            EXPECT_FALSE(ScriptDriver::MessageBoxText().has_value()) << "shown again";
            EXPECT_EQ(Current(), 1);
        });
    }
    driver.Check([&] { table.Exec("DROP VIEW Video; ALTER TABLE Kept RENAME TO Video"); });
    driver.SelectTab(2).SelectTab(1);
    driver.Check([&] { EXPECT_EQ(ShownForm(), kBrazil); });
    driver.Tap(IDC_NEXT_MOVIE);
    driver.Check([&] {
        EXPECT_EQ(Current(), 2);
        EXPECT_EQ(ShownForm(), kClue);
    });
    RunProgram();
    afx::SetAssertHandler(std::move(previous));
}

TEST_F(ViewTest, ShowsStoredValuesBeyondTheFormsLimits) {
    const std::string longTitle(300, 'T'), longDesc(1500, 'd');
    table.Reset({{longTitle, longDesc, 13, 75, 11.5}, {"Odd", "", -1, -5, -0.5}});
    driver.SelectTab(1);
    driver.Check([&] {
        EXPECT_EQ(ShownForm(), (Form{Wide(longTitle), L"13", L"75", L"11.5", Wide(longDesc)}));
    });
    driver.Tap(IDC_NEXT_MOVIE);
    driver.Check([&] { EXPECT_EQ(ShownForm(), (Form{L"Odd", L"-1", L"-5", L"-0.5", L""})); });
    // Nothing is validated on leaving, so these values cannot hold the user here.
    driver.SelectTab(2);
    driver.Check([&] {
        EXPECT_EQ(Sheet()->GetActiveIndex(), 2);
        EXPECT_FALSE(ScriptDriver::MessageBoxText().has_value());
    });
    RunProgram();
}

}  // namespace
}  // namespace testing_support
