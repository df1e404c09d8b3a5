// The real program under hostile resizing: storms of pty resizes (through sizes far below
// the minimum and back) while a message box or the Delete popup is open, and a terminal
// made too small in the middle of typing. Afterwards the screen is what a fresh start at
// the last size shows in the same state, and the open window still does its job.

#include <sstream>

#include "tests/e2e/ProgramInTerminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::pair<int, int> kFinal{104, 31};

// What a person sees: every cell's text and look, and the cursor.
std::string Snapshot(const TerminalSession& s) {
    std::ostringstream out;
    for (int y = 0; y < s.Height(); ++y) {
        out << s.Row(y) << '\n';
        for (int x = 0; x < s.Width(); ++x) {
            const CellInfo c = s.Cell(x, y);
            out << (c.reverse ? 'r' : '-') << (c.bold ? 'b' : '-') << (c.underline ? 'u' : '-')
                << c.foreground << '/' << c.background << ' ';
        }
        out << '\n';
    }
    out << "cursor " << (s.CursorVisible() ? "shown" : "hidden");
    if (s.CursorVisible())
        out << " at " << s.Cursor().first << "," << s.Cursor().second;
    return out.str();
}

class HostileScreenTest : public ProgramInTerminal {
  protected:
    // Dozens of resizes with hardly a pause, many below 80x24, ending at kFinal. Once in
    // the middle the notice must have shown.
    static void Storm(TerminalSession& s) {
        const std::pair<int, int> sizes[] = {{100, 30}, {79, 24},  {80, 23}, {40, 12}, {1, 1},
                                             {200, 60}, {80, 24},  {81, 25}, {20, 5},  {120, 40},
                                             {79, 23},  {250, 80}, {2, 100}, {150, 2}, {90, 26}};
        for (int round = 0; round < 3; ++round) {
            for (const auto& [width, height] : sizes) {
                s.Resize(width, height);
                s.Drain(2ms);
            }
            if (round == 1) {
                s.Resize(60, 20);
                EXPECT_TRUE(s.WaitForText("Terminal too small")) << s.Text();
            }
        }
        s.Resize(kFinal.first, kFinal.second);
    }

    // Waits until the stormed session shows what the fresh one shows once it has done
    // all it was given.
    static void ExpectSameScreen(TerminalSession& stormed, TerminalSession& fresh) {
        ASSERT_TRUE(fresh.WaitForIdle()) << fresh.Text();
        const std::string expected = Snapshot(fresh);
        std::string got;
        const bool same =
            stormed.WaitUntil([&] { return (got = Snapshot(stormed)) == expected; }, 5s);
        if (same)
            return;
        std::istringstream a(got), b(expected);
        std::string lineA, lineB;
        int line = 0;
        while (std::getline(a, lineA) && std::getline(b, lineB) && lineA == lineB)
            ++line;
        ADD_FAILURE() << "after the storm:\n"
                      << stormed.Text() << "\na fresh start:\n"
                      << fresh.Text() << "\nfirst difference in snapshot line " << line << ":\n"
                      << lineA << "\nagainst\n"
                      << lineB;
    }

    std::unique_ptr<TerminalSession> LaunchAt(std::pair<int, int> size) const {
        LaunchOptions options;
        options.width = size.first;
        options.height = size.second;
        return Launch(options);
    }
};

// The validation message of an hour out of range, over the Add Movie form.
bool OpenValidationBox(TerminalSession& s) {
    s.Send(keys::Alt('3'));
    if (!s.WaitForText("Clear Fields"))
        return false;
    s.Send("Stormy");
    s.Send(keys::Tab);
    s.Send("99");
    for (int i = 0; i < 4; ++i)
        s.Send(keys::Tab);  // minutes, rating, description, Add Movie
    s.Send(keys::Enter);
    return s.WaitForText("from 0 to 12") && s.WaitForText("[ OK ]");
}

// The Delete popup at the third row, from the keyboard.
bool OpenDeletePopup(TerminalSession& s) {
    if (!s.WaitForText("Casablanca"))
        return false;
    const std::size_t before = s.FindAll("Delete").size();
    s.Send(keys::Down);
    s.Send(keys::Down);
    s.Send(keys::ShiftF10);
    return s.WaitUntil([&] { return s.FindAll("Delete").size() > before; });
}

TEST_F(HostileScreenTest, AStormOverTheMessageBoxLeavesItAndTheFormAsTheyWere) {
    auto stormed = Launch();
    TerminalSession& s = *stormed;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(OpenValidationBox(s)) << s.Text();
    Storm(s);

    auto fresh = LaunchAt(kFinal);
    ASSERT_TRUE(WaitForSheet(*fresh)) << fresh->Text();
    ASSERT_TRUE(OpenValidationBox(*fresh)) << fresh->Text();
    ExpectSameScreen(s, *fresh);
    fresh->Send(keys::Enter);
    EXPECT_TRUE(fresh->WaitForGone("[ OK ]")) << fresh->Text();
    EXPECT_EQ(Quit(*fresh), "exit 0");

    // The box still answers, and the form keeps what was typed.
    s.Send(keys::Enter);
    EXPECT_TRUE(s.WaitForGone("[ OK ]")) << s.Text();
    EXPECT_TRUE(s.WaitForText("Stormy")) << s.Text();
    EXPECT_TRUE(s.WaitForText("99")) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
    EXPECT_TRUE(Titles().empty());
}

TEST_F(HostileScreenTest, AStormOverTheDeletePopupKeepsItByItsRowAndItDeletesThatRow) {
    Seed(kFour);
    auto stormed = Launch();
    TerminalSession& s = *stormed;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(OpenDeletePopup(s)) << s.Text();
    Storm(s);

    auto fresh = LaunchAt(kFinal);
    ASSERT_TRUE(WaitForSheet(*fresh)) << fresh->Text();
    ASSERT_TRUE(OpenDeletePopup(*fresh)) << fresh->Text();
    ExpectSameScreen(s, *fresh);
    fresh->Send(keys::Escape);
    EXPECT_TRUE(fresh->WaitUntil([&] { return fresh->FindAll("Delete").empty(); }));
    EXPECT_EQ(Quit(*fresh), "exit 0");

    s.Send(keys::Enter);  // the popup's only item
    EXPECT_TRUE(s.WaitForGone("Casablanca")) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alien", "Brazil", "Dune"}));
}

TEST_F(HostileScreenTest, TypingWhileTooSmallIsRefusedAloudAndTheRestIsKept) {
    auto stormed = Launch();
    TerminalSession& s = *stormed;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    s.Send(keys::Alt('3'));
    ASSERT_TRUE(s.WaitForText("Clear Fields")) << s.Text();
    s.Send("Metro");
    ASSERT_TRUE(s.WaitForText("Metro")) << s.Text();

    s.Resize(60, 20);
    ASSERT_TRUE(s.WaitForText("keys and clicks are ignored")) << s.Text();
    const int bells = s.Bells();
    s.Send("lost");
    s.Send(keys::Tab);
    EXPECT_TRUE(s.WaitUntil([&] { return s.Bells() == bells + 5; })) << s.Bells() - bells;

    s.Resize(kFinal.first, kFinal.second);
    ASSERT_TRUE(s.WaitForText("Clear Fields")) << s.Text();
    s.Send("polis");
    ASSERT_TRUE(s.WaitForText("Metropolis")) << s.Text();

    auto fresh = LaunchAt(kFinal);
    ASSERT_TRUE(WaitForSheet(*fresh)) << fresh->Text();
    fresh->Send(keys::Alt('3'));
    ASSERT_TRUE(fresh->WaitForText("Clear Fields")) << fresh->Text();
    fresh->Send("Metropolis");
    ASSERT_TRUE(fresh->WaitForText("Metropolis")) << fresh->Text();
    ExpectSameScreen(s, *fresh);
    EXPECT_EQ(Quit(*fresh), "exit 0");

    for (int i = 0; i < 5; ++i)
        s.Send(keys::Tab);  // hour, minutes, rating, description, Add Movie
    s.Send(keys::Enter);
    EXPECT_TRUE(s.WaitForGone("Metropolis")) << "not added:\n" << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
    EXPECT_EQ(Sqlite3("SELECT sTitle, nHour, nMinute FROM Video"), "Metropolis|0|0\n");
}

}  // namespace
}  // namespace e2e
