// Edits, the up-down, a push button and a label inside a dialog, driven through the
// scripted display.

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

// The control is used without a null check, so it has to exist by then. That is why the tests call
// this from Check callbacks, which run while the dialog is up.
afx::Rect RectOf(int id) {
    return ScriptDriver::Control(id)->ScreenCellRect();
}
std::string TextOf(int id) {
    return Utf8(ScriptDriver::ControlText(id));
}

TEST(Edit, ScrollsToKeepTheCaretInViewAndShowsIt) {
    ScriptDriver driver;
    FormDialog dialog;
    driver.TypeInto(IDC_TITLE, L"The quick brown fox").Check([&] {
        const afx::Rect rect = RectOf(IDC_TITLE);
        ASSERT_EQ(rect.width, 10);
        // The 19 characters put the caret at column 19. A field of ten then starts at column 10
        // and keeps its last cell for the caret.
        EXPECT_EQ(RegionText(driver.LastFrame(), rect), (Lines{"brown fox "}));
        EXPECT_TRUE(driver.LastFrame().cursorVisible);
        EXPECT_EQ(driver.LastFrame().cursorX, rect.x + 9);
        EXPECT_EQ(driver.LastFrame().cursorY, rect.y);
    });
    driver.Key(Key::Home).Check([&] {
        const afx::Rect rect = RectOf(IDC_TITLE);
        EXPECT_EQ(RegionText(driver.LastFrame(), rect), (Lines{"The quick "}));
        EXPECT_EQ(driver.LastFrame().cursorX, rect.x);
    });
    driver.Key(Key::End, display::ModShift).Check([&] {
        // Shift+End from the start selects everything; the view follows the caret.
        const afx::Rect rect = RectOf(IDC_TITLE);
        // The view is back at column 10, so the first cell shows a selected character, while the
        // last one lies past the text and is not part of the selection.
        EXPECT_TRUE(driver.LastFrame().At(rect.x, rect.y).style.selected);
        EXPECT_FALSE(driver.LastFrame().At(rect.x + 9, rect.y).style.selected)
            << "the caret's cell";
    });
    dialog.DoModal();
}

TEST(Edit, TabbingInSelectsTheTextSoTypingReplacesItAndAClickPlacesTheCaret) {
    ScriptDriver driver;
    FormDialog dialog;
    driver.TypeInto(IDC_TITLE, L"old").TypeInto(IDC_TITLE, L"new");
    driver.Check([&] {
        // Entering the field the second time selected "old"; without that the text would be
        // "oldnew".
        EXPECT_EQ(TextOf(IDC_TITLE), "new");
        const afx::Rect rect = RectOf(IDC_TITLE);
        // Typing into the rating first takes the focus away, so the click has to bring it back.
        // Unlike tabbing in, the click selects nothing: it puts the caret at offset 1, and the
        // text becomes "n!ew" instead of "!".
        driver.TypeInto(IDC_RATING, L"5").Click(rect.x + 1, rect.y).Type(L"!");
        driver.Check([&] { EXPECT_EQ(TextOf(IDC_TITLE), "n!ew"); });
    });
    dialog.DoModal();
}

TEST(Edit, ReadOnlyRefusesTypingAndLooksReadOnly) {
    ScriptDriver driver;
    FormDialog dialog;
    // Text set by the program gets through although the field is read-only. The bell and the
    // escape sequence stay in the text and must show as symbols only.
    driver.Check([&] { dialog.SetDlgItemText(IDC_SHOWN, L"Bell\a \x1b[2J"); });
    driver.TypeInto(IDC_SHOWN, L"typed").Key(Key::Backspace).Key(Key::Delete).Check([&] {
        EXPECT_EQ(TextOf(IDC_SHOWN), "Bell\a \x1b[2J");
        const afx::Rect shown = RectOf(IDC_SHOWN), title = RectOf(IDC_TITLE);
        const display::Frame& frame = driver.LastFrame();
        EXPECT_EQ(RegionText(frame, shown), (Lines{"Bell␇ ␛[2J "}));
        EXPECT_EQ(frame.At(shown.x, shown.y).style.role, display::Role::ReadOnlyField);
        EXPECT_EQ(frame.At(shown.x + 4, shown.y).style.role, display::Role::Mark);
        EXPECT_EQ(frame.At(title.x, title.y).style.role, display::Role::Field);
        // No cell of the whole frame may carry a control character, since a terminal would act on
        // it instead of showing it. A cell of 0 holds no character and is let through by counting
        // it as a space.
        for (const display::Cell& cell : frame.cells)
            EXPECT_GE(cell.ch == 0 ? 0x20u : cell.ch, 0x20u);
    });
    dialog.DoModal();
}

TEST(Edit, EnterInsertsNothingAndLosesNothing) {
    ScriptDriver driver;
    FormDialog dialog;
    // The line break is dropped in the single-line title and in the multi-line description alike,
    // and the text on both sides of it must survive.
    driver.TypeInto(IDC_TITLE, L"one\ntwo").TypeInto(IDC_DESC, L"first\nsecond");
    driver.Check([&] {
        EXPECT_EQ(TextOf(IDC_TITLE), "onetwo");
        EXPECT_EQ(TextOf(IDC_DESC), "firstsecond");
    });
    // Ctrl+Enter breaks a multi-line edit's line, as on the platform.
    driver.Key(Key::Enter, display::ModCtrl).Type(L"x").Check([&] {
        EXPECT_EQ(TextOf(IDC_DESC), "firstsecond\r\nx");
        // "firstsecond" has eleven characters for a row of ten and is cut, not wrapped. The caret
        // is near the start of the second line, so the view is not scrolled across.
        EXPECT_EQ(RegionText(driver.LastFrame(), RectOf(IDC_DESC)),
                  (Lines{"firstsecon", "x         ", "          "}));
    });
    dialog.DoModal();
}

TEST(SpinButton, StepsTheRatingFrom0To10AndStopsAtTheEnds) {
    ScriptDriver driver;
    FormDialog dialog;
    driver.TypeInto(IDC_RATING, L"");
    // Twelve steps for a range that ends at 10: the last two must change nothing.
    for (int i = 1; i <= 12; ++i) {
        // The counter is captured by value because the callback runs in DoModal, after the loop
        // has ended.
        driver.Key(Key::Up).Check(
            [i] { EXPECT_EQ(TextOf(IDC_RATING), std::to_string(std::min(i, 10))); });
    }
    // Twelve steps down from 10 reach 0 with the tenth, and the last two must stay there.
    for (int i = 9; i >= -2; --i) {
        driver.Key(Key::Down).Check(
            [i] { EXPECT_EQ(TextOf(IDC_RATING), std::to_string(std::max(i, 0))); });
    }
    dialog.DoModal();
    // An expectation inside a step that was not played cannot fail, so this makes sure the whole
    // script ran.
    EXPECT_TRUE(driver.Exhausted());
}

TEST(SpinButton, StepsFromWhatTheBuddyShows) {
    ScriptDriver driver;
    FormDialog dialog;
    // From a fraction the step goes to the next whole number in its direction: 7.5 gives 8 going
    // up and 7 going down, not 8.5 or 6.5.
    driver.TypeInto(IDC_RATING, L"7.5").Key(Key::Up).Check([] {
        EXPECT_EQ(TextOf(IDC_RATING), "8");
    });
    driver.TypeInto(IDC_RATING, L"7.5").Key(Key::Down).Check([] {
        EXPECT_EQ(TextOf(IDC_RATING), "7");
    });
    // One less than 42 is still outside the range, so the result is its upper end, 10.
    driver.TypeInto(IDC_RATING, L"42").Key(Key::Down).Check([] {
        EXPECT_EQ(TextOf(IDC_RATING), "10");
    });
    // No number to step from: the control's own position, last 10.
    driver.TypeInto(IDC_RATING, L"abc").Key(Key::Down).Check([] {
        EXPECT_EQ(TextOf(IDC_RATING), "9");
    });
    // The stepped number is selected, so typing replaces it.
    driver.Type(L"3").Check([&] {
        EXPECT_EQ(TextOf(IDC_RATING), "3");
        // Typing in the buddy does not move the spin button's own position, which is still the 9
        // of the last step.
        EXPECT_EQ(dialog.m_spin.GetPos(), 9);
    });
    dialog.DoModal();
}

TEST(SpinButton, ArrowsBesideTheBuddyStepOnATap) {
    ScriptDriver driver;
    FormDialog dialog;
    driver.Check([&] {
        const afx::Rect spin = RectOf(IDC_SPIN), rating = RectOf(IDC_RATING);
        EXPECT_EQ(spin.x, rating.Right()) << "right beside its buddy";
        EXPECT_EQ(RegionText(driver.LastFrame(), spin), (Lines{"▲▼"}));
        EXPECT_EQ(dialog.m_spin.GetBuddy(), ScriptDriver::Control(IDC_RATING));
        // The left cell steps up and the right one down, so three taps and one make 3 - 1 = 2.
        driver.Click(spin.x, spin.y)
            .Click(spin.x, spin.y)
            .Click(spin.x, spin.y)
            .Click(spin.x + 1, spin.y);
        driver.Check([] {
            EXPECT_EQ(TextOf(IDC_RATING), "2");
            EXPECT_EQ(CWnd::GetFocus(), ScriptDriver::Control(IDC_TITLE))
                << "the spin is no tab stop";
        });
    });
    dialog.DoModal();
}

TEST(Button, EnterSpaceAndAClickSendBnClicked) {
    ScriptDriver driver;
    FormDialog dialog;
    // The tap also gives the button the focus, which Enter and Space need to reach it. Three
    // entries mean one click for each way.
    driver.Tap(IDC_ADD).Key(Key::Enter).Char(U' ').Check([&] {
        EXPECT_EQ(dialog.clicks, (Lines{"1001", "1001", "1001"}));
        // Letting go elsewhere is no click.
        const afx::Rect rect = RectOf(IDC_ADD);
        // The press starts on the button but the pointer leaves it before the release, which must
        // cancel the click.
        driver.Press(rect.x + 1, rect.y)
            .Move(rect.x + 1, rect.y + 2)
            .Release(rect.x + 1, rect.y + 2);
        driver.Check([&] { EXPECT_EQ(dialog.clicks.size(), 3u); });
    });
    driver.TypeInto(IDC_TITLE, L" ").Check([&] {
        EXPECT_EQ(dialog.clicks.size(), 3u) << "Space in an edit is text";
    });
    dialog.DoModal();
}

TEST(Static, ALabelRunsOnPastItsBox) {
    ScriptDriver driver;
    FormDialog dialog;
    driver.Check([&] {
        const afx::Rect title = RectOf(IDC_TITLE);
        // The label "min." stands in a box three cells wide at dialog column 13.
        const afx::Rect label{title.x + 12, title.y, 4, 1};
        // Four cells are read where the box has three, so the full stop can only show if the label
        // draws past its box.
        EXPECT_EQ(RegionText(driver.LastFrame(), label), (Lines{"min."}));
        EXPECT_EQ(driver.LastFrame().At(label.x, label.y).style.role, display::Role::Label);
    });
    dialog.DoModal();
}

}  // namespace
}  // namespace controls_test
