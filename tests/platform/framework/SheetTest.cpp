// The property sheet: its look, its pages and tabs, activation, closing, and the keys
// that are the sheet's business and never reach a page as commands.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/CurrentDisplay.h"
#include "platform/framework/Afx.h"
#include "platform/framework/ModalLoop.h"
#include "tests/platform/framework/TestWindows.h"
#include "tests/support/ScriptDriver.h"

namespace {

using namespace framework_test;
using display::Key;
using display::ModAlt;
using display::ModCtrl;
using display::ModShift;

// A sheet that keeps every activation state it receives, in order, and asks for the input panel
// button when it becomes active.
class ActivationSheet : public CPropertySheet {
  public:
    explicit ActivationSheet(LPCTSTR caption) : CPropertySheet(caption) {}
    std::vector<UINT> states;

  protected:
    // Only WA_ACTIVE makes the SHFullScreen request. WA_CLICKACTIVE is recorded but requests
    // nothing, which the count of full-screen calls in the activation test depends on.
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
        CWnd::OnActivate(nState, pWndOther, bMinimized);
        states.push_back(nState);
        if (nState == WA_ACTIVE)
            SHFullScreen(m_hWnd, SHFS_SHOWSIPBUTTON);
    }
    DECLARE_MESSAGE_MAP()
};

// Without this map entry WM_ACTIVATE would not reach OnActivate, and `states` would stay empty.
BEGIN_MESSAGE_MAP(ActivationSheet, CPropertySheet)
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

class SheetTest : public testing::Test {
  protected:
    // The names given to the pages become the prefixes of their log lines, as in "first init".
    SheetTest()
        : first(IDD_FIRST, "first", log),
          second(IDD_SECOND, "second", log),
          third(IDD_THIRD, "third", log) {
        // The dialog templates name their control classes by string, so the classes are registered
        // before any sheet creates a page.
        RegisterTestControls();
    }
    // The order of adding sets the tab indexes: first is 0, second is 1 and third is 2.
    void AddAll() {
        sheet.AddPage(&first);
        sheet.AddPage(&second);
        sheet.AddPage(&third);
    }
    bool Running() const { return afx::IsInModalLoop(sheet); }

    testing_support::ScriptDriver driver;
    // Declared before the pages because each keeps a reference to it. Members are destroyed in
    // reverse order, so the log also outlives them.
    std::vector<std::string> log;
    RecordingPage first, second, third;
    ActivationSheet sheet{L"Quendrix"};
};

TEST_F(SheetTest, DrawsCaptionTabsPageAndKeys) {
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    std::string screen;
    // Steps are queued before DoModal and run inside it. The screen is copied out here because the
    // window is gone once DoModal returns.
    driver.Check([&] { screen = driver.ScreenText(); });
    sheet.DoModal();
    // The page is 160 by 100 dialog units. At 8 units to a row, 100 / 8 = 12.5 rounds to the 13
    // rows inside the frame. The label at x = 100 stands 100 / 4 = 25 cells from the left border.
    EXPECT_EQ(screen,
              "\n"
              "\n"
              "\n"
              "                                    Quendrix             ⌨ [×]\n"
              "                  ┌[First]─ Second ──────────────────────────┐\n"
              "                  │                                          │\n"
              "                  │  ____________________   Label            │\n"
              "                  │                                          │\n"
              "                  │  __________                              │\n"
              "                  │                                          │\n"
              "                  │  <Go>                                    │\n"
              "                  │                                          │\n"
              "                  │                                          │\n"
              "                  │                                          │\n"
              "                  │                                          │\n"
              "                  │                                          │\n"
              "                  │                                          │\n"
              "                  │                                          │\n"
              "                  └──────────────────────────────────────────┘\n"
              "                   Tab Move  Alt+1-3 Page  Ctrl+Q Quit\n"
              "\n"
              "\n"
              "\n"
              "");
}

TEST_F(SheetTest, TabsStandInOrderAndTheFirstPageIsMadeAndShownFirst) {
    AddAll();
    EXPECT_EQ(first.GetCaption(), L"First");
    driver.Check([&] {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_NE(first.m_hWnd, nullptr);
        EXPECT_EQ(second.m_hWnd, nullptr);  // made on its first selection
        EXPECT_EQ(third.m_hWnd, nullptr);
        EXPECT_NE(driver.ScreenText().find("[First]─ Second ─ Third "), std::string::npos)
            << driver.ScreenText();
    });
    sheet.DoModal();
    // The log is read after the sheet has closed, so it also shows that closing adds no "kill
    // active" and no "save".
    EXPECT_EQ(log, (std::vector<std::string>{"first init", "first load", "first set active"}));
}

TEST_F(SheetTest, SwitchingCallsKillActiveOnTheLeftPageThenSetActiveOnTheShownOne) {
    AddAll();
    // The "--" marks split the log by switch. Going back to the first page logs only "set active",
    // with no second "init" or "load", because a page's window is kept once made.
    driver.SelectTab(1).Check([&] { log.push_back("--"); }).SelectTab(0).Check([&] {
        log.push_back("--");
    });
    driver.SelectTab(1);
    sheet.DoModal();
    // The base activation exchanges nothing: no "save" or "load" after the first.
    EXPECT_EQ(
        log, (std::vector<std::string>{
                 "first init", "first load", "first set active", "first kill active", "second init",
                 "second load", "second set active", "--", "second kill active", "first set active",
                 "--", "first kill active", "second set active"}));
}

// Indexes count from 0 and keys from 1, so Alt+3 selects index 2. Ctrl+PageDown then gives 0,
// Ctrl+PageUp gives 2 and Alt+2 gives 1. Alt+9 leaves the index at 1.
TEST_F(SheetTest, KeysSwitchTabs) {
    AddAll();
    std::vector<int> seen;
    const auto note = [&] { seen.push_back(sheet.GetActiveIndex()); };
    driver.Char(U'3', ModAlt).Check(note);
    driver.Key(Key::PageDown, ModCtrl).Check(note);  // wraps to the first
    driver.Key(Key::PageUp, ModCtrl).Check(note);    // and back to the last
    driver.Char(U'2', ModAlt).Check(note);
    driver.Char(U'9', ModAlt).Check(note);  // no such page
    sheet.DoModal();
    EXPECT_EQ(seen, (std::vector<int>{2, 0, 2, 1, 1}));
}

TEST_F(SheetTest, ShowingAPageFocusesItsFirstTabStop) {
    AddAll();
    driver.Check([&] {
        // The cast holds because the template of the first page creates IDC_NAME from the class
        // registered as "TestField".
        auto* name = static_cast<TestField*>(first.GetDlgItem(IDC_NAME));
        EXPECT_EQ(CWnd::GetFocus(), name);
        // Comparing the whole vector also proves that the field gained the focus once, not twice,
        // while the page was being shown.
        EXPECT_EQ(name->focusGained, std::vector<afx::FocusReason>{afx::FocusReason::Dialog});
    });
    driver.SelectTab(1).Check([&] { EXPECT_EQ(CWnd::GetFocus(), second.GetDlgItem(IDC_NOTE)); });
    sheet.DoModal();
}

// The five states come from the first show, FocusOut, FocusIn, FocusOut and the first Tap. The
// second Tap adds nothing, since the sheet is active again by then.
TEST_F(SheetTest, ActivationComesOnShowAndWithTheTerminalFocusOnly) {
    AddAll();
    driver.Check([&] { EXPECT_EQ(sheet.states, std::vector<UINT>{WA_ACTIVE}); });
    driver.SelectTab(1).SelectTab(0);  // switching pages is no activation
    driver.FocusOut().FocusIn().FocusOut();
    driver.TypeInto(IDC_NAME, L"x");  // keys do not activate
    driver.Tap(IDC_NAME);             // but a click on the inactive sheet does
    driver.Tap(IDC_AGE);
    sheet.DoModal();
    EXPECT_EQ(sheet.states,
              (std::vector<UINT>{WA_ACTIVE, WA_INACTIVE, WA_ACTIVE, WA_INACTIVE, WA_CLICKACTIVE}));
    // One call for each WA_ACTIVE: the first show and the FocusIn. The click arrives as
    // WA_CLICKACTIVE and makes none.
    ASSERT_EQ(driver.FullScreenCalls().size(), 2u);
    EXPECT_EQ(driver.FullScreenCalls()[0].flags, SHFS_SHOWSIPBUTTON);
    EXPECT_EQ(driver.FullScreenCalls()[0].window, driver.FullScreenCalls()[1].window);
}

TEST_F(SheetTest, TheInputPanelRequestShowsAsAKeyboardMark) {
    sheet.AddPage(&first);
    driver.Check([&] { EXPECT_NE(driver.ScreenText().find("⌨ [×]"), std::string::npos); });
    sheet.DoModal();

    CPropertySheet plain(L"Plain");
    // The page can go into a second sheet because the first one has already closed.
    plain.AddPage(&first);
    // Takes back the request made by the first sheet. The plain sheet has no handler of its own
    // that would change it.
    SHFullScreen(nullptr, SHFS_HIDESIPBUTTON);
    driver.Check([&] {
        EXPECT_EQ(driver.ScreenText().find("⌨"), std::string::npos);
        // Finding the caption proves that the sheet was drawn, so the missing mark is not just an
        // empty screen.
        EXPECT_NE(driver.ScreenText().find("Plain"), std::string::npos);
    });
    plain.DoModal();
}

// `close` queues the closing step on the driver. `name` labels the case in a failure message.
struct CloseCase {
    const char* name;
    std::function<void(testing_support::ScriptDriver&)> close;
};

// The same sheet runs once per case, so this also proves that DoModal can be called again after a
// close.
TEST_F(SheetTest, ClosesOnCtrlQF10TheCloseBoxAndHangup) {
    AddAll();
    const CloseCase cases[] = {
        {"Ctrl+Q", [](auto& d) { d.Char(U'q', ModCtrl); }},
        {"F10", [](auto& d) { d.Key(Key::F10); }},
        {"close box", [](auto& d) { d.CloseSheet(); }},
        {"hangup", [](auto& d) { d.Hangup(); }},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.close(driver);
        bool ranAfter = false;
        // Queued behind the closing step, so it runs only if that step failed to end the loop.
        driver.Check([&] { ranAfter = true; });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_FALSE(ranAfter);
        EXPECT_EQ(sheet.m_hWnd, nullptr);
        // The leftover check holds a reference to this round's `ranAfter`. Left in the queue, it
        // would run in the next DoModal, after that variable is gone.
        driver.script().Next(std::chrono::milliseconds{0});  // drop the check left over
    }
}

TEST_F(SheetTest, EscShiftF10AndEnterCloseNothing) {
    AddAll();
    driver.Key(Key::Escape).Key(Key::F10, ModShift).Key(Key::Enter);
    bool running = false;
    // Sampled from inside the loop, since after DoModal returns the sheet is no longer running.
    driver.Check([&] { running = Running(); });
    sheet.DoModal();
    EXPECT_TRUE(running);
}

TEST_F(SheetTest, EnterSpaceAndEscNeverReachAPageAsCommands) {
    AddAll();
    // On the list page, and on a field: nothing takes these keys, so nothing is sent.
    driver.Char(U'3', ModAlt).Key(Key::Enter).Char(U' ').Key(Key::Escape);
    // No space is sent here, because a TestField takes it as text. The list on the third page
    // leaves it unhandled.
    driver.Char(U'1', ModAlt).Key(Key::Enter).Key(Key::Escape);
    sheet.DoModal();
    EXPECT_EQ(third.commands, 0);
    EXPECT_EQ(first.commands, 0);
}

TEST_F(SheetTest, APageGetsCommandsFromItsOwnButtons) {
    AddAll();
    driver.Tap(IDC_GO);
    // The empty text types nothing; the call only moves the focus, so that Enter and space reach
    // the button.
    driver.TypeInto(IDC_GO, L"");  // tab to the button
    driver.Key(Key::Enter).Char(U' ');
    sheet.DoModal();
    // Three equal entries: one for the tap, one for Enter and one for the space.
    EXPECT_EQ(first.commandIds, (std::vector<WPARAM>(3, MAKEWPARAM(IDC_GO, BN_CLICKED))));
}

TEST_F(SheetTest, TheMainWindowIsDroppedWhenTheSheetGoes) {
    // Constructing the app makes it the one AfxGetApp returns. The last check shows that it stays
    // so when its main window is dropped.
    CWinApp app;
    AddAll();
    app.m_pMainWnd = &sheet;
    driver.Check([&] { EXPECT_EQ(app.m_pMainWnd, &sheet); });
    sheet.DoModal();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(AfxGetApp(), &app);
}

// The steps form one session, so the text typed before the terminal shrinks must still be there
// after it grows.
TEST_F(SheetTest, ATooSmallTerminalShowsANoticeUntilEnlarged) {
    AddAll();
    driver.TypeInto(IDC_NAME, L"kept");
    driver.Resize(20, 5).Check([&] {
        EXPECT_NE(driver.ScreenText().find("Terminal too small"), std::string::npos);
        EXPECT_EQ(driver.ScreenText().find("[×]"), std::string::npos);
    });
    driver.Type(L"lost").Char(U'2', ModAlt);  // nothing acts while the sheet cannot be seen
    driver.Resize(100, 30).Check([&] {
        const std::string screen = driver.ScreenText();
        EXPECT_EQ(screen.find("Terminal too small"), std::string::npos);
        EXPECT_NE(screen.find("kept"), std::string::npos);
        // Still 0, so the Alt+2 sent while the notice was up was dropped, not saved for later.
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // Laid out anew in the middle of the larger screen.
        EXPECT_EQ(sheet.CellRect().x, (100 - sheet.CellRect().width) / 2);
    });
    driver.Resize(80, 23).Char(U'q', ModCtrl);  // closing still works
    bool ranAfter = false;
    driver.Check([&] { ranAfter = true; });
    sheet.DoModal();
    EXPECT_FALSE(ranAfter);
    // The controls went with the page's window, so looking one up now finds nothing.
    EXPECT_EQ(first.GetDlgItem(IDC_NAME), nullptr);
}

// The two failures have different results: a sheet without pages returns IDCANCEL, and one without
// a display returns -1 and creates no page.
TEST_F(SheetTest, AnEmptySheetOrNoDisplayEndsCleanly) {
    CPropertySheet empty(L"Empty");
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
    // From here on there is no display, and this also holds for the local sheet in the app below.
    display::SetDisplayFactory(nullptr);
    sheet.AddPage(&first);
    EXPECT_EQ(sheet.DoModal(), -1);
    EXPECT_EQ(first.m_hWnd, nullptr);

    // The main window of an InitInstance whose sheet never got a window: once the sheet
    // is gone, nothing reaches it (AfxWinMain looks at the main window after InitInstance).
    struct LocalSheetApp : CWinApp {
        BOOL InitInstance() override {
            CPropertySheet local(L"Local");
            // The sheet lives only as long as this call. The pointer must be cleared by the time
            // it is destroyed, or AfxWinMain would be left with a dangling one.
            m_pMainWnd = &local;
            local.DoModal();
            return FALSE;
        }
    } app;
    // An array rather than a literal, because the command line parameter points to writable text.
    wchar_t commandLine[] = L"";
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, commandLine, 0), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
