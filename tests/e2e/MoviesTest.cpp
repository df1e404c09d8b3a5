// The real program, used as a person would: adding, selecting, browsing and deleting
// movies with keyboard and mouse, checked on the screen and in the database file.

#include "tests/e2e/ProgramInTerminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class MoviesTest : public ProgramInTerminal {
  protected:
    // Shows the page of the tab and waits for a text only that page has.
    static bool ShowPage(TerminalSession& s, char digit, const std::string& mark) {
        s.Send(keys::Alt(digit));
        return s.WaitForText(mark);
    }
    // The Overview has no text of its own besides the rows: wait for the others to go.
    static bool ShowOverview(TerminalSession& s) {
        s.Send(keys::Alt('1'));
        return s.WaitUntil(
            [&] { return s.Find("Rating") && !s.Find("Next Movie") && !s.Find("Clear Fields"); });
    }
    static bool ShowView(TerminalSession& s) { return ShowPage(s, '2', "Next Movie"); }
    static bool ShowAdd(TerminalSession& s) { return ShowPage(s, '3', "Clear Fields"); }

    // The View Movies page shows the movie (its description is on no other page).
    static bool ShowsMovie(TerminalSession& s, const Movie& m) {
        return s.WaitUntil([&] { return s.Find(m.title) && s.Find(m.desc); });
    }

    std::vector<std::string> TitlesWithout(const std::string& title) const {
        std::vector<std::string> titles;
        for (const Movie& m : kFour) {
            if (m.title != title)
                titles.push_back(m.title);
        }
        return titles;
    }
};

TEST_F(MoviesTest, AddsATypedMovieWithAnApostrophe) {
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(ShowAdd(s)) << s.Text();

    // The title field has the focus; tabbing into a number selects it, so typing replaces it.
    s.Send("Ocean's Eleven");
    s.Send(keys::Tab);
    s.Send("2");
    s.Send(keys::Tab);
    s.Send("7");
    s.Send(keys::Tab);
    s.Send("7.5");
    s.Send(keys::Tab);
    s.Send("Danny's heist");
    ASSERT_TRUE(s.WaitForText("Danny's heist")) << s.Text();
    s.Send(keys::Tab);  // the Add Movie button
    s.Send(keys::Enter);
    EXPECT_TRUE(s.WaitUntil([&] { return s.Bells() == 1; })) << "no beep after the add";
    EXPECT_TRUE(s.WaitForGone("Danny's heist")) << "the form was not cleared:\n" << s.Text();

    ASSERT_TRUE(ShowOverview(s));
    ASSERT_TRUE(s.WaitForText("Ocean's Eleven")) << s.Text();
    const auto title = s.Find("Ocean's Eleven");
    EXPECT_NE(s.Row(title->second).find("7.50"), std::string::npos) << s.Row(title->second);
    EXPECT_EQ(Quit(s), "exit 0");

    EXPECT_EQ(Sqlite3("SELECT sTitle, sDesc, nHour, nMinute, fRating FROM Video"),
              "Ocean's Eleven|Danny's heist|2|7|7.5\n");
}

TEST_F(MoviesTest, AnInvalidEntryShowsTheMessageAndAddsNothing) {
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(ShowAdd(s));
    s.Send("Too long a film");
    s.Send(keys::Tab);
    s.Send("13");
    for (int i = 0; i < 4; ++i)
        s.Send(keys::Tab);  // minutes, rating, description, Add Movie
    s.Send(keys::Enter);
    ASSERT_TRUE(s.WaitForText("from 0 to 12")) << s.Text();
    s.Send(keys::Enter);
    ASSERT_TRUE(s.WaitForGone("from 0 to 12")) << s.Text();
    // The form is left as typed, and nothing rang.
    EXPECT_TRUE(s.WaitForText("Too long a film"));
    EXPECT_TRUE(s.WaitForText("13"));
    EXPECT_EQ(s.Bells(), 0);
    EXPECT_EQ(Quit(s), "exit 0");
    EXPECT_TRUE(Titles().empty());
}

TEST_F(MoviesTest, SelectsByMouseAndKeyboardAndSteps) {
    Seed(kFour);
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(s.WaitForText("Brazil")) << s.Text();

    // A click on a row makes it the current movie.
    const auto brazil = s.Find("Brazil");
    s.Click(brazil->first, brazil->second);
    ASSERT_TRUE(ShowView(s));
    EXPECT_TRUE(ShowsMovie(s, kFour[1])) << s.Text();

    const auto next = s.Find("Next Movie");
    s.Click(next->first, next->second);
    EXPECT_TRUE(ShowsMovie(s, kFour[2])) << s.Text();
    const auto previous = s.Find("Previous Movie");
    s.Click(previous->first, previous->second);
    EXPECT_TRUE(ShowsMovie(s, kFour[1])) << s.Text();
    s.Click(previous->first, previous->second);
    EXPECT_TRUE(ShowsMovie(s, kFour[0])) << s.Text();

    // The keyboard: the list has the focus when the Overview shows.
    ASSERT_TRUE(ShowOverview(s));
    s.Send(keys::End);
    s.Send(keys::Up);
    ASSERT_TRUE(ShowView(s));
    EXPECT_TRUE(ShowsMovie(s, kFour[2])) << s.Text();
    ASSERT_TRUE(ShowOverview(s));
    s.Send(keys::Home);
    s.Send(keys::Down);
    ASSERT_TRUE(ShowView(s));
    EXPECT_TRUE(ShowsMovie(s, kFour[1])) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
}

TEST_F(MoviesTest, TapAndHoldThenDeleteRemovesTheMovie) {
    using Spots = std::vector<std::pair<int, int>>;
    struct Way {
        const char* name;
        std::function<void(TerminalSession&, std::pair<int, int>, const Spots&)> open;
    };
    const std::vector<Way> ways = {
        {"long press",
         [](TerminalSession& s, std::pair<int, int> at, const Spots& before) {
             s.Press(at.first, at.second);
             // Held still, the press turns into a tap-and-hold after half a second.
             s.WaitUntil([&] { return s.FindAll("Delete").size() > before.size(); });
             s.Release(at.first, at.second);
         }},
        {"right click", [](TerminalSession& s, std::pair<int, int> at,
                           const Spots&) { s.Click(at.first, at.second, Button::Right); }},
        {"Shift+F10",
         [](TerminalSession& s, std::pair<int, int>, const Spots&) { s.Send(keys::ShiftF10); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::filesystem::remove(DatabaseFile());
        Seed(kFour);
        auto session = Launch();
        TerminalSession& s = *session;
        ASSERT_TRUE(WaitForSheet(s)) << s.Text();
        ASSERT_TRUE(s.WaitForText("Casablanca")) << s.Text();
        const auto row = *s.Find("Casablanca");
        if (std::string(way.name) == "Shift+F10") {
            s.Send(keys::Down);  // the focus goes to the third row
            s.Send(keys::Down);
        }
        const auto before = s.FindAll("Delete");
        way.open(s, row, before);
        ASSERT_TRUE(ClickNew(s, before, "Delete")) << s.Text();
        // The menu closes and the list shows the others without it.
        EXPECT_TRUE(s.WaitUntil([&] {
            return s.FindAll("Delete").size() == before.size() && !s.Find("Casablanca") &&
                   s.Find("Alien") && s.Find("Brazil") && s.Find("Dune");
        })) << s.Text();
        EXPECT_EQ(Quit(s), "exit 0");
        EXPECT_EQ(Titles(), TitlesWithout("Casablanca"));
    }
}

TEST_F(MoviesTest, APasteIsTextForTheFocusedEditNeverKeys) {
    Seed(kFour);
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(s.WaitForText("Casablanca")) << s.Text();
    s.Send(keys::Down);
    s.Send(keys::Down);
    // Pasted over the list: Alt+1, Delete and Enter would delete the movie as keys.
    s.Send(
        "\x1b[200~\x1b"
        "1\x1b[3~\r\x1b[201~");
    ASSERT_TRUE(ShowAdd(s)) << s.Text();
    // Into the title: controls are no keys (no page change), line breaks and tabs spaces.
    s.Send(
        "\x1b[200~Ocean's\tEleven\r\n\x1b"
        "1\x1b[201~");
    EXPECT_TRUE(s.WaitForText("Ocean's Eleven 1")) << s.Text();
    EXPECT_TRUE(s.Find("Clear Fields")) << s.Text();
    EXPECT_FALSE(s.Find("Delete")) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alien", "Brazil", "Casablanca", "Dune"}));
}

TEST_F(MoviesTest, AnUnusableServerIsReportedBeforeTheSheetOpens) {
    LaunchOptions options;
    options.server = "postgresql://127.0.0.1:1";  // nothing listens on port 1
    auto session = Launch(options);
    TerminalSession& s = *session;
    ASSERT_TRUE(s.WaitForText("Could not connect to")) << s.Text();
    EXPECT_FALSE(s.Find("Overview")) << "the sheet opened before the message";
    // What follows fails too and says so with its code; each message goes with Enter.
    bool sheet = false;
    for (int box = 0; box < 5 && !sheet; ++box) {
        const std::string shown = s.Text();
        s.Send(keys::Enter);
        ASSERT_TRUE(s.WaitUntil([&] { return s.Text() != shown; })) << s.Text();
        sheet = s.WaitUntil([&] {
            return (s.Find("Overview") && s.Find("Rating")) || s.Find("[ OK ]");
        }) && !s.Find("[ OK ]");
    }
    EXPECT_TRUE(sheet) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
}

}  // namespace
}  // namespace e2e
