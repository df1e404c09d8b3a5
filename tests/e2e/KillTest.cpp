// The real program killed in the middle of an add and of a delete. On SQLite the process
// gets SIGKILL while the statement is under way (a trigger in the file makes it long, and
// the growing write-ahead log shows it has started); on PostgreSQL the server is stopped
// under it. Afterwards the catalogue is whole and holds the state before or after the
// action, never a part of it; against PostgreSQL the program says so and still closes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>

#include "tests/e2e/ProgramInTerminal.h"
#include "tests/support/ChildProcess.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Ratings with a fraction, so they print alike from printf and from both databases.
const std::vector<Movie> kMovies = {
    {"Alien", "space", 1, 57, 8.5},        {"Brazil", "papers", 2, 12, 7.5},
    {"Casablanca", "letters", 1, 42, 9.5}, {"Brazil", "remake", 1, 30, 4.5},
    {"Dune", "sand", 2, 35, 6.5},
};
const Movie kAdded{"Killed", "mid-add", 1, 2, 7.5};

// Rows as both command-line tools print them with '|' between the fields.
std::string RowsText(const std::vector<Movie>& movies) {
    std::string text;
    for (const Movie& m : movies) {
        char rating[32];
        std::snprintf(rating, sizeof rating, "%g", m.rating);
        text += m.title + "|" + m.desc + "|" + std::to_string(m.hour) + "|" +
                std::to_string(m.minute) + "|" + rating + "\n";
    }
    return text;
}

std::vector<Movie> Without(const std::string& title) {
    std::vector<Movie> left;
    for (const Movie& m : kMovies) {
        if (m.title != title)
            left.push_back(m);
    }
    return left;
}

std::vector<Movie> WithAdded() {
    std::vector<Movie> movies = kMovies;
    movies.push_back(kAdded);
    return movies;
}

// Types the movie into the Add Movie form and presses its button.
bool StartAdd(TerminalSession& s) {
    s.Send(keys::Alt('3'));
    if (!s.WaitForText("Clear Fields"))
        return false;
    s.Send(kAdded.title);
    s.Send(keys::Tab);
    s.Send(std::to_string(kAdded.hour));
    s.Send(keys::Tab);
    s.Send(std::to_string(kAdded.minute));
    s.Send(keys::Tab);
    s.Send("7.5");
    s.Send(keys::Tab);
    s.Send(kAdded.desc);
    if (!s.WaitForText(kAdded.desc))
        return false;
    s.Send(keys::Tab);  // the Add Movie button
    s.Send(keys::Enter);
    return true;
}

// Chooses Delete from the popup of the second row (the first "Brazil").
bool StartDelete(TerminalSession& s) {
    if (!s.WaitForText("Casablanca"))
        return false;
    const std::size_t before = s.FindAll("Delete").size();
    s.Send(keys::Down);
    s.Send(keys::Delete);  // the keyboard's tap-and-hold
    if (!s.WaitUntil([&] { return s.FindAll("Delete").size() > before; }))
        return false;
    s.Send(keys::Enter);
    return true;
}

// ---------------------------------------------------------------------------------------
// SQLite: SIGKILL under the statement.

// Work a trigger does inside the statement's own transaction: first enough writes to spill
// into the write-ahead log (the sign that the statement is under way), then seconds of
// reading, the window in which the process is killed.
std::string SlowTrigger(const char* name, const char* event) {
    return std::string("CREATE TRIGGER ") + name + " AFTER " + event +
           " ON Video BEGIN "
           "INSERT INTO Scratch SELECT x, pad FROM Ballast; "
           "INSERT INTO Scratch SELECT count(*), NULL FROM Ballast a, Ballast b "
           "WHERE a.x <= 160 AND b.pad > a.pad; "
           "END";
}
constexpr int kBallastRows = 300000;

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(std::string(sql) + ": " + text);
    }
}

class SqliteKillTest : public ProgramInTerminal {
  protected:
    // The ballast is made once for the run and copied into each test's folder.
    static void SetUpTestSuite() {
        s_template = std::make_unique<testing_support::TempDir>();
        const fs::path file = s_template->Path() / "ballast.db";
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        Exec(db,
             "CREATE TABLE Ballast (x INTEGER, pad TEXT); CREATE TABLE Scratch (x, pad); BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Ballast VALUES (?, printf('%050d', ?1))", -1, &insert,
                           nullptr);
        for (int i = 1; i <= kBallastRows; ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    static void TearDownTestSuite() { s_template.reset(); }

    void Prepare(const std::string& trigger) const {
        fs::create_directories(DataDir());
        fs::copy_file(s_template->Path() / "ballast.db", DatabaseFile());
        Seed(kMovies);
        sqlite3* db = nullptr;
        sqlite3_open(DatabaseFile().c_str(), &db);
        Exec(db, trigger.c_str());
        sqlite3_close(db);
    }

    fs::path Wal() const { return DatabaseFile().string() + "-wal"; }
    std::uintmax_t WalSize() const {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(Wal(), error);
        return error ? 0 : size;
    }
    std::string Rows() const {
        return Sqlite3("SELECT sTitle, sDesc, nHour, nMinute, fRating FROM Video ORDER BY rowid");
    }

    // Waits for the statement to write, kills the program in the middle of it, then checks
    // the file: whole, and the movies and the trigger's work both before or both after.
    void KillUnderWayAndCheck(TerminalSession& s, const std::string& before,
                              const std::string& after, int triggerRuns) {
        const std::uintmax_t idle = WalSize();
        ASSERT_TRUE(s.WaitUntil([&] { return WalSize() > idle + 256 * 1024; }, 20s))
            << "the statement never got under way:\n"
            << s.Text();
        s.Signal(SIGKILL);
        EXPECT_EQ(DescribeStatus(s.WaitExit()), "signal 9");

        EXPECT_EQ(Sqlite3("PRAGMA integrity_check"), "ok\n");
        const std::string rows = Rows();
        const std::string scratch = Sqlite3("SELECT count(*) FROM Scratch");
        if (rows == after) {
            ADD_FAILURE() << "the statement finished before the kill; the window is too short";
            EXPECT_EQ(scratch, std::to_string(triggerRuns * (kBallastRows + 1)) + "\n");
        } else {
            EXPECT_EQ(rows, before) << "neither the state before nor after the action";
            EXPECT_EQ(scratch, "0\n") << "a part of the statement's work was kept";
        }
    }

    static std::unique_ptr<testing_support::TempDir> s_template;
};
std::unique_ptr<testing_support::TempDir> SqliteKillTest::s_template;

TEST_F(SqliteKillTest, KilledWhileAddingLeavesTheFileWholeWithoutTheMovie) {
    Prepare(SlowTrigger("slow_add", "INSERT"));
    const std::string before = Rows();
    ASSERT_EQ(before, RowsText(kMovies));
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(StartAdd(s)) << s.Text();
    KillUnderWayAndCheck(s, before, RowsText(WithAdded()), 1);
}

TEST_F(SqliteKillTest, KilledWhileDeletingLeavesTheFileWholeWithEveryMovie) {
    Prepare(SlowTrigger("slow_delete", "DELETE"));
    const std::string before = Rows();
    ASSERT_EQ(before, RowsText(kMovies));
    auto session = Launch();
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(StartDelete(s)) << s.Text();
    KillUnderWayAndCheck(s, before, RowsText(Without("Brazil")), 2);
}

// ---------------------------------------------------------------------------------------
// PostgreSQL: the server stopped under the statement.

using Ran = testing_support::ChildResult;

// Runs a program with `env` set over this process's environment and `input` on its
// standard input; its output and errors together.
Ran Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
        const std::string& input = {}) {
    testing_support::ChildOptions options;
    options.env = env;
    options.input = input;
    return testing_support::RunChild(args, options);
}

std::string FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return std::to_string(ntohs(address.sin_port));
}

std::string RandomPassword() {
    std::string password;
    std::ifstream random("/dev/urandom", std::ios::binary);
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 24; ++i)
        password += letters[static_cast<unsigned char>(random.get()) % (sizeof letters - 1)];
    return password;
}

// A cluster of this test's own, which it can stop and start again (the shared test server
// must not be stopped under other tests). It listens on 127.0.0.1 only and lets in one
// role, by password.
class PrivateCluster {
  public:
    PrivateCluster() {
        const char* bindir = std::getenv("QUENDRIX_TEST_PG_BINDIR");
        if (bindir == nullptr || *bindir == '\0')
            return;
        m_bindir = bindir;
        if (::geteuid() == 0) {
            // The server refuses to run as root.
            m_asOwner = {"runuser", "-u", "postgres", "--"};
            m_owner = "postgres";
            const passwd* pw = ::getpwnam("postgres");
            if (pw == nullptr || ::chown(m_dir.Path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                m_error = "no postgres user to run the server as";
                return;
            }
        } else if (const passwd* pw = ::getpwuid(::geteuid())) {
            m_owner = pw->pw_name;
        }
        const std::string data = Data();
        Ran init = Owner({m_bindir + "/initdb", "-D", data, "-U", m_owner, "--auth-local=peer",
                          "--auth-host=reject", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"});
        if (init.status != 0) {
            m_error = "initdb: " + init.output;
            return;
        }
        Owner({"mkdir", "-p", Socket()});
        std::ofstream(data + "/pg_hba.conf", std::ios::trunc)
            << "local all " << m_owner << " peer\n"
            << "host all " << kRole << " 127.0.0.1/32 scram-sha-256\n";
        std::ofstream(data + "/postgresql.conf", std::ios::app)
            << "listen_addresses = '127.0.0.1'\n"
            << "unix_socket_directories = '" << Socket() << "'\n"
            << "password_encryption = 'scram-sha-256'\n"
            << "fsync = off\n";
        for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
            m_port = FreePort();
            Start();
        }
        if (!m_running)
            return;
        m_password = RandomPassword();
        // The password goes through the environment, never on a command line.
        const Ran setup =
            Owner({m_bindir + "/psql", "-X", "-q", "-h", Socket(), "-p", m_port, "-U", m_owner,
                   "-d", "postgres", "-v", "ON_ERROR_STOP=1"},
                  {"QUENDRIX_SETUP_PW=" + m_password},
                  std::string("\\getenv pw QUENDRIX_SETUP_PW\n") + "CREATE ROLE " + kRole +
                      " LOGIN PASSWORD :'pw';\nCREATE DATABASE test OWNER " + kRole + ";\n");
        if (setup.status != 0) {
            m_error = "setting up the role: " + setup.output;
            m_password.clear();
        }
    }
    ~PrivateCluster() {
        if (m_running)
            Stop("immediate");
    }

    bool Ready() const { return !m_password.empty(); }
    bool Running() const { return m_running; }
    const std::string& Error() const { return m_error; }
    std::string Server() const { return "postgresql://127.0.0.1:" + m_port; }
    std::string User() const { return kRole; }
    const std::string& Password() const { return m_password; }

    bool Start() {
        const Ran ran = Owner({m_bindir + "/pg_ctl", "-D", Data(), "-l", Log(), "-o",
                               "-p " + m_port, "-w", "-t", "60", "start"});
        m_running = ran.status == 0;
        if (!m_running)
            m_error = "pg_ctl start: " + ran.output;
        return m_running;
    }
    bool Stop(const std::string& mode) {
        const Ran ran =
            Owner({m_bindir + "/pg_ctl", "-D", Data(), "-m", mode, "-w", "-t", "30", "stop"});
        if (ran.status == 0)
            m_running = false;
        return ran.status == 0;
    }

    // What psql prints for `sql` as the test role (fields split by '|'), or the failure.
    Ran Query(const std::string& sql) const {
        return Run({m_bindir + "/psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h",
                    "127.0.0.1", "-p", m_port, "-U", kRole, "-d", "test", "-c", sql},
                   {"PGPASSWORD=" + m_password, "PGCONNECT_TIMEOUT=5",
                    "PGOPTIONS=-c statement_timeout=10000"});
    }

  private:
    static constexpr const char* kRole = "quendrix_kill";

    std::string Data() const { return (m_dir.Path() / "data").string(); }
    std::string Socket() const { return (m_dir.Path() / "socket").string(); }
    std::string Log() const { return (m_dir.Path() / "server.log").string(); }
    Ran Owner(std::vector<std::string> args, const std::vector<std::string>& env = {},
              const std::string& input = {}) const {
        args.insert(args.begin(), m_asOwner.begin(), m_asOwner.end());
        return Run(args, env, input);
    }

    testing_support::TempDir m_dir;
    std::string m_bindir, m_owner, m_port, m_password, m_error;
    std::vector<std::string> m_asOwner;
    bool m_running = false;
};

enum class Action { Add, Delete };
struct StopCase {
    const char* name;
    Action action;
    const char* mode;  // how pg_ctl stops the server
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class PostgresStopTest : public ProgramInTerminal, public testing::WithParamInterface<StopCase> {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("QUENDRIX_TEST_PG_SERVER") != nullptr)
            s_cluster = std::make_unique<PrivateCluster>();
    }
    static void TearDownTestSuite() { s_cluster.reset(); }

    void SetUp() override {
        if (!s_cluster)
            GTEST_SKIP() << "no PostgreSQL test server: run under tools/with-postgres";
        ASSERT_TRUE(s_cluster->Ready()) << s_cluster->Error();
        // A test that failed midway may have left the server stopped.
        ASSERT_TRUE(s_cluster->Running() || s_cluster->Start()) << s_cluster->Error();
    }

    static Ran Query(const std::string& sql) { return s_cluster->Query(sql); }
    // What the program logged after `prefix`, one entry per line.
    std::vector<std::string> Logged(const std::string& prefix) const {
        std::vector<std::string> found;
        std::ifstream log(Home() / "state" / "quendrix" / "diagnostics.log");
        for (std::string line; std::getline(log, line);) {
            const std::size_t at = line.find(prefix);
            if (at != std::string::npos)
                found.push_back(line.substr(at + prefix.size()));
        }
        return found;
    }
    static std::string Rows() {
        return Query(
                   "SELECT sTitle, sDesc, nHour, nMinute, fRating FROM Video "
                   "ORDER BY sTitle, sDesc")
            .output;
    }
    static std::string Sorted(std::vector<Movie> movies) {
        std::sort(movies.begin(), movies.end(), [](const Movie& a, const Movie& b) {
            return std::tie(a.title, a.desc) < std::tie(b.title, b.desc);
        });
        return RowsText(movies);
    }

    static std::unique_ptr<PrivateCluster> s_cluster;
};
std::unique_ptr<PrivateCluster> PostgresStopTest::s_cluster;

TEST_P(PostgresStopTest, TheTableIsBeforeOrAfterAndTheUserIsTold) {
    const StopCase& c = GetParam();
    std::string setup =
        "DROP TABLE IF EXISTS Video; DROP FUNCTION IF EXISTS slow() CASCADE; "
        "CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, nMinute int, "
        "fRating float); ";
    for (const Movie& m : kMovies) {
        setup += "INSERT INTO Video VALUES ('" + m.title + "', '" + m.desc + "', " +
                 std::to_string(m.hour) + ", " + std::to_string(m.minute) + ", " +
                 std::to_string(m.rating) + "); ";
    }
    // The statement then waits inside its own transaction, long past the stop.
    setup +=
        "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM pg_sleep(60); RETURN NULL; END $$; ";
    setup += std::string("CREATE TRIGGER slow AFTER ") +
             (c.action == Action::Add ? "INSERT" : "DELETE") +
             " ON Video FOR EACH ROW EXECUTE FUNCTION slow();";
    const Ran prepared = Query(setup);
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    const std::string before = Rows();
    ASSERT_EQ(before, Sorted(kMovies));

    LaunchOptions options;
    options.server = s_cluster->Server();
    options.env["QUENDRIX_USER"] = s_cluster->User();
    options.env["QUENDRIX_PASSWORD"] = s_cluster->Password();
    auto session = Launch(options);
    TerminalSession& s = *session;
    ASSERT_TRUE(WaitForSheet(s)) << s.Text();
    ASSERT_TRUE(c.action == Action::Add ? StartAdd(s) : StartDelete(s)) << s.Text();

    // Under way: the program's statement sleeps in the trigger.
    const std::string verb = c.action == Action::Add ? "INSERT" : "DELETE";
    ASSERT_TRUE(s.WaitUntil(
        [&] {
            return Query(
                       "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
                       "AND query LIKE '" +
                       verb + "%'")
                       .output == "1\n";
        },
        20s))
        << s.Text();
    ASSERT_TRUE(s_cluster->Stop(c.mode));

    // The program tells the failure with its code, and goes on. Each box goes with Enter;
    // the next one can look the same, so the log tells how many there were.
    ASSERT_TRUE(s.WaitForText("[ OK ]")) << s.Text();
    EXPECT_TRUE(s.Find("80040e96")) << "not the lost connection's code:\n" << s.Text();
    for (int box = 0; box < 10 && s.Find("[ OK ]"); ++box) {
        s.Send(keys::Enter);
        ASSERT_TRUE(s.WaitForIdle()) << s.Text();
    }
    const std::vector<std::string> boxes = Logged("message box: ");
    EXPECT_FALSE(boxes.empty());
    for (const std::string& box : boxes)
        EXPECT_TRUE(std::regex_search(box, std::regex("^[0-9a-f]{8}$"))) << box;
    if (c.action == Action::Add) {
        EXPECT_TRUE(s.Find(kAdded.desc)) << "the typed movie was lost:\n" << s.Text();
    }
    EXPECT_FALSE(s.Find("[ OK ]")) << "message boxes do not end:\n" << s.Text();
    EXPECT_TRUE(s.Find("Quendrix")) << s.Text();
    EXPECT_EQ(Quit(s), "exit 0");

    ASSERT_TRUE(s_cluster->Start()) << s_cluster->Error();
    const std::string after = Rows();
    // The statement never committed, so the state is the one before it.
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Stops, PostgresStopTest,
                         testing::Values(StopCase{"AddFast", Action::Add, "fast"},
                                         StopCase{"AddImmediate", Action::Add, "immediate"},
                                         StopCase{"DeleteFast", Action::Delete, "fast"},
                                         StopCase{"DeleteImmediate", Action::Delete, "immediate"}),
                         [](const testing::TestParamInfo<StopCase>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace e2e
