// Each page of the sheet at 80x24 on the four-movie table, compared whole with its golden
// screen in golden/: any change of layout or wording shows as a diff of those files.
// QUENDRIX_UPDATE_GOLDEN=1 writes the screens as they are now instead of comparing.

#include <cstdlib>
#include <fstream>

#include "tests/e2e/ProgramInTerminal.h"
#include "tests/support/FileText.h"

namespace e2e {
namespace {

const std::filesystem::path kGolden = QUENDRIX_GOLDEN_DIR;

// The text of every row, then where the cursor is.
std::string Screen(const TerminalSession& s) {
    std::string text;
    for (int y = 0; y < s.Height(); ++y)
        text += s.Row(y) + "\n";
    text += "cursor ";
    text += s.CursorVisible()
                ? std::to_string(s.Cursor().first) + "," + std::to_string(s.Cursor().second)
                : "hidden";
    return text + "\n";
}

struct Page {
    const char* name;
    char key;
    const char* mark;  // a text that shows once the page is up
};

class GoldenScreenTest : public ProgramInTerminal {};

TEST_F(GoldenScreenTest, EveryPageShowsAsItsGoldenScreen) {
    const bool update = std::getenv("QUENDRIX_UPDATE_GOLDEN") != nullptr;
    Seed(kFour);
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    // Ending on the Overview again: it is drawn the same after the other pages.
    for (const Page& page : {Page{"view", '2', "Next Movie"}, Page{"add", '3', "Clear Fields"},
                             Page{"overview", '1', "Casablanca"}}) {
        SCOPED_TRACE(page.name);
        s.Send(keys::Alt(page.key));
        ASSERT_TRUE(s.WaitForText(page.mark)) << s.Text();
        ASSERT_TRUE(s.WaitForIdle()) << s.Text();
        const std::filesystem::path file = kGolden / (std::string(page.name) + ".txt");
        const std::string shown = Screen(s);
        if (update) {
            std::ofstream(file) << shown;
            continue;
        }
        EXPECT_EQ(shown, testing_support::FileText(file))
            << "the screen differs from " << file << " (QUENDRIX_UPDATE_GOLDEN=1 rewrites it)";
    }
    EXPECT_EQ(Quit(s), "exit 0");
}

}  // namespace
}  // namespace e2e
