// The Overview page: the listing, the current movie, and Delete from the tap-and-hold
// popup, checked on the screen's list and in the table itself.

#include "platform/framework/PopupMenu.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/PropPage1.h"

namespace testing_support {
namespace {

using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

// Plays scripted taps, keys and menu choices against the running program and compares the movie
// list on screen with the table behind it. A test fills `table`, queues steps and checks on
// `driver`, then calls RunProgram, which works through them in order; that is why a table change
// meant to happen mid-run sits inside a Check. The small helpers turn the list control and the
// table into plain vectors, so one expected value can be held against both. What is asserted after
// RunProgram is the table as the finished program left it.
CListCtrl* List() {
    return Shown<CListCtrl>(IDC_MOVIE_LIST);
}

// A missing list gives no rows, just as an empty one does. The rating is the text in column 1,
// such as L"7.50", not the stored number.
Rows ListRows() {
    Rows rows;
    if (CListCtrl* list = List()) {
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.emplace_back(list->GetItemText(i, 0).Str(), list->GetItemText(i, 1).Str());
    }
    return rows;
}

// Narrowed and kept in row order, so the result compares directly with Titles(table.Rows()).
std::vector<std::string> ListTitles() {
    std::vector<std::string> titles;
    for (const auto& row : ListRows())
        titles.push_back(Narrow(row.first));
    return titles;
}

// Gives -1 when nothing is selected, the value Current() has for no movie, so the delete cases can
// check both against one number.
int SelectedRow() {
    CListCtrl* list = List();
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
        if (list->GetItemState(i, LVIS_SELECTED))
            return i;
    }
    return -1;
}

// Values come from the position: the second title gets 2 hours, 20 minutes and 3.0, the third 0
// hours, 30 minutes and 4.5. Two rows with one title therefore still differ, and a second call
// with the same titles gives equal movies. Beyond five titles the minutes reach 60.
std::vector<Movie> Movies(std::initializer_list<const char*> titles) {
    std::vector<Movie> movies;
    int n = 0;
    for (const char* title : titles) {
        ++n;
        movies.push_back({title, std::string("about ") + title, n % 3, 10 * n, n * 1.5});
    }
    return movies;
}

std::vector<std::string> Titles(const std::vector<Movie>& movies) {
    std::vector<std::string> titles;
    for (const Movie& movie : movies)
        titles.push_back(movie.title);
    return titles;
}

// OnCommand is the page's; the popup is its only ordinary way in.
struct Page1Access : CPropPage1 {
    // Naming OnCommand through the derived struct gets past its access level, while the pointer
    // still fits a plain CPropPage1, so the page need not be a Page1Access.
    static BOOL Command(CPropPage1& page, WPARAM wParam, LPARAM lParam) {
        return (page.*(&Page1Access::OnCommand))(wParam, lParam);
    }
};

using OverviewTest = ProgramTest;

TEST_F(OverviewTest, ListsTheTableInOrderWithTwoDecimalRatings) {
    // One rating to pad, one whole and one zero: 7.5, 10 and 0 must read 7.50, 10.00 and 0.00.
    table.Reset({{"Alien", "", 1, 57, 7.5}, {"Brazil", "", 2, 22, 10}, {"Clue", "", 1, 34, 0}});
    driver.Check([&] {
        EXPECT_EQ(ListRows(),
                  (Rows{{L"Alien", L"7.50"}, {L"Brazil", L"10.00"}, {L"Clue", L"0.00"}}));
        // No tap came before, so the first row is selected by the page itself.
        EXPECT_EQ(SelectedRow(), 0);
        EXPECT_EQ(Current(), 0);
        // The column headings are not part of ListRows, so they are looked for in the drawn text.
        const std::string screen = driver.ScreenText();
        EXPECT_NE(screen.find("Title"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Rating"), std::string::npos) << screen;
        EXPECT_NE(screen.find("10.00"), std::string::npos) << screen;
    });
    RunProgram();
}

TEST_F(OverviewTest, EmptyTableLeavesNoCurrentMovie) {
    driver.Check([&] {
        EXPECT_TRUE(ListRows().empty());
        EXPECT_EQ(Current(), -1);
    });
    RunProgram();
}

TEST_F(OverviewTest, ATapMakesTheRowCurrent) {
    table.Reset(Movies({"Alien", "Brazil", "Clue"}));
    // Row 0 is current at the start, so rows 2 and 1 each need a real change to pass.
    driver.TapRow(IDC_MOVIE_LIST, 2);
    driver.Check([&] {
        EXPECT_EQ(Current(), 2);
        EXPECT_EQ(SelectedRow(), 2);
    });
    driver.TapRow(IDC_MOVIE_LIST, 1);
    driver.Check([&] { EXPECT_EQ(Current(), 1); });
    RunProgram();
}

struct DeleteCase {
    const char* name;
    std::vector<Movie> movies;
    int row;  // held
    // Expected on the screen's list and, after the run, in the table.
    std::vector<std::string> left;
    int current;  // afterwards; also the selected row
    // googletest finds this by argument lookup and prints the name in failures instead of the raw
    // bytes.
    friend void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }
};

class OverviewDeleteTest : public ProgramTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(OverviewDeleteTest, HoldThenDelete) {
    const DeleteCase& c = GetParam();
    table.Reset(c.movies);
    driver.TapHoldRow(IDC_MOVIE_LIST, c.row);
    driver.Check([&] {
        // Without a popup the optional is empty, so the ASSERTs must come before the element is
        // read. They leave only this lambda; the queued steps after it still run.
        const auto items = afx::OpenMenuItems();
        ASSERT_TRUE(items.has_value()) << "no popup";
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ((*items)[0].text, L"Delete");
    });
    driver.ChooseMenuItem(L"Delete");
    driver.Check([&] {
        EXPECT_EQ(ListTitles(), c.left);
        EXPECT_EQ(Current(), c.current);
        EXPECT_EQ(SelectedRow(), c.current);
    });
    RunProgram();
    // Catches a delete that changed the list alone. For shared titles the order tells which row
    // went: holding row 2 leaves Alien first, holding row 0 leaves Brazil first.
    EXPECT_EQ(Titles(table.Rows()), c.left);
}

// The case names become test names, so they must be unique and made of letters and digits. The
// apostrophe in "It's" would end an SQL string literal early if it were pasted in unescaped.
INSTANTIATE_TEST_SUITE_P(
    Rows, OverviewDeleteTest,
    testing::Values(
        // The rebuild selects the same row again, now the next movie.
        DeleteCase{"Middle", Movies({"Alien", "Brazil", "Clue"}), 1, {"Alien", "Clue"}, 1},
        // The row is gone, so nothing is selected and the new last row takes over.
        DeleteCase{"Last", Movies({"Alien", "Brazil", "Clue"}), 2, {"Alien", "Brazil"}, 1},
        DeleteCase{"Only", Movies({"Alien"}), 0, {}, -1},
        // A title shared with another row: only the row held goes.
        DeleteCase{"SharedTitle",
                   Movies({"Alien", "Brazil", "Alien", "Clue"}),
                   2,
                   {"Alien", "Brazil", "Clue"},
                   2},
        DeleteCase{"SharedTitleFirst",
                   Movies({"Alien", "Brazil", "Alien", "Clue"}),
                   0,
                   {"Brazil", "Alien", "Clue"},
                   0},
        DeleteCase{"Apostrophe", Movies({"It's", "Brazil"}), 0, {"Brazil"}, 0}),
    [](const testing::TestParamInfo<DeleteCase>& test) { return std::string(test.param.name); });

TEST_F(OverviewTest, DismissingThePopupChangesNothing) {
    table.Reset(Movies({"Alien", "Brazil", "Clue"}));
    driver.TapHoldRow(IDC_MOVIE_LIST, 1);
    driver.DismissMenu();
    // The second popup is opened by a right click on another row, which also makes that row
    // current; dismissing the menu does not put the earlier one back.
    driver.RightClickRow(IDC_MOVIE_LIST, 2);
    driver.DismissMenu();
    driver.Check([&] {
        EXPECT_FALSE(afx::OpenMenuItems().has_value());
        EXPECT_EQ(ListTitles(), (std::vector<std::string>{"Alien", "Brazil", "Clue"}));
        EXPECT_EQ(Current(), 2);
    });
    RunProgram();
    // Compares whole movies, so a changed description or rating would show as well.
    EXPECT_EQ(table.Rows(), Movies({"Alien", "Brazil", "Clue"}));
}

TEST_F(OverviewTest, DeleteWithoutCurrentMovieDeletesNothing) {
    // Movies added while the list was empty are listed, but none becomes current.
    driver.Check([&] {
        EXPECT_EQ(Current(), -1);
        table.Reset(Movies({"Alien", "Brazil"}));
    });
    // Leaving the page and coming back makes it list the table again.
    driver.SelectTab(1);
    driver.SelectTab(0);
    driver.Check([&] {
        EXPECT_EQ(ListTitles(), (std::vector<std::string>{"Alien", "Brazil"}));
        EXPECT_EQ(SelectedRow(), -1);
        EXPECT_EQ(Current(), -1);
        // The key that follows goes to the control with the focus.
        List()->SetFocus();
    });
    driver.Key(display::Key::Delete);  // the keyboard's tap-and-hold
    // The popup opens without a selected row too, so it is the page that must ignore the choice.
    driver.ChooseMenuItem(L"Delete");
    driver.Check([&] {
        EXPECT_EQ(ListTitles(), (std::vector<std::string>{"Alien", "Brazil"}));
        EXPECT_EQ(Current(), -1);
        auto* page = dynamic_cast<CPropPage1*>(Sheet()->GetPage(0));
        ASSERT_NE(page, nullptr);
        // Zero stands for no menu item; FALSE says the page left the command unhandled.
        EXPECT_EQ(Page1Access::Command(*page, 0, 0), FALSE);
    });
    RunProgram();
    EXPECT_EQ(table.Rows().size(), 2u);
}

TEST_F(OverviewTest, EnterSpaceAndEscDeleteNothing) {
    table.Reset(Movies({"Alien", "Brazil"}));
    driver.Check([&] {
        EXPECT_EQ(Current(), 0);
        List()->SetFocus();
    });
    // In a dialog Enter and Escape commonly press the default and cancel buttons, so the table is
    // checked after each.
    for (display::Key key : {display::Key::Enter, display::Key::Escape}) {
        driver.Key(key);
        driver.Check([&] { EXPECT_EQ(table.Rows().size(), 2u); });
    }
    driver.Char(U' ');
    driver.Check([&] {
        EXPECT_EQ(table.Rows().size(), 2u);
        EXPECT_EQ(ListTitles().size(), 2u);
        EXPECT_FALSE(afx::OpenMenuItems().has_value());
    });
    RunProgram();
    EXPECT_EQ(table.Rows().size(), 2u);
}

}  // namespace
}  // namespace testing_support
