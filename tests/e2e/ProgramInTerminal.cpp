#include "tests/e2e/ProgramInTerminal.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/MovieFile.h"

extern char** environ;

namespace e2e {
namespace {

std::string RunTool(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot run " + args[0]);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

}  // namespace

void ProgramInTerminal::Seed(const std::vector<Movie>& movies) const {
    std::vector<movie_file::Movie> rows;
    for (const Movie& m : movies)
        rows.push_back({m.title, m.description, m.hour, m.minute, m.rating});
    movie_file::MovieFile(DatabaseFile()).Add(rows);
}

std::vector<std::string> ProgramInTerminal::Titles() const {
    std::vector<std::string> titles;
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
    return RunTool({SQLITE3_CLI, "-batch", DatabaseFile().string(), sql});
}

std::unique_ptr<TerminalSession> ProgramInTerminal::Launch(LaunchOptions options) const {
    SessionOptions session;
    session.argv = {QUENDRIX_BINARY};
    session.width = options.width;
    session.height = options.height;
    session.home = Home();
    session.env = options.env;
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

bool ProgramInTerminal::ClickNew(TerminalSession& session, const std::vector<std::pair<int, int>>& before,
                       const std::string& text) {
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
