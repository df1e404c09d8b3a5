/*
 * Checks the list view model without a window: tests drive it through its public calls, then
 * compare the state and the change reports it produces. Fixture builds a filled list and attaches
 * a sink that appends each report to a vector, so the order of reports can be compared as well as
 * the end state. Tap and Press stand in for user input, both ending in SetItemState. The
 * table-driven tests build a fresh Fixture for each case, so no selection, focus or scroll
 * position leaks from one case into the next.
 */
#include "platform/framework/controls/ListViewModel.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/controls/ListViewTypes.h"

namespace {

using afx::controls::ItemChange;
using afx::controls::ListViewModel;
using display::Key;

constexpr unsigned kSel = LVIS_SELECTED;
constexpr unsigned kFocus = LVIS_FOCUSED;
// With the platform's values, focused is 1 and selected is 2, so both together print as 3 in
// failure messages.
constexpr unsigned kBoth = LVIS_SELECTED | LVIS_FOCUSED;

// A list of `rows` rows "r0".."rN" with a title and a rating column, recording changes.
struct Fixture {
    ListViewModel list;
    std::vector<ItemChange> changes;

    explicit Fixture(int rows = 5) {
        list.InsertColumn(0, L"Title", LVCFMT_LEFT, 155, -1);
        list.InsertColumn(1, L"Rating", LVCFMT_LEFT, 60, -1);
        for (int i = 0; i < rows; ++i) {
            list.InsertItem(i, L"r" + std::to_wstring(i));
            list.SetItemText(i, 1, std::to_wstring(i) + L".00");
        }
        // Attached only after the rows are filled, so building the list leaves no entries. The
        // lambda holds this, so a Fixture must stay at the address where it was constructed.
        list.SetChangeSink([this](const ItemChange& change) { changes.push_back(change); });
    }
};

// Used for failure messages only. A tap that moves from row 1 to row 3 prints as "{1: 3->1} {1:
// 1->0} {3: 0->3} ".
std::string Describe(const std::vector<ItemChange>& changes) {
    std::string out;
    for (const ItemChange& c : changes) {
        out += "{" + std::to_string(c.item) + ": " + std::to_string(c.oldState) + "->" +
               std::to_string(c.newState) + "} ";
    }
    return out;
}

struct ChangeCase {
    const char* name;
    std::function<void(ListViewModel&)> setup;   // before recording
    std::function<void(ListViewModel&)> action;  // recorded
    std::vector<ItemChange> expected;
    // Expected state after the action, with -1 for none. The mark is checked apart from the
    // selection because the two can differ: deselecting row 1 leaves selected at -1 and the mark
    // at 1.
    int selected, focused, mark;
};

class ListChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(ListChanges, AreReportedInThePlatformsOrder) {
    const ChangeCase& c = GetParam();
    Fixture f;
    c.setup(f.list);
    // Setup goes through the same sink, so its reports are dropped here; otherwise they would come
    // before the expected ones.
    f.changes.clear();
    c.action(f.list);
    EXPECT_EQ(f.changes, c.expected) << c.name << ": got " << Describe(f.changes);
    EXPECT_EQ(f.list.SelectedItem(), c.selected) << c.name;
    EXPECT_EQ(f.list.FocusedItem(), c.focused) << c.name;
    EXPECT_EQ(f.list.SelectionMark(), c.mark) << c.name;
}

// Sets both bits in one call, so a move is reported as one change on the new row, 0 to 3, and not
// as separate select and focus steps.
void Tap(ListViewModel& list, int row) {
    list.SetItemState(row, kBoth, kBoth);
}
void Press(ListViewModel& list, Key key) {
    // The target is computed from the current selection and focus before Tap changes them.
    // KeyTarget itself moves nothing.
    Tap(list, list.KeyTarget(key));
}
void Nothing(ListViewModel&) {}

// The expected reports follow one order: the old row loses its selection, then its focus, and only
// then does the new row gain its bits. Bits that are already set produce no report. A select
// request without the focus bit leaves the focus where it was, and a request for focus alone
// leaves selection and mark untouched. Rows run from 0 to 4, so 5 is the first index out of range.
const ChangeCase kChangeCases[] = {
    {"tap on a fresh list", Nothing, [](ListViewModel& l) { Tap(l, 2); }, {{2, 0, kBoth}}, 2, 2, 2},
    {"tap moves from a selected and focused row: deselect, unfocus, then the new row",
     [](ListViewModel& l) { Tap(l, 1); },
     [](ListViewModel& l) { Tap(l, 3); },
     {{1, kBoth, kFocus}, {1, kFocus, 0}, {3, 0, kBoth}},
     3,
     3,
     3},
    {"tap on the row the page selected adds the focus",
     [](ListViewModel& l) { l.SetItemState(0, kSel, kSel); },
     [](ListViewModel& l) { Tap(l, 0); },
     {{0, kSel, kBoth}},
     0,
     0,
     0},
    {"tap on the current row again reports nothing",
     [](ListViewModel& l) { Tap(l, 4); },
     [](ListViewModel& l) { Tap(l, 4); },
     {},
     4,
     4,
     4},
    {"the page's select request keeps the old focus",
     [](ListViewModel& l) { Tap(l, 0); },
     [](ListViewModel& l) { l.SetItemState(2, kSel, kSel); },
     {{0, kBoth, kFocus}, {2, 0, kSel}},
     2,
     0,
     2},
    {"select request on -1 is ignored",
     [](ListViewModel& l) { Tap(l, 1); },
     [](ListViewModel& l) { EXPECT_FALSE(l.SetItemState(-1, kSel, kSel)); },
     {},
     1,
     1,
     1},
    {"select request past the last row is ignored",
     [](ListViewModel& l) { Tap(l, 1); },
     [](ListViewModel& l) { EXPECT_FALSE(l.SetItemState(5, kSel, kSel)); },
     {},
     1,
     1,
     1},
    {"deselecting keeps the mark",
     [](ListViewModel& l) { Tap(l, 1); },
     [](ListViewModel& l) { l.SetItemState(1, 0, kSel); },
     {{1, kBoth, kFocus}},
     -1,
     1,
     1},
    {"down moves selection and focus",
     [](ListViewModel& l) { Tap(l, 1); },
     [](ListViewModel& l) { Press(l, Key::Down); },
     {{1, kBoth, kFocus}, {1, kFocus, 0}, {2, 0, kBoth}},
     2,
     2,
     2},
    {"down from the page's selection without focus",
     [](ListViewModel& l) { l.SetItemState(3, kSel, kSel); },
     [](ListViewModel& l) { Press(l, Key::Down); },
     {{3, kSel, 0}, {4, 0, kBoth}},
     4,
     4,
     4},
    {"up on the first row adds the focus only",
     [](ListViewModel& l) { l.SetItemState(0, kSel, kSel); },
     [](ListViewModel& l) { Press(l, Key::Up); },
     {{0, kSel, kBoth}},
     0,
     0,
     0},
    {"delete all reports nothing and clears the mark",
     [](ListViewModel& l) { Tap(l, 2); },
     [](ListViewModel& l) { l.DeleteAllItems(); },
     {},
     -1,
     -1,
     -1},
    {"focus alone",
     Nothing,
     [](ListViewModel& l) { l.SetItemState(3, kFocus, kFocus); },
     {{3, 0, kFocus}},
     -1,
     3,
     -1},
    {"other state bits are ignored",
     Nothing,
     [](ListViewModel& l) { l.SetItemState(3, 0x0F00, 0x0F00); },
     {},
     -1,
     -1,
     -1},
};

INSTANTIATE_TEST_SUITE_P(Table, ListChanges, testing::ValuesIn(kChangeCases));

TEST(ListViewModel, EachChangeIsReportedAfterItTookEffect) {
    Fixture f;
    Tap(f.list, 1);
    std::vector<std::string> seen;
    // Replaces the recording sink and queries the list from inside the callback, so the model has
    // to be readable while it is reporting.
    f.list.SetChangeSink([&](const ItemChange& c) {
        seen.push_back(std::to_string(c.item) + ": sel " + std::to_string(f.list.SelectedItem()) +
                       " focus " + std::to_string(f.list.FocusedItem()));
    });
    Tap(f.list, 3);
    // The first entry shows the state between steps: row 1 is already deselected but still has the
    // focus. The new row appears only in the last entry, when both of its bits are in effect.
    EXPECT_EQ(seen, (std::vector<std::string>{"1: sel -1 focus 1", "1: sel -1 focus -1",
                                              "3: sel 3 focus 3"}));
}

TEST(ListViewModel, RowsAndTexts) {
    Fixture f(0);
    EXPECT_EQ(f.list.InsertItem(-1, L"x"), -1);
    EXPECT_EQ(f.list.InsertItem(0, L"b"), 0);
    // The index is clamped to the end, and the return value is the row actually used, not the 7
    // that was asked for.
    EXPECT_EQ(f.list.InsertItem(7, L"c"), 1) << "past the end appends";
    EXPECT_EQ(f.list.InsertItem(0, L"a"), 0);
    EXPECT_TRUE(f.list.SetItemText(2, 1, L"7.50"));
    EXPECT_FALSE(f.list.SetItemText(3, 1, L"x")) << "no such row";
    EXPECT_FALSE(f.list.SetItemText(0, 2, L"x")) << "no such column";
    EXPECT_FALSE(f.list.SetItemText(-1, 0, L"x"));
    EXPECT_EQ(f.list.ItemCount(), 3);
    const wchar_t* titles[] = {L"a", L"b", L"c"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.list.ItemText(i, 0), titles[i]) << i;
    EXPECT_EQ(f.list.ItemText(2, 1), L"7.50");
    EXPECT_EQ(f.list.ItemText(0, 1), L"");
    // Reading a column that doesn't exist gives an empty text, the same as a cell never set, while
    // writing to one returns false.
    EXPECT_EQ(f.list.ItemText(1, 5), L"");
}

TEST(ListViewModel, InsertingAboveTheSelectionMovesIt) {
    Fixture f;
    Tap(f.list, 2);
    // The new row goes in above row 2, so the tapped row becomes row 3. Selection, focus and mark
    // must follow the row and its texts, not the old index.
    f.list.InsertItem(1, L"new");
    EXPECT_EQ(f.list.SelectedItem(), 3);
    EXPECT_EQ(f.list.FocusedItem(), 3);
    EXPECT_EQ(f.list.SelectionMark(), 3);
    EXPECT_EQ(f.list.ItemText(3, 0), L"r2");
    EXPECT_EQ(f.list.ItemText(3, 1), L"2.00");
    EXPECT_EQ(f.list.ItemText(1, 1), L"");
}

TEST(ListViewModel, RewrittenTextsKeepTheirValues) {
    Fixture f(50);
    // Growing and shrinking texts many times exercises the pool's reuse and compaction.
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 50; ++i) {
            // Each row's length steps by 7 modulo 40, so row 0 goes 0, 7, 14 up to 35, then 2.
            // Rows pass through the empty text too.
            f.list.SetItemText(
                i, 1,
                std::wstring(static_cast<std::size_t>((round * 7 + i) % 40), L'a' + (i % 26)));
        }
    }
    for (int i = 0; i < 50; ++i) {
        // Only the last round's texts remain. Since 199 * 7 is 1393, row 0 ends with 33 characters
        // and row 7 with none.
        EXPECT_EQ(f.list.ItemText(i, 1),
                  std::wstring(static_cast<std::size_t>((199 * 7 + i) % 40), L'a' + (i % 26)))
            << i;
        // The titles are never rewritten, so they show whether moving the ratings around damaged
        // neighbouring texts.
        EXPECT_EQ(f.list.ItemText(i, 0), L"r" + std::to_wstring(i)) << i;
    }
}

TEST(ListViewModel, TextsReadBackExactlyAsSet) {
    // The pool's own code must give back any wchar_t, not only valid Unicode.
    std::vector<std::wstring> texts = {
        L"",
        L"plain ASCII \x7f",
        L"Caf\u00e9 \u6620\u753b \U0001F3AC",
        std::wstring{static_cast<wchar_t>(0xD800), L'x', static_cast<wchar_t>(0xDFFF)},
        std::wstring{static_cast<wchar_t>(0x10FFFF), static_cast<wchar_t>(0x110000),
                     static_cast<wchar_t>(0x7FFFFFFF), static_cast<wchar_t>(-1)},
        std::wstring(1, L'\0') + L"after a NUL",
        // Runs of ASCII broken at every offset of four, across the 128 characters the
        // code is written in at a time.
        L"abc\u00e9defgh\U0001F3ACijklmnop\u6620qrs" + std::wstring(120, L'x') + L"\u00fc" +
            std::wstring(7, L'y') + std::wstring{static_cast<wchar_t>(-2)} + L"z",
    };
    // One character that is not ASCII at every place of a run of sixteen and after it.
    for (const wchar_t odd : {L'\x80', L'\xff', L'\u0100', static_cast<wchar_t>(-1)}) {
        // Goes to 17 so that the odd character also lands just after a full run of sixteen, at
        // offsets 16 and 17.
        for (std::size_t before = 0; before <= 17; ++before)
            texts.push_back(std::wstring(before, L'a') + odd + std::wstring(20, L'b'));
    }
    Fixture f(0);
    // Appending to an empty list keeps row i equal to texts[i], which the loop below relies on.
    for (const std::wstring& text : texts)
        f.list.InsertItem(f.list.ItemCount(), text);
    for (int i = 0; i < f.list.ItemCount(); ++i)
        EXPECT_EQ(f.list.ItemText(i, 0), texts[i]) << i;
}

TEST(ListViewModel, AnOverlongTextIsCutBetweenCharacters) {
    // Three bytes a character in the pool: 16 MiB of it holds 5,592,405 whole ones.
    const std::wstring huge(6000000, L'\u6620');
    Fixture f(1);
    // Cutting the text still counts as success, so a caller can't tell from the return value that
    // the end was lost.
    EXPECT_TRUE(f.list.SetItemText(0, 1, huge));
    const std::wstring kept = f.list.ItemText(0, 1);
    // 5,592,405 characters take 16,777,215 bytes, one short of 16 MiB. The next character doesn't
    // fit whole, so none of it is stored.
    EXPECT_EQ(kept.size(), 5592405u);
    EXPECT_EQ(kept, huge.substr(0, kept.size()));
    EXPECT_EQ(f.list.ItemText(0, 0), L"r0");
}

TEST(ListViewModel, ColumnsKeepHeadingWidthAndSubitem) {
    Fixture f(0);
    ASSERT_EQ(f.list.ColumnCount(), 2);
    EXPECT_EQ(f.list.Column(0).heading, L"Title");
    EXPECT_EQ(f.list.Column(0).widthPixels, 155);
    EXPECT_EQ(f.list.Column(1).heading, L"Rating");
    // Fixture passes -1 as the subitem, and the column then reports its own index.
    EXPECT_EQ(f.list.Column(1).subItem, 1);
    // Columns follow the same rule as rows: an index past the end appends and returns the real
    // position, and a negative one is refused.
    EXPECT_EQ(f.list.InsertColumn(9, L"Late", LVCFMT_LEFT, 10, -1), 2);
    EXPECT_EQ(f.list.InsertColumn(-1, L"Bad", LVCFMT_LEFT, 10, -1), -1);
}

struct KeyCase {
    const char* name;
    int selected, focused;  // -1: none
    Key key;
    int target;
};

TEST(ListViewModel, NavigationKeysChooseTheirRow) {
    // There are 20 rows and a page of 5, so a page key moves by 4: from 0 to 4, or from 10 to 6.
    // From 17 it would reach 21 and stops at 19. With nothing chosen, Up and Down both give row 0.
    const KeyCase cases[] = {
        {"down with nothing chosen", -1, -1, Key::Down, 0},
        {"up with nothing chosen", -1, -1, Key::Up, 0},
        {"down from the focus", 2, 2, Key::Down, 3},
        {"down from a selection without focus", 4, -1, Key::Down, 5},
        {"the focus wins over the selection", 1, 6, Key::Up, 5},
        {"down at the last row stays", 19, 19, Key::Down, 19},
        {"up at the first row stays", 0, 0, Key::Up, 0},
        {"page down moves a page less one row", 0, 0, Key::PageDown, 4},
        {"page down stops at the end", 17, 17, Key::PageDown, 19},
        {"page up", 10, 10, Key::PageUp, 6},
        {"page up stops at the start", 2, 2, Key::PageUp, 0},
        {"home", 7, 7, Key::Home, 0},
        {"end", 7, 7, Key::End, 19},
        {"other keys are not navigation", 7, 7, Key::Left, -1},
    };
    for (const KeyCase& c : cases) {
        Fixture f(20);
        f.list.SetPageRows(5);
        if (c.selected >= 0)
            f.list.SetItemState(c.selected, kSel, kSel);
        // Set in a separate call after the selection, so the two can sit on different rows, as in
        // the case with selection 1 and focus 6.
        if (c.focused >= 0)
            f.list.SetItemState(c.focused, kFocus, kFocus);
        EXPECT_EQ(f.list.KeyTarget(c.key), c.target) << c.name;
    }
    Fixture empty(0);
    EXPECT_EQ(empty.list.KeyTarget(Key::Down), -1);
}

TEST(ListViewModel, TheViewFollowsTheChosenRow) {
    Fixture f(100);
    f.list.SetPageRows(10);
    EXPECT_EQ(f.list.TopIndex(), 0);
    Tap(f.list, 15);
    // Scrolls no further than needed: row 15 is the last of ten rows in view when the top is 15 -
    // 9 = 6.
    EXPECT_EQ(f.list.TopIndex(), 6) << "scrolled so the row is the last in view";
    Tap(f.list, 3);
    // Row 3 lies above the top row 6, so here it becomes the first row in view.
    EXPECT_EQ(f.list.TopIndex(), 3);
    // Selecting without focus scrolls as well. The last page starts at 100 - 10 = 90.
    f.list.SetItemState(99, kSel, kSel);
    EXPECT_EQ(f.list.TopIndex(), 90);
    EXPECT_EQ(f.list.ItemAtRow(0), 90);
    EXPECT_EQ(f.list.ItemAtRow(9), 99);
    // ItemAtRow counts from the top of the view, so with ten rows to a page 9 is the last valid
    // row.
    EXPECT_EQ(f.list.ItemAtRow(10), -1);
    EXPECT_EQ(f.list.ItemAtRow(-1), -1);
    f.list.ScrollBy(5);
    EXPECT_EQ(f.list.TopIndex(), 90) << "no scrolling past the last page";
    f.list.ScrollBy(-200);
    EXPECT_EQ(f.list.TopIndex(), 0);
    f.list.DeleteAllItems();
    EXPECT_EQ(f.list.ItemAtRow(0), -1);
}

TEST(ListViewModel, TheThumbShowsWhereTheViewIs) {
    Fixture f(100);
    f.list.SetPageRows(10);
    ASSERT_TRUE(f.list.NeedsScrollBar());
    struct {
        // The track has 10 cells for 100 rows. A top of 40 gives cell 4, 45 falls halfway and is
        // expected at 5, and the last page at 90 reaches the final cell.
        int top, start, length;
    } cases[] = {{0, 0, 1}, {40, 4, 1}, {45, 5, 1}, {90, 9, 1}};
    for (const auto& c : cases) {
        // ScrollBy takes a distance, so the current top is subtracted to land on the wanted one.
        f.list.ScrollBy(c.top - f.list.TopIndex());
        const auto thumb = f.list.Thumb(10);
        EXPECT_EQ(thumb.start, c.start) << c.top;
        EXPECT_EQ(thumb.length, c.length) << c.top;
    }
    // Ten rows exactly fill a page of ten, the largest count that needs no scroll bar.
    Fixture few(10);
    few.list.SetPageRows(10);
    EXPECT_FALSE(few.list.NeedsScrollBar());
    Fixture million(0);
    million.list.SetPageRows(16);
    for (int i = 0; i < 1'000'000; ++i)
        million.list.InsertItem(i, L"t");
    // Brings the last page into view. The page's exact share of the track is far below one cell,
    // yet the thumb must keep a length of 1 and still reach cell 15, the last of 16.
    million.list.SetItemState(999'999, kSel, kSel);
    EXPECT_EQ(million.list.Thumb(16).start, 15);
    EXPECT_EQ(million.list.Thumb(16).length, 1);
}

}  // namespace
