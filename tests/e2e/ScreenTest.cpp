// The real program and its terminal: resizing, a terminal too small, NO_COLOR, wide
// characters and stored control characters, focus reports, and the terminal put back.

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>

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
    // The notice wraps to any width: every word of it shows on 20 columns.
    s.Resize(20, 12);
    // The whole notice, not only its first lines.
    EXPECT_TRUE(s.WaitUntil([&] {
        return s.Find("Terminal too small") && s.Find("20x12.") && s.Find("ignored.");
    })) << s.Text();
    // An 80x24 terminal under a status line still shows the sheet whole.
    s.Resize(80, 23);
    // The whole frame, not only its first rows.
    EXPECT_TRUE(s.WaitUntil([&] { return s.Find("Half typed") && s.Find("Ctrl+Q Quit"); }))
        << s.Text();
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
    // The selected row highlighted is the sign that the list is drawn.
    ASSERT_TRUE(s.WaitUntil([&] {
        const auto alien = s.Find("Alien");
        return s.Find("Brazil") && alien && s.Cell(alien->first, alien->second).reverse;
    })) << s.Text();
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
    EXPECT_EQ(Quit(s), "exit 0");
}

TEST_F(ScreenTest, WideTitlesKeepTheColumnsAndStoredControlsShowAsMarks) {
    Seed({{"日本の映画", "wide", 1, 30, 10},
          {"Plain", "narrow", 1, 30, 7.5},
          {"Evil\x1b]0;owned\x07\x1b[2J", "controls", 1, 1, 1}});
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    // Both rows with their ratings: the list may still be drawing after the first title.
    ASSERT_TRUE(s.WaitUntil([&] {
        return s.Find("日本の映画") && s.Find("10.00") && s.Find("Plain") && s.Find("7.50");
    })) << s.Text();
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
    // What is typed after them lands in the same field: all of it was read, nothing closed.
    s.Send("!");
    EXPECT_TRUE(s.WaitForText("Kept!")) << s.Text();
    EXPECT_TRUE(s.Running());
    EXPECT_EQ(Quit(s), "exit 0");
}

TEST_F(ScreenTest, TheTerminalIsPutBackAfterCtrlQAndAfterAStopSignal) {
    // A stop signal ends through the normal teardown, with the status shells expect.
    const struct {
        int sig;  // 0: Ctrl+Q
        const char* status;
    } cases[] = {{0, "exit 0"}, {SIGTERM, "exit 143"}, {SIGINT, "exit 130"}, {SIGHUP, "exit 129"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig == 0 ? std::string("Ctrl+Q") : ::strsignal(c.sig));
        auto session = Launch();
        TerminalSession& s = *session;
        ASSERT_TRUE(WaitForSheet(s)) << s.Text();
        EXPECT_TRUE(s.AltScreen());
        EXPECT_TRUE(s.MouseReporting());
        EXPECT_TRUE(s.FocusReporting());
        if (c.sig != 0) {
            s.Signal(c.sig);
            EXPECT_EQ(DescribeStatus(s.WaitExit()), c.status);
        } else {
            EXPECT_EQ(Quit(s), c.status);
        }
        ExpectRestored(s);
    }
}

// Another program put a view over an endless series in place of the table: the first
// listing never ends, yet Ctrl+Q and F10 still close the program, the terminal is put
// back and the catalogue is as it was.
TEST_F(ScreenTest, AListingThatNeverEndsStillClosesOnCtrlQAndF10) {
    std::filesystem::create_directories(DataDir());
    Sqlite3(
        "CREATE VIEW Video AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
        "SELECT 'Movie ' || i AS sTitle, 'endless' AS sDesc, 1 AS nHour, 2 AS nMinute, "
        "5.0 AS fRating FROM n;"
        "CREATE TABLE Kept (x); INSERT INTO Kept VALUES ('still here');");
    const std::string before = Sqlite3("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    ASSERT_NE(before.find("VIEW"), std::string::npos) << before;
    for (const std::string_view key : {keys::CtrlQ, keys::F10}) {
        SCOPED_TRACE(key == keys::CtrlQ ? "Ctrl+Q" : "F10");
        auto session = Launch();
        TerminalSession& s = *session;
        // The terminal is set up just before the sheet lists its first page.
        ASSERT_TRUE(s.WaitUntil([&] { return s.AltScreen(); })) << s.Text();
        s.Send(key);
        EXPECT_EQ(DescribeStatus(s.WaitExit()), "exit 0");
        ExpectRestored(s);
        EXPECT_EQ(Sqlite3("SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
        EXPECT_EQ(Sqlite3("SELECT x FROM Kept"), "still here\n");
    }
}

// The same when not even the first row ever comes (the query itself never returns).
TEST_F(ScreenTest, AQueryThatNeverAnswersStillClosesOnCtrlQ) {
    std::filesystem::create_directories(DataDir());
    Sqlite3(
        "CREATE VIEW Video AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
        "SELECT 'Movie ' || i AS sTitle, '' AS sDesc, 1 AS nHour, 2 AS nMinute, "
        "5.0 AS fRating FROM n WHERE i < 0;");
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(s.WaitUntil([&] { return s.AltScreen(); })) << s.Text();
    s.Send(keys::CtrlQ);
    EXPECT_EQ(DescribeStatus(s.WaitExit()), "exit 0");
    ExpectRestored(s);
}

// The pid of the one child of `parent`.
pid_t ChildOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

TEST_F(ScreenTest, SuspendsOnCtrlZAndOnSigtstpAndComesBackAsItWas) {
    // A shell with job control around it, as in real use: it gets the terminal back while
    // the program is stopped, and continues it in the foreground when told.
    LaunchOptions options;
    options.under = {"/bin/bash",
                     "--norc",
                     "--noprofile",
                     "-i",
                     "-c",
                     "\"$0\"; echo stopped-1; read -r _; fg >/dev/null; echo stopped-2; read -r _; "
                     "fg >/dev/null"};
    auto session = Launch(options);
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    s.Send(keys::Alt('3'));
    ASSERT_TRUE(s.WaitForText("Clear Fields")) << s.Text();
    s.Send("ab");
    ASSERT_TRUE(s.WaitForText("ab")) << s.Text();
    const pid_t program = ChildOf(s.Pid());
    ASSERT_GT(program, 0);
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Ctrl+Z" : "SIGTSTP");
        const std::string stopped = byKey ? "stopped-1" : "stopped-2";
        if (byKey) {
            s.Send("\x1a");
        } else {
            ::kill(program, SIGTSTP);
        }
        ASSERT_TRUE(s.WaitForText(stopped)) << s.Text();
        ExpectRestored(s);
        s.Send(keys::Enter);  // fg
        // Set up again whole: the sheet, and the reports it had.
        EXPECT_TRUE(s.WaitUntil([&] {
            return s.Find("Clear Fields") && s.AltScreen() && s.MouseReporting();
        })) << s.Text();
        s.Send(byKey ? "c" : "d");
        EXPECT_TRUE(s.WaitForText(byKey ? "abc" : "abcd")) << s.Text();
    }
    EXPECT_EQ(Quit(s), "exit 0");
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
    EXPECT_EQ(DescribeStatus(s.WaitExit()), "exit 143");
    ExpectRestored(s);
}

}  // namespace
}  // namespace e2e
