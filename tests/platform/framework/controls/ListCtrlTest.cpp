// The list view inside a dialog, driven through the scripted display: what it draws,
// what it reports to its parent, and how press, hold, keys and wheel reach it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/framework/controls/TestDialogs.h"
#include "tests/support/ScriptDriver.h"

namespace controls_test {
namespace {

using display::Key;
using Lines = std::vector<std::string>;
using testing_support::ScriptDriver;

// Rows "Movie 0".. with ratings "0.00"..
std::function<void(CListCtrl&)> Rows(int count) {
    // The count is captured by value because the function runs after Rows has returned. InsertItem
    // gives a row its first column, so it has to come before SetItemText fills the second.
    return [count](CListCtrl& list) {
        for (int i = 0; i < count; ++i) {
            list.InsertItem(i, (L"Movie " + std::to_wstring(i)).c_str());
            list.SetItemText(i, 1, (std::to_wstring(i) + L".00").c_str());
        }
    };
}

CListCtrl& List() {
    // Call this and ListRect only from steps that run while the dialog is up, since the control is
    // looked up there and the pointer is used at once.
    return *dynamic_cast<CListCtrl*>(ScriptDriver::Control(IDC_LIST));
}

afx::Rect ListRect() {
    return ScriptDriver::Control(IDC_LIST)->ScreenCellRect();
}

TEST(ListCtrl, DrawsHeadingsRowsSelectionAndScrollIndicator) {
    ScriptDriver driver;
    ListDialog dialog([](CListCtrl& list) {
        Rows(8)(list);
        // These three texts are wider than the 13 cells of the first column, so each is cut to end
        // in an ellipsis. For the last one that means six wide characters in twelve cells and the
        // ellipsis in the thirteenth.
        list.SetItemText(1, 0, L"A rather long movie title");
        list.SetItemText(3, 0, L"Bell\a and \x1b[2J");
        list.SetItemText(5, 0, L"日本語のタイトル");
        list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    });
    // Steps are only queued here and run inside DoModal, so whatever depends on the screen is read
    // inside the lambda and not before.
    driver.Check([&] {
        const afx::Rect rect = ListRect();
        ASSERT_EQ(rect.width, 25);
        // One row of headings and six rows of items. Top rows and page steps in the tests below
        // follow from these six.
        ASSERT_EQ(rect.height, 7);
        // Six of the eight rows are in view, and the indicator fills four of its six cells, from
        // the top down.
        EXPECT_EQ(RegionText(driver.LastFrame(), rect), (Lines{
                                                            " Title          Rating   ",
                                                            " Movie 0        0.00    █",
                                                            " A rather lon…  1.00    █",
                                                            " Movie 2        2.00    █",
                                                            " Bell␇ and ␛[…  3.00    █",
                                                            " Movie 4        4.00    ░",
                                                            " 日本語のタイ…  5.00    ░",
                                                        }));
        // The selected row is highlighted across both columns, up to the indicator.
        const display::Frame& frame = driver.LastFrame();
        for (int x = 0; x < rect.width; ++x) {
            const display::Cell& cell = frame.At(rect.x + x, rect.y + 3);
            EXPECT_EQ(cell.style.selected, x < rect.width - 1) << x;
            EXPECT_FALSE(frame.At(rect.x + x, rect.y + 2).style.selected) << x;
        }
        EXPECT_EQ(frame.At(rect.x, rect.y).style.role, display::Role::ListHeader);
        EXPECT_EQ(frame.At(rect.x + rect.width - 1, rect.y + 1).style.role,
                  display::Role::ScrollBar);
        // Cell 5 of this row is the symbol drawn for the bell character, behind a blank and the
        // four letters of "Bell".
        EXPECT_EQ(frame.At(rect.x + 5, rect.y + 4).style.role, display::Role::Mark);
    });
    // End selects row 7 and scrolls only as far as needed to show it, so row 2 is on top and the
    // filled part of the indicator moves to the bottom.
    driver.Key(Key::End).Check([&] {
        EXPECT_EQ(RegionText(driver.LastFrame(), ListRect()), (Lines{
                                                                  " Title          Rating   ",
                                                                  " Movie 2        2.00    ░",
                                                                  " Bell␇ and ␛[…  3.00    ░",
                                                                  " Movie 4        4.00    █",
                                                                  " 日本語のタイ…  5.00    █",
                                                                  " Movie 6        6.00    █",
                                                                  " Movie 7        7.00    █",
                                                              }));
    });
    dialog.DoModal();
    EXPECT_TRUE(driver.Exhausted());
}

TEST(ListCtrl, RowsThatFitNeedNoIndicator) {
    ScriptDriver driver;
    // Two rows in a space for six: the last column stays blank where the indicator would be.
    ListDialog dialog(Rows(2));
    driver.Check([&] {
        EXPECT_EQ(RegionText(driver.LastFrame(), ListRect()), (Lines{
                                                                  " Title          Rating   ",
                                                                  " Movie 0        0.00     ",
                                                                  " Movie 1        1.00     ",
                                                                  "                         ",
                                                                  "                         ",
                                                                  "                         ",
                                                                  "                         ",
                                                              }));
    });
    dialog.DoModal();
}

TEST(ListCtrl, ATapDeselectsTheOldRowThenSelectsAndFocusesTheTappedOne) {
    ScriptDriver driver;
    ListDialog dialog(Rows(6));
    // The log gives the row with its old and new state, where 1 is focused and 2 is selected. The
    // second tap takes row 1 from 3 to 1 to 0 before row 3 goes from 0 to 3. The third hits a row
    // already in state 3 and reports nothing.
    driver.TapRow(IDC_LIST, 1).TapRow(IDC_LIST, 3).TapRow(IDC_LIST, 3);
    dialog.DoModal();
    EXPECT_EQ(dialog.log, (Lines{"1: 0->3", "1: 3->1", "1: 1->0", "3: 0->3"}));
}

TEST(ListCtrl, TheProgramsSelectionIsNotAChoiceUntilTapped) {
    ScriptDriver driver;
    ListDialog dialog([](CListCtrl& list) {
        Rows(6)(list);
        // Selects without focusing, which is logged as 0->2. The later tap adds the focus, 2->3,
        // and that is how the parent can tell a user's choice from the program's.
        list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    });
    driver.TapRow(IDC_LIST, 2).Check([&] { EXPECT_EQ(List().GetSelectionMark(), 2); });
    dialog.DoModal();
    EXPECT_EQ(dialog.log, (Lines{"2: 0->2", "2: 2->3"}));
}

TEST(ListCtrl, NavigationKeysMoveSelectionAndFocusAndKeepTheRowInView) {
    ScriptDriver driver;
    ListDialog dialog(Rows(20));
    // The list is the dialog's first tab stop, so it has the focus.
    driver.Key(Key::Down).Key(Key::Down).Check([&] { dialog.log.clear(); });
    // The first Down went to row 0 and the second to row 1, which is why row 1 is the one to lose
    // its state here.
    driver.Key(Key::End).Check([&] {
        EXPECT_EQ(dialog.log, (Lines{"1: 3->1", "1: 1->0", "19: 0->3"}));
        // With 20 rows and six in view, the last row is at the bottom when row 14 is on top.
        EXPECT_EQ(List().GetTopIndex(), 14);
        dialog.log.clear();
    });
    // From the bottom row of the view PageUp goes to the top one, 14, and needs no scrolling. Row
    // 13 for the next Up is then out of view and pulls the top row along.
    driver.Key(Key::PageUp).Check([&] {
        EXPECT_EQ(dialog.log, (Lines{"19: 3->1", "19: 1->0", "14: 0->3"}));
        dialog.log.clear();
    });
    driver.Key(Key::Up).Check([&] {
        EXPECT_EQ(List().GetTopIndex(), 13);
        EXPECT_EQ(List().GetItemState(13, LVIS_SELECTED | LVIS_FOCUSED),
                  LVIS_SELECTED | LVIS_FOCUSED);
    });
    driver.Key(Key::Home).Check([&] { EXPECT_EQ(List().GetTopIndex(), 0); });
    // Home left row 0 on top, so PageDown goes to row 5, the last one in view.
    driver.Key(Key::PageDown).Check([&] { EXPECT_EQ(List().GetSelectionMark(), 5); });
    dialog.DoModal();
}

TEST(ListCtrl, SelectionMarkRules) {
    ScriptDriver driver;
    ListDialog dialog(Rows(4));
    driver.Check([&] {
        CListCtrl& list = List();
        EXPECT_EQ(list.GetSelectionMark(), -1);
        // The Windows control takes -1 to mean all rows; here it is refused, as is 4, one past the
        // last of four rows. A refused call returns false, changes no state and reports nothing.
        EXPECT_FALSE(list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_FALSE(list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(list.GetSelectionMark(), -1);
        EXPECT_TRUE(dialog.log.empty());

        EXPECT_TRUE(list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(list.GetSelectionMark(), 3);
        EXPECT_FALSE(list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(list.GetSelectionMark(), 3) << "a refused request keeps the mark";
        EXPECT_EQ(list.GetItemState(3, LVIS_SELECTED), LVIS_SELECTED);

        // Clears the mark along with the rows. The selected row 3 goes without a state change
        // being reported, so the log still holds just its selection.
        EXPECT_TRUE(list.DeleteAllItems());
        EXPECT_EQ(list.GetSelectionMark(), -1);
        EXPECT_EQ(list.GetItemCount(), 0);
        // In an empty list even row 0 is out of range.
        EXPECT_FALSE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(dialog.log, (Lines{"3: 0->2"})) << "emptying the list reports nothing";
    });
    dialog.DoModal();
}

TEST(ListCtrl, AHoldActsOnThePressedRowSelectedBeforeTheHold) {
    ScriptDriver driver;
    ListDialog dialog(Rows(6));
    POINT cell{};
    driver.TapRow(IDC_LIST, 1).Check([&] {
        dialog.log.clear();
        // The cell expected in the hold's log entry: one column in, below the headings and four
        // rows. It is kept in a variable because the log is compared after the dialog has closed.
        cell = {ListRect().x + 1, ListRect().y + 1 + 4};
    });
    driver.TapHoldRow(IDC_LIST, 4);
    dialog.DoModal();
    // The state changes have to come before the hold, so that a parent which asks the list for its
    // selection gets the pressed row.
    EXPECT_EQ(dialog.log,
              (Lines{"1: 3->1", "1: 1->0", "4: 0->3",
                     "hold 4 at " + std::to_string(cell.x) + "," + std::to_string(cell.y)}));
    // Taken by the dialog at the moment of the hold, so it shows the state that a handler would
    // find, not just the order of the reports.
    EXPECT_EQ(dialog.stateAtHold, (Lines{"selected 4 focused 4"}));
}

TEST(ListCtrl, TheHoldIsTheShellsGestureWithCodeAndIdBoth1000) {
    ScriptDriver driver;
    NMRGINFO seen{};
    struct Capture : ListDialog {
        using ListDialog::ListDialog;
        // Set after construction, because the inherited constructors take only the arguments of
        // ListDialog. It must be set before DoModal, as OnNotify writes through it.
        NMRGINFO* out = nullptr;
        BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Only with this code does lParam point to an NMRGINFO, which begins with the NMHDR
            // read above. The structure is copied because the pointer is good only during the
            // call.
            if (header->code == GN_CONTEXTMENU)
                *out = *reinterpret_cast<const NMRGINFO*>(lParam);
            return ListDialog::OnNotify(wParam, lParam, pResult);
        }
    } capture(Rows(3));
    capture.out = &seen;
    driver.Press(0, 0).Release(0, 0);  // nothing there: the list keeps its state
    // A right click has to give the same notification as a hold, and select its row first.
    driver.RightClickRow(IDC_LIST, 2);
    capture.DoModal();
    EXPECT_EQ(seen.hdr.code, GN_CONTEXTMENU);
    EXPECT_EQ(seen.hdr.idFrom, 1000u);
    EXPECT_EQ(seen.hdr.code, seen.hdr.idFrom);
    EXPECT_EQ(seen.dwItemSpec, 2u);
    // One entry for the state of row 2 and one for the hold; the press in the corner of the screen
    // adds none.
    EXPECT_EQ(capture.log.size(), 2u);
    EXPECT_EQ(capture.log.front(), "2: 0->3");
}

TEST(ListCtrl, AHoldWhereThereIsNoRowDoesNothing) {
    ScriptDriver driver;
    ListDialog dialog(Rows(2));
    driver.TapRow(IDC_LIST, 0).Check([&] { dialog.log.clear(); });
    driver.Check([&] {
        // The rectangle is known only once the dialog is up, so the mouse steps are queued from
        // within a running step.
        const afx::Rect rect = ListRect();
        // Below the last row, then on the headings.
        driver.Press(rect.x + 3, rect.y + 5)
            .Wait(std::chrono::milliseconds{600})
            .Release(rect.x + 3, rect.y + 5);
        driver.Press(rect.x + 3, rect.y, display::MouseButton::Right)
            .Release(rect.x + 3, rect.y, display::MouseButton::Right);
    });
    dialog.DoModal();
    // The message is evaluated only when the check fails, and then the log has a first entry, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(dialog.log.empty()) << dialog.log.front();
}

TEST(ListCtrl, ShiftF10AndDeleteOpenTheHoldAtTheFocusedRow) {
    ScriptDriver driver;
    ListDialog dialog(Rows(20));
    POINT cell{};
    driver.Key(Key::End).Key(Key::Up).Check([&] {
        dialog.log.clear();
        // End and Up lead to row 18, which is still in view with row 14 on top, so its cell is
        // four rows below the first item row.
        cell = {ListRect().x + 1, ListRect().y + 1 + (18 - List().GetTopIndex())};
    });
    // Neither key changes a row's state, so the log holds just two equal entries.
    driver.Key(Key::F10, display::ModShift).Key(Key::Delete);
    dialog.DoModal();
    const std::string at = "hold 18 at " + std::to_string(cell.x) + "," + std::to_string(cell.y);
    EXPECT_EQ(dialog.log, (Lines{at, at}));
}

TEST(ListCtrl, KeyboardHoldOnAListWithoutRowsStillOpens) {
    ScriptDriver driver;
    ListDialog dialog(Rows(0));
    driver.Key(Key::Delete);
    dialog.DoModal();
    ASSERT_EQ(dialog.log.size(), 1u);
    // A search backwards from position 0 can match only at the start, so this checks the prefix.
    // The row is -1 because there is none, and the cell is left open.
    EXPECT_EQ(dialog.log[0].rfind("hold -1 at ", 0), 0u) << dialog.log[0];
}

TEST(ListCtrl, TheWheelScrollsWithoutChangingTheSelection) {
    ScriptDriver driver;
    ListDialog dialog(Rows(20));
    // The tap gives the list a selection to keep. Clearing the log makes any later change of state
    // show up.
    driver.TapRow(IDC_LIST, 0).Check([&] { dialog.log.clear(); });
    driver.Check([&] {
        const afx::Rect rect = ListRect();
        // Each wheel step moves the view by three rows: two down give row 6 on top, and the one up
        // further down gives 3.
        driver.Wheel(rect.x + 2, rect.y + 2, false).Wheel(rect.x + 2, rect.y + 2, false);
        driver.Check([&] {
            EXPECT_EQ(List().GetTopIndex(), 6);
            EXPECT_EQ(RegionText(driver.LastFrame(), ListRect())[1], " Movie 6        6.00    ░");
        });
        driver.Wheel(rect.x + 2, rect.y + 2, true).Check([&] {
            EXPECT_EQ(List().GetTopIndex(), 3);
        });
    });
    dialog.DoModal();
    EXPECT_TRUE(dialog.log.empty());
}

TEST(ListCtrl, AScrollOfThePageMovesTheTopRowAndSelectsNothing) {
    ScriptDriver driver;
    ListDialog dialog(Rows(200));
    driver.TapRow(IDC_LIST, 1).Check([&] { dialog.log.clear(); });
    driver.Check([&] {
        const afx::Rect rect = ListRect();
        // Asks for a top row directly. The selection stays on row 1, which is now far out of view.
        driver.ScrollTo(rect.x + 2, rect.y + 2, 120).Check([&] {
            EXPECT_EQ(List().GetTopIndex(), 120);
            EXPECT_EQ(List().GetSelectionMark(), 1);
            // A display that scrolls by itself gets the rows around the view as well,
            // in whole pages, never the whole list.
            display::SceneNode node;
            List().Describe(node);
            const int page = List().GetCountPerPage();
            EXPECT_EQ(node.top, 120);
            EXPECT_EQ(node.pageRows, page);
            // The rows handed over start on a page boundary. With six rows to a page they must
            // start at 114 or before and reach at least 132, one page above the view and one below
            // it.
            EXPECT_EQ(node.firstRow % page, 0);
            EXPECT_LE(node.firstRow, 120 - page);
            EXPECT_GE(node.firstRow + static_cast<int>(node.rows.size()), 120 + 2 * page);
            EXPECT_LT(node.rows.size(), 200u);
            ASSERT_EQ(node.rows.size(), node.flags.size());
            // Shows that the rows really begin at firstRow, so a display can place each one by its
            // index.
            EXPECT_EQ(node.rows.front().front(), L"Movie " + std::to_wstring(node.firstRow));
        });
        // Past the end it stops where the last row is in view.
        driver.ScrollTo(rect.x + 2, rect.y + 2, 10'000).Check([&] {
            // A request for row 10,000 of 200 ends at 200 - 6 = 194, and the rows handed over then
            // end exactly at the last one.
            EXPECT_EQ(List().GetTopIndex(), 200 - List().GetCountPerPage());
            display::SceneNode node;
            List().Describe(node);
            EXPECT_EQ(node.firstRow + static_cast<int>(node.rows.size()), 200);
        });
    });
    dialog.DoModal();
    EXPECT_TRUE(dialog.log.empty());
}

TEST(ListCtrl, AMillionRows) {
    ScriptDriver driver;
    ListDialog dialog(Rows(1'000'000));
    // A single key press goes from the first rows to the last, so the list has to reach and draw
    // them with a million rows stored.
    driver.Key(Key::End).Check([&] {
        CListCtrl& list = List();
        EXPECT_EQ(list.GetItemCount(), 1'000'000);
        EXPECT_EQ(list.GetSelectionMark(), 999'999);
        EXPECT_EQ(list.GetItemText(999'999, 1), L"999999.00");
        const Lines lines = RegionText(driver.LastFrame(), ListRect());
        // The second column has seven cells, so "999999.00" is cut behind its six digits. Index 0
        // is the headings, which makes index 1 the top row, 1,000,000 - 6 = 999,994.
        EXPECT_EQ(lines[6], " Movie 999999   999999… █");
        EXPECT_EQ(lines[1], " Movie 999994   999994… ░");
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.log.back(), "999999: 0->3");
}

TEST(ListCtrl, UndecodedTextReadsAsItsDecodedText) {
    // Text handed over as UTF-8 and not yet read is stored straight from its bytes; the
    // list must show what the decoded text through LPCTSTR shows, up to a NUL included.
    std::vector<std::string> texts = {
        "",
        "plain ASCII \x7f",
        "Caf\xc3\xa9 \xe6\x98\xa0\xe7\x94\xbb \xf0\x9f\x8e\xac",
        std::string("before\0after", 12),
        std::string("\0", 1),
        // Invalid: a stray continuation, an overlong form, a cut sequence, a surrogate,
        // past U+10FFFF, bytes that start nothing.
        "a\x80z",
        "\xc0\x80",
        "\xe6\x98",
        "x\xed\xa0\x80y",
        "\xf4\x90\x80\x80",
        "\xfe\xff",
        std::string(600, 'x') + "\xc3\xbc" + std::string(600, '\xe6'),
    };
    // One character that is not ASCII at every place of a run of sixteen, and among the
    // last sixteen bytes.
    for (const char* odd : {"\xc3\xa9", "\xf0\x9f\x8e\xac", "\xff"}) {
        // Puts the character at each offset from 0 to 17, that is through a whole run of sixteen
        // and into the next, with enough plain text behind it.
        for (std::size_t before = 0; before <= 17; ++before)
            texts.push_back(std::string(before, 'a') + odd + std::string(20, 'b'));
        // Here the start is fixed and the rest varies from 0 to 17 bytes, so the character also
        // ends the text or stands close to its end.
        for (std::size_t after = 0; after <= 17; ++after)
            texts.push_back(std::string(18, 'a') + odd + std::string(after, 'b'));
    }
    // This list is in no dialog and has no parent; storing text and reading it back need neither.
    CListCtrl list;
    list.InsertColumn(0, L"Title", LVCFMT_LEFT, 155, -1);
    for (const std::string& bytes : texts) {
        // Nothing may read this string as wide text before InsertItem gets it, or the text would
        // no longer be undecoded and the test would miss its point.
        CString pending;
        pending.SetUtf8(bytes);
        // Inserted at the top, so every row but the first moves down.
        list.InsertItem(0, pending);
    }
    const int count = list.GetItemCount();
    // The index into texts below is worked out from the count, so a mismatch has to stop the test
    // here.
    ASSERT_EQ(count, static_cast<int>(texts.size()));
    for (int i = 0; i < count; ++i) {
        // Each text was inserted at row 0, so they stand in reverse: row 0 holds the last one, and
        // row i the one at count - 1 - i.
        CString decoded;
        decoded.SetUtf8(texts[static_cast<std::size_t>(count - 1 - i)]);
        EXPECT_EQ(list.GetItemText(i, 0), static_cast<LPCTSTR>(decoded)) << i;
    }
}

}  // namespace
}  // namespace controls_test
