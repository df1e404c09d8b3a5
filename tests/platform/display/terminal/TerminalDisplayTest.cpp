// The terminal display in a real pseudo-terminal: the probe program presents frames and
// echoes the input it decodes; libvterm reads the screen back.

#include "platform/display/terminal/TerminalDisplay.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/diagnostics/Log.h"
#include "tests/e2e/TerminalSession.h"
#include "tests/support/TempDir.h"

namespace {
using e2e::DescribeStatus;
using e2e::SessionOptions;
using e2e::TerminalSession;
using namespace std::chrono_literals;

// Runs the probe program in a pseudo-terminal for each test, with its home in a folder of the
// test's own. The rows and columns checked below are the ones the probe's Draw uses.
class TerminalDisplayTest : public ::testing::Test {
  protected:
    // Answers a session whose first frame is complete. The check is an EXPECT because a function
    // with a result cannot use ASSERT; if the frame does not come, the test goes on with the
    // session and fails at its own checks.
    std::unique_ptr<TerminalSession> Start(
        std::vector<std::string> args = {},
        std::map<std::string, std::optional<std::string>> env = {}) {
        SessionOptions options;
        options.argv = {QUENDRIX_PROBE};
        for (auto& a : args)
            options.argv.push_back(a);
        options.home = m_dir.Path() / "home";
        options.env = std::move(env);
        auto session = std::make_unique<TerminalSession>(std::move(options));
        // The key line is drawn last: when it shows, the whole frame is there.
        EXPECT_TRUE(session->WaitUntil([&] {
            return session->Find("Quendrix probe") &&
                   session->Row(session->Height() - 1) == "q quit";
        })) << session->Text();
        return session;
    }

    // Waits for the probe to show the n-th event.
    static bool WaitForEvent(TerminalSession& session, int n, const std::string& text) {
        // The count is compared as well as the text, because two equal events in a row, such as
        // Left and Left, would look the same on the "last" line. An extra event makes the wait
        // fail too, since the number must be exactly n.
        return session.WaitUntil([&] {
            return session.Row(6) == "events: " + std::to_string(n) &&
                   session.Row(4) == "last: " + text;
        });
    }

    // Called once the program has ended. Terminal modes belong to the device and outlive the
    // process that set them, so whatever it did not put back would still show here.
    static void ExpectRestored(TerminalSession& session) {
        EXPECT_FALSE(session.AltScreen()) << "still on the alternate screen";
        EXPECT_FALSE(session.MouseReporting()) << "mouse reports still on";
        EXPECT_FALSE(session.FocusReporting()) << "focus reports still on";
        EXPECT_TRUE(session.CursorVisible()) << "cursor still hidden";
        const termios modes = session.Modes();
        EXPECT_TRUE(modes.c_lflag & ICANON) << "line editing not restored";
        EXPECT_TRUE(modes.c_lflag & ECHO) << "echo not restored";
        EXPECT_TRUE(modes.c_lflag & ISIG) << "signal keys not restored";
        EXPECT_TRUE(modes.c_iflag & IXON) << "flow control not restored";
    }

    testing_support::TempDir m_dir;
};

TEST_F(TerminalDisplayTest, ShowsTheFrameWithWideCharactersAndVisibleMarks) {
    auto session = Start();
    TerminalSession& s = *session;
    EXPECT_EQ(s.Row(1), "日本語 films");
    // The three wide characters fill columns 0 to 5 and the space column 6, so "films" starts at
    // 7.
    EXPECT_EQ(s.Cell(0, 1).width, 2);
    EXPECT_EQ(s.Cell(1, 1).text, "");  // the right half of 日
    EXPECT_EQ(s.Cell(7, 1).text, "f");

    // Control characters show as marks; none went out raw, so nothing was retitled.
    EXPECT_EQ(s.Row(2), "A␛]0;evil␇B␛[2J");
    EXPECT_EQ(s.Title(), "");
    EXPECT_EQ(s.Output().find("\x1b]0;evil"), std::string::npos);
    EXPECT_EQ(s.Row(23), "q quit");

    EXPECT_TRUE(s.AltScreen());
    EXPECT_TRUE(s.MouseReporting());
    EXPECT_TRUE(s.FocusReporting());
    EXPECT_NE(s.Output().find("\x1b[?1006h"), std::string::npos)
        << "SGR mouse reports not asked for";
    EXPECT_NE(s.Output().find("\x1b[?1002h"), std::string::npos) << "button motion not asked for";
    EXPECT_TRUE(s.CursorVisible());
    // Column 2 of row 3, inside the field, where the probe's frame puts the cursor.
    EXPECT_EQ(s.Cursor(), std::make_pair(2, 3));

    // Roles in colour: the caption, a field and the window differ from each other.
    const auto caption = s.Cell(0, 0), field = s.Cell(0, 3), window = s.Cell(0, 1);
    EXPECT_FALSE(caption.defaultBackground);
    EXPECT_NE(caption.background, window.background);
    EXPECT_NE(field.background, window.background);
    const auto selected = s.Cell(6, 3), row = s.Cell(0, 4);
    EXPECT_NE(selected.background, row.background) << "the selected row is not highlighted";
    EXPECT_TRUE(s.Cell(15, 3).bold || s.Cell(15, 3).underline) << "the focused button has no cue";
}

// One session takes all cases. The probe acts on plain characters without modifiers, and no case
// is one of its command keys, so it has to be running still at the end.
TEST_F(TerminalDisplayTest, KeysAndMouseArriveDecoded) {
    struct Case {
        std::string bytes, event;
    };
    const std::vector<Case> cases = {
        {"\x11", "Ctrl+q"},  // with flow control on, the terminal would swallow these two
        {"\x13", "Ctrl+s"},
        {"\x03", "Ctrl+c"},  // no SIGINT in raw mode
        {"\x1b[21;2~", "Shift+F10"},
        {"\x1b[5;5~", "Ctrl+PageUp"},
        {"\x1b[Z", "Shift+Tab"},
        {"\r", "Enter"},
        {"\x1b"
         "2",
         "Alt+2"},
        {"\x1b", "Escape"},
        {"\xc3\xa9", "é"},
        {"\x1b[<0;5;3M", "Press Left 4,2"},
        {"\x1b[<32;6;3M", "Move Left 5,2"},
        {"\x1b[<0;6;3m", "Release Left 5,2"},
        {"\x1b[<2;1;9M", "Press Right 0,8"},
        {"\x1b[<65;3;3M", "WheelDown 2,2"},
        {"\x1b[I", "FocusIn"},
        {"\x1b[O", "FocusOut"},
    };
    auto session = Start();
    int n = 0;
    for (const Case& c : cases) {
        session->Send(c.bytes);
        // Waiting here before the next Send keeps the cases apart: the bytes of "é" right behind
        // the lone ESC would be read as Alt+é. The count rises even when a case fails, so one lost
        // event makes the later cases fail as well.
        EXPECT_TRUE(WaitForEvent(*session, ++n, c.event)) << "expected " << c.event << ", screen:\n"
                                                          << session->Text();
    }
    EXPECT_TRUE(session->Running());
}

TEST_F(TerminalDisplayTest, ASequenceThatHasBegunWaitsForItsRestOverASlowLink) {
    // Bytes 30 ms apart, as a slow link splits them: once begun, the rest is waited for;
    // right after a lone ESC too, which waits long enough for that.
    const std::vector<std::vector<std::string>> cases = {{"\x1b[", "D"},
                                                         {"\x1b", "[D"},
                                                         {"\x1b", "[2", "1;2", "~"},
                                                         {"\xc3", "\xa9"},
                                                         {"\x1b[200~ab", "\x1b[201~"}};
    const std::vector<std::string> events = {"Left", "Left", "Shift+F10", "é", "Paste[ab]"};
    auto session = Start();
    // The two lists go together by index, and event i has the number i + 1 because the probe
    // counts from 1. A split sequence must therefore give exactly one event.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (const std::string& piece : cases[i]) {
            session->Send(piece);
            // 30 ms is well below the 100 ms after which a lone ESC becomes a key.
            session->Drain(30ms);
        }
        EXPECT_TRUE(WaitForEvent(*session, static_cast<int>(i) + 1, events[i]))
            << "expected " << events[i] << ", screen:\n"
            << session->Text();
    }
}

TEST_F(TerminalDisplayTest, RingsTheBellAndFollowsResizes) {
    auto session = Start();
    session->Send("b");
    EXPECT_TRUE(session->WaitUntil([&] { return session->Bells() == 1; }));

    // Columns first, then rows. The resize arrives as an input event, and the probe draws its next
    // frame in the new size, which moves the key line to row 29.
    session->Resize(100, 30);
    EXPECT_TRUE(session->WaitForText("size: 100x30")) << session->Text();
    EXPECT_TRUE(session->WaitForText("last: Resize 100x30"));
    EXPECT_TRUE(session->WaitUntil([&] { return session->Row(29) == "q quit"; }))
        << session->Text();

    // Shrinking matters as well: the key line must move up to row 19, the last one left.
    session->Resize(60, 20);
    EXPECT_TRUE(session->WaitForText("size: 60x20")) << session->Text();
    EXPECT_TRUE(session->WaitUntil([&] { return session->Row(19) == "q quit"; }))
        << session->Text();

    // Wider than one run of plain cells.
    session->Resize(300, 30);
    EXPECT_TRUE(session->WaitForText("size: 300x30")) << session->Text();
    std::string ruler;
    // Builds the same line as the probe: digits in columns 0 to 295, the wide character in 296 and
    // 297, and "e" with its accent in 298. Column 299 stays blank.
    for (int i = 0; i + 4 < 300; ++i)
        ruler += static_cast<char>('0' + i % 10);
    ruler += "\u65e5e\u0301";
    EXPECT_EQ(session->Row(7), ruler);
    EXPECT_EQ(session->Cell(296, 7).width, 2);
    // The accent takes no cell of its own; it has to arrive in the cell of its "e". A run of
    // digits put in the wrong place would shift both cells.
    EXPECT_EQ(session->Cell(298, 7).text, "e\u0301");
}

TEST_F(TerminalDisplayTest, PutsTheTerminalBackAtANormalEnd) {
    auto session = Start();
    session->Send("q");
    EXPECT_EQ(DescribeStatus(session->WaitExit()), "exit 0");
    ExpectRestored(*session);
}

TEST_F(TerminalDisplayTest, TakesTheTerminalAgainAfterGivingItBack) {
    auto session = Start();
    // The search below starts here, so that output from the start of the session cannot satisfy
    // it.
    const std::size_t before = session->Output().size();
    session->Send("r");
    // The probe restores the terminal before it draws the frame that counts this key. Once event 1
    // shows, the terminal has been given back and taken again.
    ASSERT_TRUE(WaitForEvent(*session, 1, "r")) << session->Text();
    EXPECT_NE(session->Output().find("\x1b[?1000l", before), std::string::npos)
        << "the terminal was not given back";
    EXPECT_TRUE(session->AltScreen());
    EXPECT_TRUE(session->MouseReporting());
    EXPECT_EQ(session->Row(1), "日本語 films");
    // Shows that input is read and decoded again after the second start, not just that the screen
    // is drawn.
    session->Send("\x1b[<0;2;2M");
    EXPECT_TRUE(WaitForEvent(*session, 2, "Press Left 1,1")) << session->Text();
    session->Send("q");
    EXPECT_EQ(DescribeStatus(session->WaitExit()), "exit 0");
    ExpectRestored(*session);
}

TEST_F(TerminalDisplayTest, AStopSignalEndsThroughTheNormalTeardown) {
    // Every signal needs a session of its own, as the first one ends the program. "exit 0" shows
    // that the signal came through as a Hangup event and main returned; the default action would
    // give a status of "signal" and a number.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        auto session = Start();
        session->Signal(sig);
        EXPECT_EQ(DescribeStatus(session->WaitExit()), "exit 0") << session->Text();
        ExpectRestored(*session);
    }
}

TEST_F(TerminalDisplayTest, ASecondStopSignalRestoresAndEndsTheProcess) {
    auto session = Start({"ignore-stop"});
    session->Signal(SIGTERM);
    // The second signal has to wait for this line. Two signals of the same kind do not queue, so
    // sent together they could arrive as one.
    ASSERT_TRUE(session->WaitForText("last: Hangup")) << session->Text();
    session->Signal(SIGTERM);
    // After the hangup the probe sits in pause() and reads no more input, so its main loop cannot
    // do the restoring. The status must still name the signal, so that a parent process sees why
    // the program ended.
    EXPECT_EQ(DescribeStatus(session->WaitExit()), "signal " + std::to_string(SIGTERM));
    ExpectRestored(*session);
}

// "S" raises SIGSEGV and "A" calls abort(). Neither reaches the Restore at the end of the probe's
// main, so the terminal must be put back on the way out of the crash.
TEST_F(TerminalDisplayTest, ACrashRestoresTheTerminal) {
    for (const char* key : {"S", "A"}) {
        SCOPED_TRACE(key);
        auto session = Start();
        session->Send(key);
        const auto status = session->WaitExit();
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_NE(DescribeStatus(status), "exit 0");
        ExpectRestored(*session);
    }
}

TEST_F(TerminalDisplayTest, NoColorGivesAReadableMonochromeLook) {
    for (const char* value : {"1", "yes"}) {
        SCOPED_TRACE(std::string("NO_COLOR=") + value);
        auto session = Start({}, {{"NO_COLOR", value}});
        for (int y = 0; y < session->Height(); ++y) {
            for (int x = 0; x < session->Width(); ++x) {
                const auto cell = session->Cell(x, y);
                // ASSERT leaves the test at the first coloured cell; otherwise a coloured screen
                // would report nearly every cell.
                ASSERT_TRUE(cell.defaultForeground && cell.defaultBackground)
                    << "colour at " << x << "," << y;
            }
        }
        // Without colours, reverse and underline are what is left to tell the roles apart, so each
        // role is checked for its own cue.
        EXPECT_TRUE(session->Cell(0, 0).reverse) << "the caption does not stand out";
        EXPECT_TRUE(session->Cell(0, 3).underline) << "the field does not show";
        EXPECT_TRUE(session->Cell(6, 3).reverse) << "the selection does not show";
        EXPECT_TRUE(session->Cell(0, 23).reverse) << "the key line does not stand out";
    }
    // Only a value counts: an empty NO_COLOR keeps the colours.
    auto session = Start({}, {{"NO_COLOR", ""}});
    EXPECT_FALSE(session->Cell(0, 0).defaultBackground) << "no colours with an empty NO_COLOR";
}

// If the display did not open, the probe would exit with 3 and the frame would not appear. Wide
// characters must still come out whole under the fallback.
TEST_F(TerminalDisplayTest, AnUnknownTerminalTypeFallsBackToVt100) {
    auto session = Start({}, {{"TERM", "no-such-terminal"}});
    EXPECT_EQ(session->Row(1), "日本語 films");
    session->Send("q");
    EXPECT_EQ(DescribeStatus(session->WaitExit()), "exit 0");
}

TEST(TerminalDisplayOpen, RefusesWhatIsNotATerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Made before Open, so that it is there to catch the message Open logs. Both ends of a pipe
    // are valid descriptors, so the refusal is about their kind.
    diag::Capture log;
    EXPECT_EQ(display::terminal::TerminalDisplay::Open(fds[0], fds[1]), nullptr);
    EXPECT_NE(log.All().find("not a terminal"), std::string::npos) << log.All();
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
