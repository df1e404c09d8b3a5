#pragma once
// The fixture of the end-to-end tests: the real quendrix binary in a pseudo-terminal, on
// an SQLite catalogue in a fresh folder, with a private home.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/Keys.h"
#include "tests/e2e/TerminalSession.h"
#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"

namespace e2e {

using movie_file::Movie;

// Four movies in title order, the table most end-to-end tests start from.
inline const std::vector<Movie> kFour = {
    {"Alien", "desc-alien", 1, 57, 8.5},
    {"Brazil", "desc-brazil", 2, 12, 7.5},
    {"Casablanca", "desc-casablanca", 1, 42, 9},
    {"Dune", "desc-dune", 2, 35, 6},
};

struct LaunchOptions {
    int width = 80;
    int height = 24;
    std::optional<std::string> server;  // default: the fixture's SQLite folder
    std::map<std::string, std::optional<std::string>> env;
    // The program runs under this command (a multiplexer), given before its path.
    std::vector<std::string> under;
    bool latin1 = false;  // the terminal is a Latin-1 one
};

// What a sanitizer wrote before it aborted the program (the output's tail without one).
std::string SanitizerReport(const std::string& output);

class ProgramInTerminal : public ::testing::Test {
  protected:
    std::filesystem::path Home() const { return m_dir.Path() / "home"; }
    std::filesystem::path DataDir() const { return m_dir.Path() / "db"; }
    std::filesystem::path DatabaseFile() const { return DataDir() / "test.db"; }

    // Creates the movie table as the program does and fills it.
    void Seed(const std::vector<Movie>& movies) const;
    // The titles in the table's order, read with the SQLite library.
    std::vector<std::string> Titles() const;
    // What the sqlite3 command-line tool prints for `sql` on the catalogue.
    std::string Sqlite3(const std::string& sql) const;

    std::unique_ptr<TerminalSession> Launch(LaunchOptions options = {}) const;
    // Waits for the sheet with its Overview page drawn.
    static bool WaitForSheet(TerminalSession& session);
    // Ctrl+Q, then the program's end; answers its exit as text, followed by the
    // sanitizer's report when a signal ended it.
    static std::string Quit(TerminalSession& session);
    // Clicks the occurrence of `text` that was not on the screen `before` (a menu item
    // that opened over a page showing the same word).
    static bool ClickNew(TerminalSession& session, const std::vector<std::pair<int, int>>& before,
                         const std::string& text);

  private:
    testing_support::TempDir m_dir;
};

}  // namespace e2e
