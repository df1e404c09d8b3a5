// The main sheet: its caption and tabs, and the input-panel request on activation.

#include "tests/ui/ProgramFixture.h"
#include "ui/PropPage1.h"
#include "ui/PropPage2.h"
#include "ui/PropPage3.h"
#include "ui/PropSheet.h"

namespace testing_support {
namespace {

using SheetTest = ProgramTest;

TEST_F(SheetTest, CaptionAndTabsInOrderOverviewFirst) {
    // Filled by the script step below while the program runs and read again after RunProgram()
    // returns, so it has to live in the test body.
    HWND sheetWindow = nullptr;
    driver.Check([&] {
        CPropertySheet* sheet = Sheet();
        // A fatal assertion leaves only this lambda, which keeps the lines below from using a null
        // sheet; RunProgram() is still reached.
        ASSERT_NE(sheet, nullptr);
        sheetWindow = sheet->m_hWnd;
        EXPECT_STREQ(sheet->GetRuntimeClass()->m_lpszClassName, "CPropSheet");
        EXPECT_EQ(sheet->GetTitle(), L"Quendrix");
        // Fatal too, because the loop below asks for pages 0, 1 and 2 by index.
        ASSERT_EQ(sheet->GetPageCount(), 3);
        const char* classes[] = {"CPropPage1", "CPropPage2", "CPropPage3"};
        const wchar_t* tabs[] = {L"Overview", L"View Movies", L"Add Movie"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName, classes[i]);
            EXPECT_EQ(sheet->GetPage(i)->GetCaption(), tabs[i]) << "tab " << i;
        }
        EXPECT_EQ(sheet->GetActiveIndex(), 0);

        // What the user sees: the caption above the three tabs, left to right.
        const std::string screen = driver.ScreenText();
        const std::size_t caption = screen.find("Quendrix");
        const std::size_t overview = screen.find("Overview");
        const std::size_t view = screen.find("View Movies");
        const std::size_t add = screen.find("Add Movie");
        // Only the first and the last label are tested against npos. npos is the largest size_t,
        // so a missing middle label already fails the EXPECT_LT against the label after it, while
        // a missing last one would pass as "further right".
        ASSERT_NE(caption, std::string::npos) << screen;
        ASSERT_NE(add, std::string::npos) << screen;
        EXPECT_LT(caption, overview) << screen;
        EXPECT_LT(overview, view) << screen;
        EXPECT_LT(view, add) << screen;
        EXPECT_NE(ScriptDriver::Control(IDC_MOVIE_LIST), nullptr);
    });
    RunProgram();
    EXPECT_EQ(CWnd::FromHandle(sheetWindow), nullptr);
}

TEST_F(SheetTest, InputPanelButtonOnlyOnFullActivation) {
    HWND sheetWindow = nullptr;
    auto expectCalls = [&](std::size_t count, const char* when) {
        // The count and the label are captured by value: they are parameters of expectCalls and
        // are gone when the step runs. Each count is the total since the start, not since the step
        // before.
        driver.Check([&, count, when] {
            EXPECT_EQ(driver.FullScreenCalls().size(), count) << when;
            for (const ScriptDriver::FullScreenCall& call : driver.FullScreenCalls()) {
                EXPECT_EQ(call.window, Sheet()->m_hWnd) << when;
                EXPECT_EQ(call.flags, static_cast<DWORD>(SHFS_SHOWSIPBUTTON)) << when;
            }
        });
    };
    driver.Check([&] { sheetWindow = Sheet()->m_hWnd; });
    expectCalls(1, "shown first");
    driver.FocusOut();
    expectCalls(1, "deactivated");
    driver.Tap(IDC_MOVIE_LIST);  // a tap on the inactive window: WA_CLICKACTIVE
    expectCalls(1, "click-activated");
    driver.FocusOut();
    // Hidden while inactive, the sheet has to be made visible by the next activation; the
    // IsWindowVisible() check below depends on this step.
    driver.Check([&] { Sheet()->ShowWindow(SW_HIDE); });
    driver.FocusIn();
    expectCalls(2, "active again");
    driver.Check([&] { EXPECT_TRUE(Sheet()->IsWindowVisible()); });
    RunProgram();
    ASSERT_EQ(driver.FullScreenCalls().size(), 2u);
    EXPECT_EQ(driver.FullScreenCalls()[0].window, sheetWindow);
}

TEST(SheetClasses, PagesCanBeMadeFromTheirClassesTheSheetCannot) {
    // CreateObject() returns null for an MFC class that has runtime information but no creation
    // function.
    EXPECT_EQ(RUNTIME_CLASS(CPropSheet)->CreateObject(), nullptr);
    EXPECT_TRUE(RUNTIME_CLASS(CPropSheet)->IsDerivedFrom(RUNTIME_CLASS(CPropertySheet)));
    const CRuntimeClass* pages[] = {RUNTIME_CLASS(CPropPage1), RUNTIME_CLASS(CPropPage2),
                                    RUNTIME_CLASS(CPropPage3)};
    for (const CRuntimeClass* page : pages) {
        // The caller owns what CreateObject() returns; the unique_ptr deletes each page, also when
        // an assertion leaves early.
        std::unique_ptr<CObject> made(page->CreateObject());
        ASSERT_NE(made, nullptr) << page->m_lpszClassName;
        EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CPropertyPage))) << page->m_lpszClassName;
        EXPECT_EQ(made->GetRuntimeClass(), page);
    }
}

}  // namespace
}  // namespace testing_support
