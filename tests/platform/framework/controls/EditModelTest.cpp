/*
 * Checks the text, caret, selection and scrolling that EditModel keeps, with no window involved. A
 * table of cases sets a text, runs some actions and compares text and selection; the other tests
 * compare view rows, caret cells and the positions that clicks give. Positions count the wchar_t
 * units of the text, so a CR LF is two, while columns count cells, so a wide character is two.
 * Scrolling depends on the size of the view, so each test sets the size before it touches the
 * text.
 */
#include "platform/framework/controls/EditModel.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"

namespace {

using afx::controls::CaretMove;
using afx::controls::EditCell;
using afx::controls::EditModel;
using afx::controls::EditOptions;

constexpr EditOptions kSingle{};
constexpr EditOptions kMulti{.multiLine = true};
constexpr EditOptions kMultiWantReturn{.multiLine = true, .wantReturn = true};
constexpr EditOptions kReadOnly{.readOnly = true};

// A view row as the text it shows (a wide character's second cell adds nothing).
std::string Row(const EditModel& edit, int row) {
    std::wstring out;
    const std::vector<EditCell> cells = edit.ViewRow(row);
    for (int x = 0; x < static_cast<int>(cells.size()); ++x) {
        const EditCell& cell = cells[static_cast<std::size_t>(x)];
        // Appending the 0 would put a NUL into the string, and no row with a wide character would
        // match its expected text.
        if (cell.ch == 0)
            continue;
        out += static_cast<wchar_t>(cell.ch);
        // Unused mark slots hold 0. The used ones are added after their base character, so e with
        // U+0308 reads back in the order in which it was set.
        for (char32_t mark : cell.marks) {
            if (mark != 0)
                out += static_cast<wchar_t>(mark);
        }
    }
    return text::ToUtf8(out);
}

// One row of the table: the options and text to start from, what is done, and the text, anchor and
// caret expected afterwards.
struct EditCase {
    const char* name;
    EditOptions options;
    std::wstring initial;
    std::function<void(EditModel&)> actions;
    std::wstring text;
    // The anchor is the end of the selection that stays put, so it may be greater than the caret.
    // Equal values mean that nothing is selected.
    int anchor, caret;
};

class EditActions : public testing::TestWithParam<EditCase> {};

TEST_P(EditActions, LeaveTextAndSelection) {
    const EditCase& c = GetParam();
    EditModel edit(c.options);
    edit.SetViewSize(20, 3);
    // SetText leaves the caret at 0, so a case that does not move it acts at the start: pasting
    // into "x" gives "[3~x" with the caret at 3.
    edit.SetText(c.initial);
    c.actions(edit);
    EXPECT_EQ(edit.Text(), c.text) << c.name;
    // The model reports the selection in text order whichever way it was made: anchor 9 and caret
    // 4 are expected as start 4 and end 9. The check of the caret below tells the two directions
    // apart.
    EXPECT_EQ(edit.SelectionStart(), std::min(c.anchor, c.caret)) << c.name;
    EXPECT_EQ(edit.SelectionEnd(), std::max(c.anchor, c.caret)) << c.name;
    EXPECT_EQ(edit.Caret(), c.caret) << c.name;
}

const EditCase kEditCases[] = {
    {"a paste into a single line: breaks and tabs spaces, controls dropped", kSingle, L"",
     [](EditModel& e) {
         // The CR LF becomes one space, the tab and the last LF one each, and U+001B and U+0085
         // vanish, which leaves eight characters. The literal is in two pieces because the d would
         // otherwise be read as a third hex digit of \x1b.
         e.Paste(
             U"a\r\nb\tc\x1b"
             "d\u0085e\n");
     },
     L"a b cde ", 8, 8},
    {"a paste into many lines keeps its line breaks", kMulti, L"",
     [](EditModel& e) { e.Paste(U"a\nb\r\nc"); }, L"a\r\nb\r\nc", 7, 7},
    {"a pasted key sequence is only its text", kSingle, L"x",
     [](EditModel& e) { e.Paste(U"\x1b[3~"); }, L"[3~x", 3, 3},
    {"a replaced range takes the text, the caret after it (autocorrect)", kSingle, L"teh cat",
     [](EditModel& e) { e.ReplaceRange(0, 3, U"the"); }, L"the cat", 3, 3},
    {"a replaced range with nothing deletes it (a word deleted)", kMulti, L"one two",
     [](EditModel& e) { e.ReplaceRange(3, 7, U""); }, L"one", 3, 3},
    {"a replaced range in a read-only edit changes nothing", kReadOnly, L"keep",
     [](EditModel& e) { e.ReplaceRange(0, 4, U"x"); }, L"keep", 0, 0},
    {"typing appends at the caret", kSingle, L"", [](EditModel& e) { e.Type(L"abc"); }, L"abc", 3,
     3},
    {"typing inserts in the middle", kSingle, L"ac",
     [](EditModel& e) {
         // Moves the caret from 0 to 1, between a and c; the typed b then leaves it at 2.
         e.MoveCaret(CaretMove::Right, false);
         e.Type(L"b");
     },
     L"abc", 2, 2},
    {"select-all then typing replaces", kSingle, L"old text",
     [](EditModel& e) {
         e.SelectAll();
         e.Type(L"x");
     },
     L"x", 1, 1},
    {"select-all puts the caret at the end", kSingle, L"abc", [](EditModel& e) { e.SelectAll(); },
     L"abc", 0, 3},
    {"a single line drops typed line breaks", kSingle, L"",
     [](EditModel& e) { e.Type(L"a\r\nb\nc"); }, L"abc", 3, 3},
    {"text is not limited by the control", kSingle, L"",
     [](EditModel& e) { e.Type(std::wstring(2000, L'x')); }, std::wstring(2000, L'x'), 2000, 2000},
    {"backspace at the start does nothing", kSingle, L"ab", [](EditModel& e) { e.Backspace(); },
     L"ab", 0, 0},
    {"backspace removes the character before", kSingle, L"abc",
     [](EditModel& e) {
         // The caret starts at 0, where a backspace does nothing, so it has to go to the end
         // first.
         e.MoveCaret(CaretMove::TextEnd, false);
         e.Backspace();
     },
     L"ab", 2, 2},
    {"delete removes the character after", kSingle, L"abc", [](EditModel& e) { e.DeleteForward(); },
     L"bc", 0, 0},
    {"backspace removes a selection", kSingle, L"abcdef",
     [](EditModel& e) {
         // Positions 1 to 4 hold "bcd"; the end is not included, so e stays.
         e.SetSelection(1, 4);
         e.Backspace();
     },
     L"aef", 1, 1},
    {"shift+right extends, left collapses to the start", kSingle, L"abcdef",
     [](EditModel& e) {
         // The caret goes to 1, and the two shifted moves select 1 to 3. The plain Left then lands
         // on 1, the start of the selection, and not on 2, one step back from the caret.
         e.MoveCaret(CaretMove::Right, false);
         e.MoveCaret(CaretMove::Right, true);
         e.MoveCaret(CaretMove::Right, true);
         e.MoveCaret(CaretMove::Left, false);
     },
     L"abcdef", 1, 1},
    {"right collapses a selection to its end", kSingle, L"abcdef",
     [](EditModel& e) {
         // Made backwards, with the anchor at 4 and the caret at 1. Right has to go to 4, the end
         // of the selection, and not to 2.
         e.SetSelection(4, 1);
         e.MoveCaret(CaretMove::Right, false);
     },
     L"abcdef", 4, 4},
    {"a combining mark moves with its base", kSingle, L"e\u0301x",
     [](EditModel& e) { e.MoveCaret(CaretMove::Right, false); }, L"e\u0301x", 2, 2},
    {"backspace removes base and combining mark", kSingle, L"ae\u0301",
     [](EditModel& e) {
         // The text is three units long, and a single backspace takes two of them, the mark and
         // its e.
         e.MoveCaret(CaretMove::TextEnd, false);
         e.Backspace();
     },
     L"a", 1, 1},
    // A user-perceived character goes whole: flags pair off, a ZWJ family, a skin tone.
    {"backspace removes a whole flag", kSingle, L"x\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA",
     [](EditModel& e) {
         // Each flag is two regional indicators, paired from the start of the run, so the caret
         // goes from 5 to 3. The positions in these cases hold for a wchar_t of 32 bits, where
         // each of these characters is one unit.
         e.MoveCaret(CaretMove::TextEnd, false);
         e.Backspace();
     },
     L"x\U0001F1EB\U0001F1F7", 3, 3},
    {"backspace removes a whole family", kSingle,
     L"ab\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
     [](EditModel& e) {
         // Four people and three joiners make seven units that go in one step, from 9 back to 2.
         e.MoveCaret(CaretMove::TextEnd, false);
         e.Backspace();
     },
     L"ab", 2, 2},
    {"delete removes a thumb with its skin tone", kSingle, L"\U0001F44D\U0001F3FDz",
     [](EditModel& e) { e.DeleteForward(); }, L"z", 0, 0},
    {"right steps over a flag", kSingle, L"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA",
     [](EditModel& e) { e.MoveCaret(CaretMove::Right, false); },
     L"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2, 2},
    {"word right and left", kSingle, L"one two  three",
     [](EditModel& e) {
         // The words start at 0, 4 and 9. Two moves right reach 9, across the double space as
         // well, and the shifted move left selects back to 4.
         e.MoveCaret(CaretMove::WordRight, false);
         e.MoveCaret(CaretMove::WordRight, false);
         e.MoveCaret(CaretMove::WordLeft, true);
     },
     L"one two  three", 9, 4},
    {"up and down on a single line move along it", kSingle, L"abc",
     [](EditModel& e) {
         // With no other line to go to, Down acts like Right and Up like Left: 0, 1, 2, then 1
         // again.
         e.MoveCaret(CaretMove::Down, false);
         e.MoveCaret(CaretMove::Down, false);
         e.MoveCaret(CaretMove::Up, false);
     },
     L"abc", 1, 1},
    {"read-only refuses typing, backspace and delete", kReadOnly, L"keep",
     [](EditModel& e) {
         // The selection made here must outlast the three refused edits, hence the expected anchor
         // 0 and caret 4.
         e.SelectAll();
         e.Type(L"x");
         e.Backspace();
         e.DeleteForward();
     },
     L"keep", 0, 4},
    {"read-only allows caret moves and selection", kReadOnly, L"keep",
     [](EditModel& e) {
         // Puts the anchor at 1, so that the shifted move to the end selects 1 to 4.
         e.MoveCaret(CaretMove::Right, false);
         e.MoveCaret(CaretMove::LineEnd, true);
     },
     L"keep", 1, 4},
    {"enter without want-return inserts nothing", kMulti, L"ab",
     [](EditModel& e) { EXPECT_FALSE(e.Enter()); }, L"ab", 0, 0},
    {"enter in a single line inserts nothing", kSingle, L"ab",
     [](EditModel& e) { EXPECT_FALSE(e.Enter()); }, L"ab", 0, 0},
    {"enter with want-return breaks the line", kMultiWantReturn, L"ab",
     [](EditModel& e) {
         // The break goes in after the a as CR LF, so the caret moves on by two, from 1 to 3.
         e.MoveCaret(CaretMove::Right, false);
         EXPECT_TRUE(e.Enter());
     },
     L"a\r\nb", 3, 3},
    {"ctrl+enter breaks a multi-line edit's line", kMulti, L"ab",
     [](EditModel& e) { EXPECT_TRUE(e.InsertLineBreak()); }, L"\r\nab", 2, 2},
    {"a line break is one step", kMulti, L"a\r\nb",
     [](EditModel& e) {
         // The first move passes the a, the second both units of the break. A caret at 2 would
         // stand between CR and LF.
         e.MoveCaret(CaretMove::Right, false);
         e.MoveCaret(CaretMove::Right, false);
     },
     L"a\r\nb", 3, 3},
    {"backspace after a line break joins the lines", kMulti, L"a\r\nb",
     [](EditModel& e) {
         // Position 3 is the start of the second line. Backspace removes CR and LF together and
         // leaves the caret at 1, where the lines meet.
         e.SetSelection(3, 3);
         e.Backspace();
     },
     L"ab", 1, 1},
    {"down keeps the column across a short line", kMulti, L"abcdef\r\nab\r\nabcdef",
     [](EditModel& e) {
         // The lines start at 0, 8 and 12. Column 5 is past the end of "ab", so the caret stops at
         // 10, but the column is remembered and the next move gives 12 + 5 = 17.
         e.SetSelection(5, 5);
         e.MoveCaret(CaretMove::Down, false);
         EXPECT_EQ(e.Caret(), 10);
         e.MoveCaret(CaretMove::Down, false);
     },
     L"abcdef\r\nab\r\nabcdef", 17, 17},
    {"up on the first line stays", kMulti, L"abc\ndef",
     [](EditModel& e) {
         // There is no line above, so the caret stays at column 2; in a multi-line edit Up does
         // not step back along the line as it does in a single one.
         e.SetSelection(2, 2);
         e.MoveCaret(CaretMove::Up, false);
     },
     L"abc\ndef", 2, 2},
    {"lone LF and CR break lines too", kMulti, L"a\nb\rc",
     [](EditModel& e) {
         // A lone LF or CR is one unit, so the lines start at 0, 2 and 4, and the end of the last
         // one is 5.
         e.MoveCaret(CaretMove::Down, false);
         e.MoveCaret(CaretMove::Down, false);
         e.MoveCaret(CaretMove::LineEnd, false);
     },
     L"a\nb\rc", 5, 5},
    {"home and end stay on the caret's line", kMulti, L"ab\r\ncdef\r\ng",
     [](EditModel& e) {
         // Position 5 is inside "cdef", which runs from 4 to 8. Home gives 4, and the shifted End
         // stops at 8, in front of the CR.
         e.SetSelection(5, 5);
         e.MoveCaret(CaretMove::LineStart, false);
         e.MoveCaret(CaretMove::LineEnd, true);
     },
     L"ab\r\ncdef\r\ng", 4, 8},
};

// Each row of the table runs as a test of its own, with its own model.
INSTANTIATE_TEST_SUITE_P(Table, EditActions, testing::ValuesIn(kEditCases));

TEST(EditModel, SetTextPutsCaretAndViewAtTheStart) {
    EditModel edit;
    edit.SetViewSize(4, 1);
    edit.SetText(L"abcdefgh");
    edit.MoveCaret(CaretMove::TextEnd, false);
    // Makes sure that the view has really scrolled; otherwise the later check for 0 would prove
    // nothing.
    ASSERT_GT(edit.ScrollX(), 0);
    edit.SetText(L"new text");
    EXPECT_EQ(edit.Caret(), 0);
    EXPECT_FALSE(edit.HasSelection());
    EXPECT_EQ(edit.ScrollX(), 0);
    EXPECT_EQ(Row(edit, 0), "new ");
}

// Scrolling and drawing: each step's view row and caret cell.
struct ViewStep {
    const char* name;
    std::function<void(EditModel&)> action;
    // The whole width of the view in UTF-8, with spaces for the cells behind the text.
    std::string row;
    // Counted from the left edge of the view, not of the text: after "abcdefgh" in five cells it
    // is 4, not 8.
    int caretColumn;
};

// The steps share one model, so each starts from the text, caret and scroll position that the step
// before it left; their order matters.
void PlaySteps(EditModel& edit, const std::vector<ViewStep>& steps) {
    for (const ViewStep& step : steps) {
        step.action(edit);
        EXPECT_EQ(Row(edit, 0), step.row) << step.name;
        EXPECT_EQ(edit.CaretColumn(), step.caretColumn) << step.name;
    }
}

TEST(EditModel, SingleLineScrollsToKeepTheCaretInView) {
    EditModel edit;
    // The caret needs a cell too, so with eight characters typed the view starts at column 4 and
    // shows "efgh" and a blank.
    edit.SetViewSize(5, 1);
    PlaySteps(
        edit,
        {
            {"typing past the edge", [](EditModel& e) { e.Type(L"abcdefgh"); }, "efgh ", 4},
            {"home", [](EditModel& e) { e.MoveCaret(CaretMove::LineStart, false); }, "abcde", 0},
            {"right inside the view", [](EditModel& e) { e.MoveCaret(CaretMove::Right, false); },
             "abcde", 1},
            {"end", [](EditModel& e) { e.MoveCaret(CaretMove::LineEnd, false); }, "efgh ", 4},
            {"backspace shows more of the text",
             [](EditModel& e) {
                 // Leaves "abcdef" with the caret at 6. The view moves back to column 2, so the
                 // room that came free shows text again and not blanks.
                 e.Backspace();
                 e.Backspace();
             },
             "cdef ", 4},
            {"left past the view's edge",
             [](EditModel& e) {
                 // Takes the caret from 6 to 1, one column left of the view's edge at 2, so the
                 // view moves by just that one column.
                 for (int i = 0; i < 5; ++i)
                     e.MoveCaret(CaretMove::Left, false);
             },
             "bcdef", 0},
        });
}

TEST(EditModel, WideCharactersAreNeverSplit) {
    EditModel edit;
    edit.SetViewSize(6, 1);
    // Seven characters of two cells each: the caret is at column 14 behind the last and at 12 in
    // front of it. With the view starting at 10 these are the cells 4 and 2.
    edit.SetText(L"日本語テキスト");
    PlaySteps(
        edit,
        {
            {"start", [](EditModel&) {}, "日本語", 0},
            // The caret at column 14 wants the view from column 9, inside a character:
            // the view starts at the next whole one.
            {"end", [](EditModel& e) { e.MoveCaret(CaretMove::TextEnd, false); }, "スト  ", 4},
            {"one back", [](EditModel& e) { e.MoveCaret(CaretMove::Left, false); }, "スト  ", 2},
        });
    edit.SetViewSize(5, 1);
    edit.MoveCaret(CaretMove::TextStart, false);
    // The third character would need cells 4 and 5: a blank instead of half of it.
    EXPECT_EQ(Row(edit, 0), "日本 ");
}

TEST(EditModel, CombiningMarksStayWithTheirCharacter) {
    EditModel edit;
    edit.SetViewSize(8, 1);
    // Six units but five cells, since the mark shares the cell of its e. This is why the caret at
    // the end is in column 5.
    edit.SetText(L"Noe\u0308l!");
    EXPECT_EQ(Row(edit, 0), "Noe\u0308l!   ");
    EXPECT_EQ(edit.ViewRow(0)[3].ch, U'l');  // no cell of its own
    PlaySteps(edit,
              {
                  {"end", [](EditModel& e) { e.MoveCaret(CaretMove::TextEnd, false); },
                   "Noe\u0308l!   ", 5},
                  {"back over !", [](EditModel& e) { e.MoveCaret(CaretMove::Left, false); },
                   "Noe\u0308l!   ", 4},
                  {"back over l", [](EditModel& e) { e.MoveCaret(CaretMove::Left, false); },
                   "Noe\u0308l!   ", 3},
                  {"back over e and its mark",
                   [](EditModel& e) { e.MoveCaret(CaretMove::Left, false); }, "Noe\u0308l!   ", 2},
              });
    // Position 2 is in front of the e and the mark is at 3, so one step right has to reach 4.
    EXPECT_EQ(edit.Caret(), 2);
    edit.MoveCaret(CaretMove::Right, false);
    EXPECT_EQ(edit.Caret(), 4);
}

TEST(EditModel, ControlCharactersShowAsMarks) {
    EditModel edit;
    edit.SetViewSize(6, 1);
    // Each of the seven units takes one cell, the tab included, so a view of six cells cuts off
    // the J.
    edit.SetText(std::wstring(L"a\tb\x1b[2J", 7));
    const std::vector<EditCell> cells = edit.ViewRow(0);
    EXPECT_EQ(Row(edit, 0), "a\u2409b\u241b[2");
    // The mark flag tells a symbol drawn for a control character from ordinary text such as the b
    // in cell 2.
    EXPECT_TRUE(cells[1].mark);
    EXPECT_TRUE(cells[3].mark);
    EXPECT_FALSE(cells[2].mark);
}

TEST(EditModel, SelectionIsMarkedCellByCell) {
    EditModel edit;
    edit.SetViewSize(6, 1);
    edit.SetText(L"a日bc");
    // Positions 1 and 2 are the wide character and the b. They cover the cells 1 to 3, because
    // both cells of the wide character count as selected.
    edit.SetSelection(1, 3);
    const std::vector<EditCell> cells = edit.ViewRow(0);
    const bool expected[] = {false, true, true, true, false, false};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(cells[static_cast<std::size_t>(x)].selected, expected[x]) << x;
}

TEST(EditModel, ClicksPutTheCaretBeforeTheCharacterUnderThem) {
    EditModel edit;
    edit.SetViewSize(10, 1);
    edit.SetText(L"a日b");
    // Both cells of the wide character give position 1, the place in front of it. Columns 4 and 5
    // are behind the text and give its end, 3.
    const int expected[] = {0, 1, 1, 2, 3, 3};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(edit.PositionAt(column, 0), expected[column]) << column;
}

TEST(EditModel, MultiLineScrollsDownAndAcross) {
    EditModel edit(kMulti);
    edit.SetViewSize(3, 2);
    // The lines start at 0, 5, 10 and 14. For the click further down, view column 1 plus a scroll
    // of 1 is text column 2, where the second wide character begins, at position 6.
    edit.SetText(L"abc\r\n日本語\r\nl3\r\nl4");
    edit.MoveCaret(CaretMove::TextEnd, false);
    EXPECT_EQ(edit.ScrollY(), 2);
    EXPECT_EQ(Row(edit, 0), "l3 ");
    EXPECT_EQ(Row(edit, 1), "l4 ");
    EXPECT_EQ(edit.CaretRow(), 1);
    edit.MoveCaret(CaretMove::TextStart, false);
    EXPECT_EQ(edit.ScrollY(), 0);
    // The caret at the end of "abc" scrolls the whole view one column: the wide
    // character cut at the left edge leaves a blank.
    edit.MoveCaret(CaretMove::LineEnd, false);
    EXPECT_EQ(edit.ScrollX(), 1);
    EXPECT_EQ(Row(edit, 0), "bc ");
    EXPECT_EQ(Row(edit, 1), " 本");
    // A click on the second row lands on that line.
    EXPECT_EQ(edit.PositionAt(1, 1), 6);
    edit.MoveCaret(CaretMove::PageDown, false);
    EXPECT_EQ(edit.LineOf(edit.Caret()), 2);
}

TEST(EditModel, LinesComeOnlyFromTheText) {
    EditModel edit(kMulti);
    edit.SetViewSize(4, 3);
    // Eleven characters in a view of four cells: the line is cut at the edge and not wrapped, so
    // "x" is on the second row. The third row has no line and reads as blanks.
    edit.SetText(L"a long line\nx");
    EXPECT_EQ(edit.LineCount(), 2);
    EXPECT_EQ(Row(edit, 0), "a lo");
    EXPECT_EQ(Row(edit, 1), "x   ");
    EXPECT_EQ(Row(edit, 2), "    ");
}

}  // namespace
