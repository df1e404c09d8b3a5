/*
 * Gives the end-to-end tests their means to prepare a movie database, run the program on it in a
 * terminal session and look at the table afterwards. Seed and Titles use the SQLite library
 * directly, while Sqlite3 runs the command-line tool and returns what it prints. Launch points the
 * program at the same data directory, so a test seeds first, then launches, and reads the titles
 * back.
 */
#include "tests/e2e/AppTest.h"

#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

// Takes the results of both exec and step: DONE and ROW are successes of a step, not errors.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

struct Db {
    sqlite3* handle = nullptr;
    explicit Db(const std::filesystem::path& file) {
        Check(sqlite3_open(file.c_str(), &handle), handle, "open");
    }
    ~Db() { sqlite3_close(handle); }
};

std::string RunTool(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; what the tool writes to standard error is not part
    // of the returned text.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // argv needs writable strings, so it points into this copy, which must stay unchanged until
    // the tool has been spawned.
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
    // End of file comes only when no write end is left open, which is why the parent closed its
    // own above. Reading comes before waitpid, as a tool that fills the pipe would otherwise block
    // and never end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

}  // namespace

void AppTest::Seed(const std::vector<Movie>& movies) const {
    std::filesystem::create_directories(DataDir());
    Db db(DatabaseFile());
    Check(sqlite3_exec(
              db.handle,
              "CREATE TABLE IF NOT EXISTS Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
              "nMinute int, fRating float)",
              nullptr, nullptr, nullptr),
          db.handle, "create");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db.handle, "INSERT INTO Video VALUES (?, ?, ?, ?, ?)", -1, &insert,
                             nullptr),
          db.handle, "prepare");
    // One transaction around all the rows spares a commit for each of them.
    Check(sqlite3_exec(db.handle, "BEGIN", nullptr, nullptr, nullptr), db.handle, "begin");
    for (const Movie& m : movies) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(insert, 1, m.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, m.description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, m.hour);
        sqlite3_bind_int(insert, 4, m.minute);
        sqlite3_bind_double(insert, 5, m.rating);
        Check(sqlite3_step(insert), db.handle, "insert");
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    // Must come before db goes out of scope: sqlite3_close refuses to close a connection that
    // still has a statement.
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db.handle, "COMMIT", nullptr, nullptr, nullptr), db.handle, "commit");
}

std::vector<std::string> AppTest::Titles() const {
    std::vector<std::string> titles;
    // Opening a missing file would create it, so a test that expects no database would leave one
    // behind.
    if (!std::filesystem::exists(DatabaseFile()))
        return titles;
    Db db(DatabaseFile());
    sqlite3_stmt* query = nullptr;
    // A database without the Video table fails here and counts as having no titles.
    if (sqlite3_prepare_v2(db.handle, "SELECT sTitle FROM Video", -1, &query, nullptr) != SQLITE_OK)
        return titles;
    while (sqlite3_step(query) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(query, 0);
        titles.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(query);
    return titles;
}

std::string AppTest::Sqlite3(const std::string& sql) const {
    return RunTool({SQLITE3_CLI, "-batch", DatabaseFile().string(), sql});
}

std::unique_ptr<TerminalSession> AppTest::Launch(LaunchOptions options) const {
    SessionOptions session;
    session.argv = {QUENDRIX_BINARY};
    session.width = options.width;
    session.height = options.height;
    session.home = Home();
    session.env = options.env;
    // Set after the copy of options.env, so it replaces a QUENDRIX_SERVER given there; another
    // server has to come through options.server.
    session.env["QUENDRIX_SERVER"] = options.server.value_or("sqlite:" + DataDir().string());
    return std::make_unique<TerminalSession>(std::move(session));
}

bool AppTest::WaitForSheet(TerminalSession& session) {
    return session.WaitUntil([&] { return session.Find("Overview") && session.Find("Rating"); });
}

std::string AppTest::Quit(TerminalSession& session) {
    session.Send(keys::CtrlQ);
    return DescribeStatus(session.WaitExit());
}

// Clicks a text that appeared since before was taken, so the caller must collect those places
// ahead of the step that shows it. With before holding (10,5) and the text now also at (20,8), the
// click goes to (21,8), one cell inside it. Answers false, without a click, when nothing new shows
// up.
bool AppTest::ClickNew(TerminalSession& session, const std::vector<std::pair<int, int>>& before,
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
