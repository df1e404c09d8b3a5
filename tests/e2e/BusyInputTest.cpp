// Keys typed while the program is busy in a slow store call: once the call has gone on
// long enough for the program to look at its input (to see a close request), every key
// typed meanwhile must still be handled once, in order, after the call.

#include <thread>

#include "tests/e2e/ProgramInTerminal.h"

namespace e2e {
namespace {

// How much later the rest of a key comes than its first byte: well inside the time the
// terminal display waits for the rest of a sequence, and longer than the millisecond one
// look at the input lasts.
constexpr auto kLineDelay = 5ms;
// How long after Escape the next key comes, as a person types: well past the wait for the
// rest of a sequence and past the time between two looks at the input while busy, so
// that it is a key of its own.
constexpr auto kAfterEscape = 150ms;

class BusyInputTest : public ProgramInTerminal {
  protected:
    // The movies behind a view that takes as long over each row as the table Pace says, so
    // that a listing can keep the program busy well past the moment it starts looking at
    // its input. Deletes through the view reach the table under it.
    void SeedSlow() const {
        std::filesystem::create_directories(DataDir());
        Sqlite3(
            "CREATE TABLE Films (sTitle TEXT, sDesc TEXT, nHour INTEGER, nMinute INTEGER, "
            "fRating REAL);"
            "INSERT INTO Films VALUES ('Alien', 'a', 1, 57, 8.5), ('Brazil', 'b', 2, 12, 7.5), "
            "('Casablanca', 'c', 1, 42, 9), ('Dune', 'd', 2, 35, 6);"
            "CREATE TABLE Pace (steps INTEGER); INSERT INTO Pace VALUES (0);"
            "CREATE VIEW Video AS SELECT sTitle, sDesc, nHour, nMinute, fRating FROM Films "
            "WHERE (WITH RECURSIVE n(i) AS (SELECT length(Films.sTitle) UNION ALL "
            "SELECT i + 1 FROM n WHERE i < (SELECT steps FROM Pace)) SELECT count(*) FROM n) > 0;"
            "CREATE TRIGGER VideoDelete INSTEAD OF DELETE ON Video "
            "BEGIN DELETE FROM Films WHERE sTitle = OLD.sTitle; END;");
    }
    void SlowDown() const { Sqlite3("UPDATE Pace SET steps = 250000"); }
    std::string Films() const { return Sqlite3("SELECT sTitle FROM Films ORDER BY rowid"); }
};

// The keys are typed as a terminal over a slow line brings them: the first byte of each
// key sequence alone, and its rest a moment after the program has read that byte. While
// the program is busy, that read is one of its looks at the input, and the rest waits in
// the terminal until the next look; it is still the same key. Alt+1 shows the Overview
// again, which lists the table anew while the rest is typed: Down twice puts the focus on
// the third row, Shift+F10 opens the Delete popup and Enter deletes Casablanca, which
// lists the table again while the rest waits: on the first row the popup is opened and
// closed with Escape, an x follows (Escape and x, never Alt+x: the menu would stay open),
// and Down, Shift+F10 and Enter delete Brazil. Then to the Add page, where the title typed
// lands in the edit that has the focus.
TEST_F(BusyInputTest, KeysTypedDuringASlowListingAllArriveInOrder) {
    SeedSlow();
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(s.WaitForText("Casablanca")) << s.Text();
    s.Send(keys::Alt('2'));
    ASSERT_TRUE(s.WaitForText("Next Movie")) << s.Text();
    SlowDown();

    const std::string burst[] = {keys::Alt('1'),
                                 std::string(keys::Down),
                                 std::string(keys::Down),
                                 std::string(keys::ShiftF10),
                                 std::string(keys::Enter),
                                 std::string(keys::Home),
                                 std::string(keys::ShiftF10),
                                 std::string(keys::Escape),
                                 "x",
                                 std::string(keys::Down),
                                 std::string(keys::ShiftF10),
                                 std::string(keys::Enter),
                                 keys::Alt('3'),
                                 "Zed"};
    for (const std::string& key : burst) {
        if (key == keys::Escape) {
            s.Send(key);
            ASSERT_TRUE(s.WaitForRead()) << s.Text();
            std::this_thread::sleep_for(kAfterEscape);
        } else if (key.size() > 1 && key[0] == '\x1b') {
            s.Send(key.substr(0, 1));
            ASSERT_TRUE(s.WaitForRead()) << s.Text();
            std::this_thread::sleep_for(kLineDelay);
            s.Send(key.substr(1));
        } else {
            s.Send(key);
        }
    }

    ASSERT_TRUE(s.WaitForText("Clear Fields", 60s)) << s.Text();
    ASSERT_TRUE(s.WaitForText("Zed", 60s)) << s.Text();
    EXPECT_EQ(Films(), "Alien\nDune\n");
    // Nothing else was typed into the form.
    const auto zed = s.Find("Zed");
    ASSERT_TRUE(zed);
    EXPECT_EQ(s.Row(zed->second).find_first_of("[~;x"), std::string::npos) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
}

}  // namespace
}  // namespace e2e
