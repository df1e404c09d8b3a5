// An unreachable database: the store's message box comes during static construction,
// before any window, and once it is dismissed the sheet opens all the same.

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "platform/framework/Afx.h"
#include "platform/framework/ModalLoop.h"
#include "tests/app/ProbeApp.h"
#include "tests/support/ScriptDriver.h"

namespace startup {
namespace {

const char kServer[] = "sqlite:/dev/null/nowhere";

// After the test environment, before the store: a server that cannot be reached, and a
// display that answers the box.
struct Unreachable {
    std::optional<testing_support::ScriptDriver> driver;
    Unreachable() {
        ::setenv("QUENDRIX_SERVER", kServer, 1);
        driver.emplace();
        driver->Check([] {
            const std::optional<std::wstring> box = testing_support::ScriptDriver::MessageBoxText();
            std::string line = "box:";
            if (box)
                line += " " + std::string(box->begin(), box->end());
            if (AfxGetApp() && !AfxGetApp()->m_pMainWnd && afx::ModalWindows().size() == 1)
                line += " (no window of the program)";
            Log().push_back(line);
        });
        driver->DismissMessageBox();
    }
};
Unreachable theUnreachable __attribute__((init_priority(1500)));

TEST(Startup, ConnectionFailureIsShownBeforeTheSheetWhichStillOpens) {
    const std::string box = std::string("box: Could not connect to ") + kServer +
                            ".  Please contact the author. (no window of the program)";
    EXPECT_EQ(Log(), (std::vector<std::string>{"app constructed (COM off)", box}));

    testing_support::ScriptDriver& driver = *theUnreachable.driver;
    // The Overview's listing fails next, and the store shows its code.
    driver.DismissMessageBox();
    driver.Check([&driver] {
        const std::string screen = driver.ScreenText();
        if (AfxGetApp()->m_pMainWnd && screen.find("Quendrix") != std::string::npos &&
            screen.find("Overview") != std::string::npos && !driver.MessageBoxText())
            Log().push_back("sheet shown");
    });
    driver.CloseSheet();
    wchar_t commandLine[] = L"";
    AfxWinMain(nullptr, nullptr, commandLine, SW_SHOW);

    const std::vector<std::string> expected = {"app constructed (COM off)", box, "InitInstance",
                                               "sheet shown", "InitInstance answered 0"};
    ASSERT_GE(Log().size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + expected.size()), expected);
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[1].size(), 8u);
}

}  // namespace
}  // namespace startup
