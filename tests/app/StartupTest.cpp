// Start-up and shut-down in order: the application object, then the store, then the
// sheet with its pages; InitInstance answers FALSE, so no message loop runs; at exit
// the store goes before the application object.

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "app/MovieApp.h"
#include "platform/com/Runtime.h"
#include "platform/framework/Afx.h"
#include "tests/app/ProbeApp.h"
#include "tests/support/ScriptDriver.h"
#include "tests/ui/ProgramFixture.h"

namespace startup {
namespace {

using Lines = std::vector<std::string>;

std::string Text(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// Built first and destroyed last: it sees the whole teardown.
struct TeardownCheck {
    ~TeardownCheck() {
        const Lines& log = Log();
        if (!log.empty() && log.back() == "app destroyed (COM off)")
            return;
        std::fprintf(stderr, "the store was not torn down before the application object:\n%s",
                     Text(log).c_str());
        ::_exit(1);
    }
};
TeardownCheck theTeardownCheck __attribute__((init_priority(1400)));

TEST(Startup, ApplicationThenStoreThenSheetAndPagesAndNoMessageLoop) {
    // Static construction is over: the application object came before the store.
    EXPECT_EQ(Log(), Lines{"app constructed (COM off)"});
    EXPECT_TRUE(com::IsInitialized());
    EXPECT_TRUE(std::filesystem::exists(testing_support::DatabaseFolder() / "test.db"));

    testing_support::ScriptDriver driver;
    std::vector<HWND> windows;
    driver.Check([&] {
        auto* sheet = dynamic_cast<CPropertySheet*>(AfxGetApp()->m_pMainWnd);
        ASSERT_NE(sheet, nullptr);
        Log().push_back("sheet shown with " + std::to_string(sheet->GetPageCount()) + " pages");
        windows.push_back(sheet->m_hWnd);
    });
    driver.SelectTab(1).SelectTab(2);
    driver.Check([&] {
        auto* sheet = dynamic_cast<CPropertySheet*>(AfxGetApp()->m_pMainWnd);
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            windows.push_back(sheet->GetPage(i)->m_hWnd);
    });
    driver.CloseSheet();
    wchar_t commandLine[] = L"";
    const int result = AfxWinMain(nullptr, nullptr, commandLine, SW_SHOW);

    EXPECT_EQ(Log(),
              (Lines{"app constructed (COM off)", "InitInstance", "sheet shown with 3 pages",
                     "InitInstance answered 0", "ExitInstance answered " + std::to_string(result)}))
        << Text(Log());
    EXPECT_TRUE(driver.Exhausted());
    EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
    ASSERT_EQ(windows.size(), 4u);
    for (HWND window : windows)
        EXPECT_EQ(CWnd::FromHandle(window), nullptr);
    // The store is still there until exit.
    EXPECT_TRUE(com::IsInitialized());
}

}  // namespace
}  // namespace startup
