/*
 * Drives the real program for the tests: the movie table is filled or read directly in the
 * database file, while the program itself runs in a terminal session fed with keys and clicks.
 * Seeding comes before the launch, so that the first listing finds the rows. Screen checks poll
 * through the session's waits, since drawing lags behind input.
 */
#include "tests/e2e/ProgramInTerminal.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/ChildProcess.h"
#include "tests/support/MovieFile.h"

namespace e2e {

void ProgramInTerminal::Seed(const std::vector<Movie>& movies) const {
    movie_file::MovieFile(DatabaseFile()).Add(movies);
}

std::vector<std::string> ProgramInTerminal::Titles() const {
    std::vector<std::string> titles;
    // A missing file and a missing table both give an empty list, the same as a table without
    // rows.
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
    // Set after the caller's env is copied, so it replaces an entry of the same name there.
    session.env["QUENDRIX_SERVER"] = options.server.value_or("sqlite:" + DataDir().string());
    return std::make_unique<TerminalSession>(std::move(session));
}

bool ProgramInTerminal::WaitForSheet(TerminalSession& session) {
    return session.WaitUntil([&] { return session.Find("Overview") && session.Find("Rating"); });
}

std::string ProgramInTerminal::Quit(TerminalSession& session) {
    session.Send(keys::CtrlQ);
    std::string status = DescribeStatus(session.WaitExit());
    // The report joins the status, so a failed comparison with "exit 0" prints it.
    if (status.starts_with("signal "))
        status += "\n" + SanitizerReport(session.Output());
    return status;
}

std::string SanitizerReport(const std::string& output) {
    // A sanitizer that aborts writes its report to stderr, the terminal, after the
    // program left the alternate screen: from its first line to the end.
    std::size_t at = std::string::npos;
    // npos is the largest size_t, so a mark that is absent never wins and the earliest one found
    // does.
    for (const char* mark : {"==ERROR: ", "runtime error: ", "Sanitizer"})
        at = std::min(at, output.find(mark));
    if (at == std::string::npos) {
        constexpr std::size_t kTail = 2000;
        at = output.size() > kTail ? output.size() - kTail : 0;
    } else {
        // A mark can sit inside its line: in "bye\n==7==ERROR: " it is found at 7, the line break
        // at 3, and the report starts at 4.
        const std::size_t line = output.rfind('\n', at);
        at = line == std::string::npos ? 0 : line + 1;
    }
    return output.substr(at);
}

bool ProgramInTerminal::ClickNew(TerminalSession& session,
                                 const std::vector<std::pair<int, int>>& before,
                                 const std::string& text) {
    std::pair<int, int> at{-1, -1};
    const bool shown = session.WaitUntil([&] {
        for (const auto& p : session.FindAll(text)) {
            // Occurrences are told apart by position alone, so the page must not move after
            // `before` was taken. With {10,5} in it, a find at {30,8} is new and the click goes to
            // {31,8}.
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
