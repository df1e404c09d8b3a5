// The modal pieces besides the sheet: message boxes (also before any window exists)
// and popup menus with the command they post.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Idle.h"
#include "platform/diagnostics/Log.h"
#include "platform/display/CurrentDisplay.h"
#include "platform/framework/Afx.h"
#include "platform/framework/ModuleSetup.h"
#include "platform/framework/PopupMenu.h"
#include "platform/text/Utf8.h"
#include "tests/platform/framework/TestWindows.h"
#include "tests/support/ScriptDriver.h"

namespace {

using namespace framework_test;
using display::Key;

// Runs message boxes and popup menus, each of which blocks its caller in a loop of its own, with a
// script that was queued beforehand. Check steps copy the screen or the open menu while it is up.
// A flag set by a step behind the closing key stays false if the call returned at that key,
// because the script plays only while a loop runs. For the menus, a hold on the list makes the
// page open one from inside its notification handler, and the shared `log` then shows the order of
// the menu's return, the notification and the posted command.
TEST(MessageBox, ShowsBeforeAnyWindowAndClosesOnOk) {
    testing_support::ScriptDriver driver;
    std::string screen;
    std::optional<std::wstring> open;
    // Taken while the box is open: after it has returned, MessageBoxText has nothing left to give.
    driver.Check([&] {
        screen = driver.ScreenText();
        open = driver.MessageBoxText();
    });
    driver.DismissMessageBox();
    bool after = false;
    driver.Check([&] { after = true; });
    EXPECT_EQ(MessageBoxW(nullptr, L"Cannot connect to the server.", nullptr, MB_OK), IDOK);
    EXPECT_FALSE(after);  // the box returned at the Enter
    EXPECT_EQ(open, L"Cannot connect to the server.");
    EXPECT_NE(screen.find("Quendrix"), std::string::npos);  // the default caption
    EXPECT_NE(screen.find("│ Cannot connect to the server. │"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ OK ]"), std::string::npos);
    EXPECT_EQ(driver.MessageBoxes(), std::vector<std::wstring>{L"Cannot connect to the server."});
    EXPECT_FALSE(driver.MessageBoxText());
}

// The work that must not span a wait for the user (the engines' read transactions) runs
// before the loop waits for each key.
TEST(MessageBox, RunsTheIdleTasksBeforeEachWait) {
    testing_support::ScriptDriver driver;
    int runs = 0;
    const std::uint64_t token = com::AddIdleTask([&] { ++runs; });
    int seen = -1;
    // The x does not close the box, so the loop has to wait at least twice before the Check runs:
    // once for the x and once for what follows. The bounds are lower limits, since further waits
    // do no harm.
    driver.Char(U'x').Check([&] { seen = runs; });
    driver.DismissMessageBox();
    MessageBoxW(nullptr, L"Waiting", nullptr, MB_OK);
    // The task refers to a local counter and must be gone before the test ends.
    com::RemoveIdleTask(token);
    EXPECT_GE(seen, 2);
    EXPECT_GE(runs, 2);
}

TEST(MessageBox, EscAndAClickOnOkCloseItOtherKeysDoNot) {
    testing_support::ScriptDriver driver;
    int closedAfter = -1;
    int step = 0;
    // The step behind Escape is still pending when the first box returns, so `step` is 1 at that
    // moment.
    driver.Char(U'x').Key(Key::Tab).Check([&] { step = 1; }).Key(Key::Escape).Check([&] {
        step = 2;
    });
    MessageBoxW(nullptr, L"First", nullptr, MB_OK);
    // Copied at once, because the pending step can still run in the second box and set `step` to
    // 2.
    closedAfter = step;
    EXPECT_EQ(closedAfter, 1);

    int x = 0, y = 0;
    driver.Check([&] {
        const std::string screen = driver.ScreenText();
        // Find the button's row and column on the text screen.
        std::size_t line = 0, start = 0;
        // Goes through the rows, each ended by a line break, with `line` as the row number that
        // becomes y.
        for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos;
             start = end + 1, ++line) {
            const std::string row = screen.substr(start, end - start);
            if (const std::size_t at = row.find("[ OK ]"); at != std::string::npos) {
                x = static_cast<int>(at) + 2;
                y = static_cast<int>(line);
            }
        }
    });
    // Expand puts off reading x and y until the step is played. Building the events here would use
    // the zeros from before the search.
    driver.script().Add(display::ScriptStep::Expand([&] {
        return std::vector<display::ScriptStep>{
            display::ScriptStep::Input(
                display::InputEvent::Mouse(display::InputEvent::Type::MousePress, x, y)),
            display::ScriptStep::Input(
                display::InputEvent::Mouse(display::InputEvent::Type::MouseRelease, x, y))};
    }));
    bool after = false;
    driver.Check([&] { after = true; });
    MessageBoxW(nullptr, L"Second", L"Own caption", MB_OK);
    EXPECT_FALSE(after);
    // y starts at 0, so this fails when the button was not found on the screen.
    EXPECT_GT(y, 0);
}

TEST(MessageBox, WrapsLongTextInsideTheScreen) {
    testing_support::ScriptDriver driver;
    // Forty words make 270 characters, which cannot fit into one row of 80.
    std::wstring text;
    for (int i = 0; i < 40; ++i)
        text += L"word" + std::to_wstring(i) + L" ";
    std::string screen;
    driver.Check([&] { screen = driver.ScreenText(); });
    MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK);
    EXPECT_NE(screen.find("word0 word1"), std::string::npos);
    EXPECT_NE(screen.find("word39"), std::string::npos);  // nothing cut off
    std::size_t start = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
        // Measured in cells, not bytes, since a border character takes several bytes in UTF-8.
        EXPECT_LE(display::TextWidth(text::FromUtf8(screen.substr(start, end - start))), 80);
    }
}

TEST(MessageBox, WithoutADisplayGoesToTheDefault) {
    afx::InitializeModule();
    display::SetDisplayFactory(nullptr);
    diag::Capture capture;
    // No script is needed: without a display the box answers OK by itself, and its text ends up in
    // the captured log.
    EXPECT_EQ(MessageBoxW(nullptr, L"No screen here", nullptr, MB_OK), IDOK);
    EXPECT_NE(capture.All().find("No screen here"), std::string::npos);
}

// A page whose list hold opens a menu, as the Overview does.
class MenuPage : public RecordingPage {
  public:
    MenuPage(std::vector<std::string>& log, UINT flags = 0, int x = 10, int y = 10)
        : RecordingPage(IDD_THIRD, "page", log), m_log(log), m_flags(flags), m_x(x), m_y(y) {}
    // Starts as neither TRUE nor FALSE, so that a menu that never opened can be told from both
    // answers.
    BOOL answer = -1;

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (reinterpret_cast<NMHDR*>(lParam)->code == kHoldCode) {
            CMenu menu;
            menu.CreatePopupMenu();
            menu.AppendMenuW(MF_STRING, 0, L"Delete");
            menu.AppendMenuW(MF_SEPARATOR, 0, nullptr);
            menu.AppendMenuW(MF_STRING, 5, L"Other");
            // Blocks until the menu closes. The answer is TRUE or FALSE, or the chosen id when the
            // flags contain TPM_RETURNCMD.
            answer = menu.TrackPopupMenu(m_flags, m_x, m_y, this, NULL);
            menu.DestroyMenu();
            // Logged before the base handler adds its own entry, so "menu returned" comes ahead of
            // "notify" in the tests.
            m_log.push_back("menu returned");
        }
        return RecordingPage::OnNotify(wParam, lParam, pResult);
    }

  private:
    // A reference: the log has to outlive the page. In the tests it belongs to the fixture and the
    // pages are locals.
    std::vector<std::string>& m_log;
    UINT m_flags;
    int m_x, m_y;
};

class MenuTest : public testing::Test {
  protected:
    MenuTest() { RegisterTestControls(); }
    std::vector<std::string> Run(MenuPage& page) {
        CPropertySheet sheet(L"Menus");
        sheet.AddPage(&page);
        sheet.DoModal();
        std::vector<std::string> after;
        // Only the entries that tell about notifications, menus and commands are kept, so that
        // other things the page logs do not disturb the comparison.
        for (const std::string& entry : log) {
            if (entry.find("notify") != std::string::npos ||
                entry.find("menu") != std::string::npos ||
                entry.find("command") != std::string::npos) {
                after.push_back(entry);
            }
        }
        return after;
    }
    testing_support::ScriptDriver driver;
    std::vector<std::string> log;
};

TEST_F(MenuTest, ChoosingPostsTheCommandAfterTheHandlerReturns) {
    MenuPage page(log);
    driver.TapHoldRow(IDC_ROWS, 1)
        .Check([&] { ASSERT_TRUE(afx::OpenMenuItems()); })
        .ChooseMenuItem(L"Delete");
    // The command comes last because it is posted: it waits until the handler that opened the menu
    // is done. Its id is 0, so an id of 0 must not be taken for no choice.
    EXPECT_EQ(Run(page),
              (std::vector<std::string>{"menu returned", "page notify 1000", "page command 0"}));
    EXPECT_EQ(page.answer, TRUE);
    EXPECT_EQ(page.commandIds, std::vector<WPARAM>{MAKEWPARAM(0, 0)});
}

TEST_F(MenuTest, KeysMoveOverSeparatorsAndChoose) {
    MenuPage page(log);
    // The first Down selects Delete, the second passes over the separator to Other, and Enter
    // chooses it, which gives command 5.
    driver.RightClickRow(IDC_ROWS, 0).Key(Key::Down).Key(Key::Down).Key(Key::Enter);
    EXPECT_EQ(Run(page),
              (std::vector<std::string>{"menu returned", "page notify 1000", "page command 5"}));
}

TEST_F(MenuTest, EscOrAPressOutsideDismissesAndSendsNothing) {
    MenuPage page(log);
    driver.TapHoldRow(IDC_ROWS, 0).DismissMenu();
    // The menu opens at 10,10, so a press at 0,0 falls outside it.
    driver.TapHoldRow(IDC_ROWS, 0).Press(0, 0).Release(0, 0);
    EXPECT_EQ(Run(page), (std::vector<std::string>{"menu returned", "page notify 1000",
                                                   "menu returned", "page notify 1000"}));
    // Holds only the answer of the second menu. That the first was dismissed too shows in the log,
    // which has no command.
    EXPECT_EQ(page.answer, FALSE);
    EXPECT_EQ(page.commands, 0);
}

TEST_F(MenuTest, TheReleaseOfTheHoldChoosesNothing) {
    // The item lies under the pointer when the menu opens at the press.
    MenuPage page(log, 0, -1, -1);
    std::vector<afx::OpenMenuItem> items;
    // OpenMenuItems has a value only while a menu is open, so the list is copied before the menu
    // is dismissed.
    driver.TapHoldRow(IDC_ROWS, 0).Check([&] { items = *afx::OpenMenuItems(); }).DismissMenu();
    Run(page);
    EXPECT_EQ(page.commands, 0);
    ASSERT_EQ(items.size(), 3u);
    // With the menu pushed to the corner, its text begins behind the border and one margin, at
    // column 2, and below the top border, in row 1.
    EXPECT_EQ(items[0].x, 2);  // clamped into the screen
    EXPECT_EQ(items[0].y, 1);
}

TEST_F(MenuTest, AMenuNearTheCornerStaysOnTheScreen) {
    // The last cell of a screen of 80 by 24, where a menu starting there would have no room at
    // all.
    MenuPage page(log, 0, 79, 23);
    std::vector<afx::OpenMenuItem> items;
    driver.TapHoldRow(IDC_ROWS, 0).Check([&] { items = *afx::OpenMenuItems(); }).DismissMenu();
    Run(page);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].y, 23 - 1);            // the bottom border on the last row
    // The width is 6 for the longer text plus 4, so the menu starts at column 70 and its text at
    // 72.
    EXPECT_EQ(items[0].x, 80 - (6 + 4) + 2);  // "Delete" and "Other", borders and margins
}

TEST_F(MenuTest, ReturnCmdAnswersTheIdAndPostsNothing) {
    MenuPage page(log, TPM_RETURNCMD);
    driver.TapHoldRow(IDC_ROWS, 0).ChooseMenuItem(L"Other");
    Run(page);
    // The id is returned to the caller instead of being posted, so the page receives no command.
    EXPECT_EQ(page.answer, 5);
    EXPECT_EQ(page.commands, 0);
}

TEST_F(MenuTest, CtrlQClosesTheSheetFromAnOpenMenu) {
    MenuPage page(log);
    bool ranOn = false;
    // The key has to end two loops, the menu's and the sheet's. If the sheet went on running, it
    // would play the next step and set the flag.
    driver.TapHoldRow(IDC_ROWS, 1).Char(U'q', display::ModCtrl).Check([&] { ranOn = true; });
    Run(page);
    EXPECT_FALSE(ranOn) << "the sheet stayed open after Ctrl+Q";
    EXPECT_EQ(page.commands, 0);
}

TEST_F(MenuTest, F10ClosesTheSheetFromAnOpenMenu) {
    MenuPage page(log);
    bool ranOn = false;
    // Like Ctrl+Q, F10 must not stop at closing the menu; the step behind it shows whether the
    // sheet is still running.
    driver.TapHoldRow(IDC_ROWS, 1).Key(Key::F10).Check([&] { ranOn = true; });
    Run(page);
    EXPECT_FALSE(ranOn) << "the sheet stayed open after F10";
    EXPECT_EQ(page.commands, 0);
}

}  // namespace
