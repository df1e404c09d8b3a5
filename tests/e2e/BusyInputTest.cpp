// Keys typed while the program is busy in a slow store call: every key typed meanwhile
// must still be handled once, in order, after the call, and keep the meaning it had when
// it was typed, however late the program gets to it.

#include <sqlite3.h>

#include <cstdio>
#include <thread>

#include "tests/e2e/ProgramInTerminal.h"

namespace e2e {
namespace {

// How much later the rest of a key comes than its first byte, as over a slow line: well
// inside the time the terminal display waits for the rest of a sequence.
constexpr auto kLineDelay = 5ms;
// How long after Escape the next key comes, as a person types: past the wait for the rest
// of a sequence, so that it is a key of its own.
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

    // Types `keys` as a terminal over a slow line brings them: the first byte of a sequence
    // alone and its rest once the program has read that byte; after Escape, the next key
    // comes a person's pause later, once the Escape has been read.
    static void TypeSlowly(TerminalSession& s, const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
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
    }
};

// The keys are typed as a terminal over a slow line brings them: the first byte of each
// key sequence alone, and its rest a moment after the program has read that byte. The
// program reads as the bytes come, busy or not, and takes them when it next looks; the
// rest is still the same key. Alt+1 shows the Overview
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

    TypeSlowly(
        s, {keys::Alt('1'), std::string(keys::Down), std::string(keys::Down),
            std::string(keys::ShiftF10), std::string(keys::Enter), std::string(keys::Home),
            std::string(keys::ShiftF10), std::string(keys::Escape), "x", std::string(keys::Down),
            std::string(keys::ShiftF10), std::string(keys::Enter), keys::Alt('3'), "Zed"});
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(s.WaitForText("Clear Fields", 60s)) << s.Text();
    ASSERT_TRUE(s.WaitForText("Zed", 60s)) << s.Text();
    EXPECT_EQ(Films(), "Alien\nDune\n");
    // Nothing else was typed into the form.
    const auto zed = s.Find("Zed");
    ASSERT_TRUE(zed);
    EXPECT_EQ(s.Row(zed->second).find_first_of("[~;x"), std::string::npos) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");
}

// The same keys while the program waits in a call that does not look at its input at all:
// a delete waiting for another program's write to end. Only the moment each byte came can
// tell the Escape that closes the popup from an Alt+x that leaves it open, so that the
// Enter after it would delete Alien, the row the popup was opened on. Brazil is deleted
// while the keys come; then the popup on Alien is closed with Escape, an x follows, and
// Down, Shift+F10 and Enter delete Casablanca.
TEST_F(BusyInputTest, AnEscapeReadLateIsStillAKeyOfItsOwn) {
    // The delete waits for the other write at most SQLite's busy timeout; on a machine so
    // loaded that the typing outlasts it, the delete fails with its box instead and shows
    // nothing about the keys: that run is made again.
    for (int attempt = 1;; ++attempt) {
        std::filesystem::remove(DatabaseFile());
        Seed(kFour);
        auto session = Launch();
        TerminalSession& s = *session;
        ASSERT_TRUE(WaitForSheet(s)) << s.Text();
        ASSERT_TRUE(s.WaitForText("Casablanca")) << s.Text();

        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(DatabaseFile().c_str(), &raw), SQLITE_OK);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> writer(raw, &sqlite3_close);
        ASSERT_EQ(sqlite3_exec(writer.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        s.Send(keys::Down);
        const auto before = s.FindAll("Delete");
        s.Send(keys::ShiftF10);
        ASSERT_TRUE(s.WaitUntil([&] { return s.FindAll("Delete").size() > before.size(); }))
            << s.Text();
        s.Send(keys::Enter);  // deletes Brazil, once the other write has ended
        ASSERT_TRUE(s.WaitForRead()) << s.Text();

        TypeSlowly(
            s, {std::string(keys::Home), std::string(keys::ShiftF10), std::string(keys::Escape),
                "x", std::string(keys::Down), std::string(keys::ShiftF10), std::string(keys::Enter),
                keys::Alt('3'), "Zed"});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(s.WaitForRead()) << s.Text();
        ASSERT_EQ(sqlite3_exec(writer.get(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);

        if (s.WaitForText("800a0e92", 1s) && attempt < 5) {
            std::printf("attempt %d: the typing outlasted the busy timeout; once more\n", attempt);
            (void)Quit(s);
            continue;
        }
        ASSERT_TRUE(s.WaitForText("Zed")) << s.Text();
        EXPECT_EQ(Quit(s), "exit 0");
        EXPECT_EQ(Titles(), (std::vector<std::string>{"Alien", "Dune"}));
        return;
    }
}

}  // namespace
}  // namespace e2e
