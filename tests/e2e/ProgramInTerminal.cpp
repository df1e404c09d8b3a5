/*
 * Lets a test drive the real program on a private SQLite catalogue: rows go in through the
 * library, the program starts in a pseudo-terminal on the same folder, and the catalogue is read
 * back to see what it holds. The methods share nothing but the fixture's paths, so seeding belongs
 * before Launch, and a second Launch in one test finds what the first left.
 */
#include "tests/e2e/ProgramInTerminal.h"

#include <stdexcept>

#include "tests/support/ChildProcess.h"
#include "tests/support/MovieFile.h"

namespace e2e {

void ProgramInTerminal::Seed(const std::vector<Movie>& movies) const {
    movie_file::MovieFile(DatabaseFile()).Add(movies);
}

std::vector<std::string> ProgramInTerminal::Titles() const {
    std::vector<std::string> titles;
    // A missing file or table gives an empty list, the same answer as a table without rows.
    if (!std::filesystem::exists(DatabaseFile()))
        return titles;
    movie_file::MovieFile file(DatabaseFile());
    if (!file.HasTable())
        return titles;
    for (const movie_file::Movie& movie : file.Rows())
        titles.push_back(movie.title);
    return titles;
}

std::string ProgramInTerminal::Sqlite3(const std::string& sql) const {
    testing_support::ChildOptions options;
    options.separateErrors = true;
    return testing_support::RunChild({SQLITE3_CLI, "-batch", DatabaseFile().string(), sql}, options)
        .output;
}

std::unique_ptr<TerminalSession> ProgramInTerminal::Launch(LaunchOptions options) const {
    SessionOptions session;
    session.argv = options.under;
    session.argv.push_back(QUENDRIX_BINARY);
    session.latin1 = options.latin1;
    session.width = options.width;
    session.height = options.height;
    session.home = Home();
    session.env = options.env;
    // Set after options.env is copied, so it replaces a QUENDRIX_SERVER entry given there.
    session.env["QUENDRIX_SERVER"] = options.server.value_or("sqlite:" + DataDir().string());
    return std::make_unique<TerminalSession>(std::move(session));
}

bool ProgramInTerminal::WaitForSheet(TerminalSession& session) {
    return session.WaitUntil([&] { return session.Find("Overview") && session.Find("Rating"); });
}

std::string ProgramInTerminal::Quit(TerminalSession& session) {
    session.Send(keys::CtrlQ);
    return DescribeStatus(session.WaitExit());
}

bool ProgramInTerminal::ClickNew(TerminalSession& session,
                                 const std::vector<std::pair<int, int>>& before,
                                 const std::string& text) {
    // Filled by the predicate once a position is not in `before`. The click lands one column
    // further in: text found at column 10 is clicked at 11.
    std::pair<int, int> at{-1, -1};
    const bool shown = session.WaitUntil([&] {
        for (const auto& p : session.FindAll(text)) {
            if (std::find(before.begin(), before.end(), p) == before.end()) {
                at = p;
                return true;
            }
        }
        return false;
    });
    if (shown)
        session.Click(at.first + 1, at.second);
    return shown;
}

}  // namespace e2e
