// The real program and its terminal: resizing, a terminal too small, NO_COLOR, wide
// characters and stored control characters, focus reports, and the terminal put back.

#include <signal.h>

#include "tests/e2e/ProgramInTerminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class ScreenTest : public ProgramInTerminal {
  protected:
    static void ExpectRestored(TerminalSession& s) {
        EXPECT_FALSE(s.AltScreen()) << "still on the alternate screen";
        EXPECT_FALSE(s.MouseReporting()) << "mouse reports still on";
        EXPECT_FALSE(s.FocusReporting()) << "focus reports still on";
        EXPECT_TRUE(s.CursorVisible()) << "cursor still hidden";
        const termios modes = s.Modes();
        EXPECT_TRUE(modes.c_lflag & ICANON) << "line editing not restored";
        EXPECT_TRUE(modes.c_lflag & ECHO) << "echo not restored";
        EXPECT_TRUE(modes.c_iflag & IXON) << "flow control not restored";
    }
    // Column of the first cell of `text` on its row.
    static int Column(TerminalSession& s, const std::string& text) {
        const auto at = s.Find(text);
        return at ? at->first : -1;
    }
};

TEST_F(ScreenTest, RedrawsAtOnceOnResizeAndAsksForMoreRoomWhenTooSmall) {
    Seed({{"Alien", "desc", 1, 57, 8.5}});
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    const int captionAt = Column(s, "Quendrix");

    s.Resize(120, 40);
    EXPECT_TRUE(s.WaitUntil([&] { return Column(s, "Quendrix") > captionAt && s.Find("Alien"); }))
        << s.Text();

    // Typed text survives a terminal that is too small for a while.
    s.Send(keys::Alt('3'));
    ASSERT_TRUE(s.WaitForText("Clear Fields")) << s.Text();
    s.Send("Half typed");
    ASSERT_TRUE(s.WaitForText("Half typed")) << s.Text();
    s.Resize(60, 20);
    EXPECT_TRUE(s.WaitForText("Terminal too small")) << s.Text();
    EXPECT_FALSE(s.Find("Clear Fields")) << s.Text();
    s.Resize(80, 24);
    EXPECT_TRUE(s.WaitForText("Half typed")) << s.Text();
    EXPECT_FALSE(s.Find("Terminal too small")) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
}

TEST_F(ScreenTest, NoColorShowsNoColours) {
    Seed({{"Alien", "desc", 1, 57, 8.5}, {"Brazil", "desc", 2, 12, 7.5}});
    LaunchOptions options;
    options.env["NO_COLOR"] = "1";
    auto session = Launch(options);
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(s.WaitForText("Brazil"));
    s.Drain();
    bool anyAttribute = false;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) {
            const CellInfo cell = s.Cell(x, y);
            ASSERT_TRUE(cell.defaultForeground && cell.defaultBackground)
                << "colour at " << x << "," << y;
            anyAttribute = anyAttribute || cell.reverse || cell.bold || cell.underline;
        }
    }
    EXPECT_TRUE(anyAttribute) << "nothing stands out without colours";
    // The selected row (the first) is highlighted without colour.
    const auto alien = s.Find("Alien");
    EXPECT_TRUE(s.Cell(alien->first, alien->second).reverse) << "the selected row does not show";
    EXPECT_EQ(Quit(s), "exit 0");
}

TEST_F(ScreenTest, WideTitlesKeepTheColumnsAndStoredControlsShowAsMarks) {
    Seed({{"日本の映画", "wide", 1, 30, 10},
          {"Plain", "narrow", 1, 30, 7.5},
          {"Evil\x1b]0;owned\x07\x1b[2J", "controls", 1, 1, 1}});
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(s.WaitForText("日本の映画")) << s.Text();
    const auto wide = *s.Find("日本の映画");
    EXPECT_EQ(s.Cell(wide.first, wide.second).width, 2);
    EXPECT_EQ(Column(s, "10.00"), Column(s, "7.50")) << s.Text();

    ASSERT_TRUE(s.WaitForText("Evil␛]0;owned␇")) << s.Text();
    EXPECT_EQ(s.Title(), "") << "a stored title retitled the window";
    EXPECT_EQ(s.Output().find("\x1b]0;owned"), std::string::npos);
    EXPECT_TRUE(s.Find("Plain")) << "a stored title cleared the screen";
    EXPECT_EQ(Quit(s), "exit 0");
}

TEST_F(ScreenTest, EscOnTheSheetClosesNothing) {
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    s.Send(keys::Alt('3'));
    ASSERT_TRUE(s.WaitForText("Clear Fields"));
    s.Send("Kept");
    ASSERT_TRUE(s.WaitForText("Kept"));
    s.Send(keys::Escape);
    s.Send(keys::FocusOut);  // a report after the delay: input goes on being read
    s.Send(keys::FocusIn);
    s.Drain(200ms);
    EXPECT_TRUE(s.Running());
    EXPECT_TRUE(s.Find("Kept")) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
}

TEST_F(ScreenTest, TheTerminalIsPutBackAfterCtrlQAndAfterSigterm) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Ctrl+Q");
        auto session = Launch();
        TerminalSession& s = *session;
        ASSERT_TRUE(WaitForSheet(s)) << s.Text();
        EXPECT_TRUE(s.AltScreen());
        EXPECT_TRUE(s.MouseReporting());
        EXPECT_TRUE(s.FocusReporting());
        if (bySignal) {
            s.Signal(SIGTERM);
            EXPECT_EQ(DescribeStatus(s.WaitExit()), "exit 0");
        } else {
            EXPECT_EQ(Quit(s), "exit 0");
        }
        ExpectRestored(s);
    }
}

TEST_F(ScreenTest, AStopSignalDuringTheConnectionMessageStillPutsTheTerminalBack) {
    // The message box comes before any window: the terminal is set up for it alone.
    LaunchOptions options;
    options.server = "postgresql://127.0.0.1:1";
    auto session = Launch(options);
    TerminalSession& s = *session;
    ASSERT_TRUE(s.WaitForText("Could not connect to")) << s.Text();
    EXPECT_TRUE(s.AltScreen());
    s.Signal(SIGTERM);
    EXPECT_EQ(DescribeStatus(s.WaitExit()), "exit 0");
    ExpectRestored(s);
}

}  // namespace
}  // namespace e2e
