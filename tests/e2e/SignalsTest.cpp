// Every signal that ends the program, while it waits for the user and while it is busy in
// a listing that does not end, on SQLite and on a PostgreSQL server. The terminal is put
// back every time. A stop signal (SIGINT, SIGTERM, SIGHUP) ends through the normal
// teardown with 128 + its number, and on the server the statement waited on is
// cancelled; every other signal ends the program by its default action. On the server the
// close keys cancel the same way, and they and a stop still end the program when the link
// to the server froze (a relay of the test's own stops forwarding).

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <libpq-fe.h>

#include "tests/e2e/ProgramInTerminal.h"
#include "tests/platform/ado/postgres/PgTestServer.h"

namespace e2e {
namespace {

struct Ending {
    int sig;
    bool stop;  // ends through the teardown; otherwise by the signal's own action
};
const Ending kEndings[] = {
    {SIGINT, true},   {SIGTERM, true},  {SIGHUP, true},   {SIGQUIT, false}, {SIGUSR1, false},
    {SIGUSR2, false}, {SIGALRM, false}, {SIGXCPU, false}, {SIGXFSZ, false}, {SIGPIPE, false},
};

std::string Expected(const Ending& e) {
    return e.stop ? "exit " + std::to_string(128 + e.sig) : "signal " + std::to_string(e.sig);
}

void ExpectRestored(TerminalSession& s) {
    EXPECT_FALSE(s.AltScreen()) << "still on the alternate screen";
    EXPECT_FALSE(s.MouseReporting()) << "mouse reports still on";
    EXPECT_TRUE(s.CursorVisible()) << "cursor still hidden";
    const termios modes = s.Modes();
    EXPECT_TRUE(modes.c_lflag & ICANON) << "line editing not restored";
    EXPECT_TRUE(modes.c_lflag & ECHO) << "echo not restored";
}

// Waits (giving up after a long time, not timing anything) until `ready` holds.
template <typename Ready>
bool Eventually(Ready ready) {
    const auto giveUp = Clock::now() + 60s;
    while (!ready()) {
        if (Clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The test server's settings are ASCII.
std::string Narrow(const std::wstring& wide) {
    return {wide.begin(), wide.end()};
}

// A connection of the test's own to the shared server.
class Watcher {
  public:
    Watcher() {
        const std::string conninfo = "host=127.0.0.1 port=" + pg_test::Port() +
                                     " dbname=test user=" + Narrow(pg_test::User()) +
                                     " password=" + Narrow(pg_test::Password());
        m_conn = PQconnectdb(conninfo.c_str());
    }
    ~Watcher() { PQfinish(m_conn); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    bool Ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    std::string Query(const std::string& sql) const {
        PGresult* result = PQexec(m_conn, sql.c_str());
        std::string value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                                ? PQgetvalue(result, 0, 0)
                                : PQresultErrorMessage(result);
        PQclear(result);
        return value;
    }

  private:
    PGconn* m_conn = nullptr;
};

// A TCP relay to the test server that can be told to stop forwarding: every connection
// through it, and every later one, then stays open and silent, as over a frozen link.
class Relay {
  public:
    explicit Relay(int targetPort) : m_target(targetPort) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        if (::bind(m_listen, raw, length) == 0 && ::listen(m_listen, 16) == 0 &&
            ::getsockname(m_listen, raw, &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~Relay() {
        m_stop = true;
        m_thread.join();
        for (const auto& [a, b] : m_pairs) {
            ::close(a);
            ::close(b);
        }
        for (int held : m_held)
            ::close(held);
        ::close(m_listen);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int Port() const { return m_port; }
    void Freeze() { m_frozen = true; }

  private:
    int Connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_target));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static bool Forward(int from, int to) {
        char buffer[16384];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t m = ::write(to, buffer + sent, static_cast<size_t>(n - sent));
            if (m <= 0)
                return false;
            sent += m;
        }
        return true;
    }
    void Run() {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            const bool frozen = m_frozen;
            if (!frozen) {
                for (const auto& [a, b] : m_pairs) {
                    fds.push_back({a, POLLIN, 0});
                    fds.push_back({b, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            const std::size_t polled = frozen ? 0 : m_pairs.size();
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 && !frozen ? Connect() : -1;
                if (server >= 0)
                    m_pairs.emplace_back(client, server);
                else if (client >= 0)
                    m_held.push_back(client);
            }
            for (std::size_t i = 0; i < polled; ++i) {
                const auto [a, b] = m_pairs[i];
                const bool ok = (!(fds[1 + 2 * i].revents) || Forward(a, b)) &&
                                (!(fds[2 + 2 * i].revents) || Forward(b, a));
                if (!ok) {
                    ::close(a);
                    ::close(b);
                    m_pairs[i] = {-1, -1};
                }
            }
            std::erase(m_pairs, std::pair<int, int>{-1, -1});
        }
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_frozen{false};
    std::atomic<bool> m_stop{false};
    std::vector<std::pair<int, int>> m_pairs;  // the relay thread's own
    std::vector<int> m_held;
    std::thread m_thread;
};

class SignalsTest : public ProgramInTerminal {
  protected:
    void SetUp() override {
        // SIGQUIT, SIGXCPU and SIGXFSZ dump core by default: not into the test's folder.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }

    // A listing that never ends on SQLite: a view over an endless series.
    void EndlessOnSqlite() {
        std::filesystem::create_directories(DataDir());
        Sqlite3(
            "CREATE VIEW Video AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
            "n) SELECT 'Movie ' || i AS sTitle, '' AS sDesc, 1 AS nHour, 2 AS nMinute, "
            "5.0 AS fRating FROM n WHERE i < 0;");
    }

    // The program on the test server, in a schema of this test's own, its table a view
    // whose rows never come (the server sleeps); its backend told apart by its name.
    LaunchOptions OnServer(const pg_test::TestSchema& schema, bool sleeping,
                           std::optional<int> port = std::nullopt) {
        const std::string view =
            sleeping ? "CREATE VIEW Video AS SELECT 'Sleepy'::varchar(255) AS sTitle, "
                       "''::text AS sDesc, 1 AS nHour, 2 AS nMinute, 5.0::float AS fRating "
                       "FROM pg_sleep(600)"
                     : "CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, "
                       "nMinute int, fRating float); INSERT INTO Video VALUES ('Alien', '', 1, "
                       "57, 8.5)";
        EXPECT_TRUE(schema.Psql(view));
        m_appName = "quendrix-" + schema.Name();
        LaunchOptions options;
        options.server =
            port ? "postgresql://127.0.0.1:" + std::to_string(*port) : Narrow(pg_test::Server());
        options.env["QUENDRIX_USER"] = Narrow(pg_test::User());
        options.env["QUENDRIX_PASSWORD"] = Narrow(pg_test::Password());
        options.env["PGOPTIONS"] = "-c search_path=" + schema.Name();
        options.env["PGAPPNAME"] = m_appName;
        return options;
    }
    // How many of the program's statements sleep on the server now.
    std::string Sleeping() const {
        return m_watcher->Query(
            "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND "
            "application_name = '" +
            m_appName + "'");
    }
    // What a program ended by a signal left sleeping goes, so the schema can be dropped.
    void EndSleepers() const {
        if (m_watcher && !m_appName.empty()) {
            m_watcher->Query(
                "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                "application_name = '" +
                m_appName + "'");
        }
    }
    void TearDown() override { EndSleepers(); }
    // How often the diagnostics log says `text`.
    int LogCount(const std::string& text) const {
        std::ifstream log(Home() / "state" / "quendrix" / "diagnostics.log");
        const std::string all((std::istreambuf_iterator<char>(log)),
                              std::istreambuf_iterator<char>());
        int count = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

    std::unique_ptr<Watcher> m_watcher;
    std::string m_appName;
};

TEST_F(SignalsTest, WhileWaitingForTheUser) {
    for (const Ending& e : kEndings) {
        SCOPED_TRACE(::strsignal(e.sig));
        auto session = Launch();
        TerminalSession& s = *session;
        ASSERT_TRUE(WaitForSheet(s)) << s.Text();
        s.Signal(e.sig);
        EXPECT_EQ(DescribeStatus(s.WaitExit()), Expected(e));
        ExpectRestored(s);
    }
}

TEST_F(SignalsTest, WhileBusyInAListingOnSqlite) {
    EndlessOnSqlite();
    for (const Ending& e : kEndings) {
        SCOPED_TRACE(::strsignal(e.sig));
        auto session = Launch();
        TerminalSession& s = *session;
        ASSERT_TRUE(s.WaitUntil([&] { return s.AltScreen(); })) << s.Text();
        // Past the half second after which the busy program looks at its input.
        std::this_thread::sleep_for(700ms);
        s.Signal(e.sig);
        EXPECT_EQ(DescribeStatus(s.WaitExit()), Expected(e));
        ExpectRestored(s);
    }
}

TEST_F(SignalsTest, WhileBusyInAStatementOnTheServer) {
    QUENDRIX_REQUIRE_PG();
    m_watcher = std::make_unique<Watcher>();
    ASSERT_TRUE(m_watcher->Ok());
    pg_test::TestSchema schema;
    const LaunchOptions options = OnServer(schema, true);
    for (const Ending& e : kEndings) {
        SCOPED_TRACE(::strsignal(e.sig));
        auto session = Launch(options);
        TerminalSession& s = *session;
        ASSERT_TRUE(Eventually([&] { return Sleeping() == "1"; })) << s.Text();
        s.Signal(e.sig);
        EXPECT_EQ(DescribeStatus(s.WaitExit()), Expected(e));
        ExpectRestored(s);
        if (e.stop) {
            // The program cancelled it: a backend whose client went keeps sleeping.
            EXPECT_TRUE(Eventually([&] { return Sleeping() == "0"; }));
        }
        EndSleepers();
    }
}

TEST_F(SignalsTest, TheCloseKeysCancelAStatementOnTheServer) {
    QUENDRIX_REQUIRE_PG();
    m_watcher = std::make_unique<Watcher>();
    ASSERT_TRUE(m_watcher->Ok());
    pg_test::TestSchema schema;
    const LaunchOptions options = OnServer(schema, true);
    for (const std::string_view key : {keys::CtrlQ, keys::F10}) {
        SCOPED_TRACE(key == keys::CtrlQ ? "Ctrl+Q" : "F10");
        auto session = Launch(options);
        TerminalSession& s = *session;
        ASSERT_TRUE(Eventually([&] { return Sleeping() == "1"; })) << s.Text();
        s.Send(key);
        EXPECT_EQ(DescribeStatus(s.WaitExit()), "exit 0");
        ExpectRestored(s);
        EXPECT_TRUE(Eventually([&] { return Sleeping() == "0"; }));
        EndSleepers();
    }
}

// The link froze while the program waits for an answer: the cancel cannot reach the
// server either, yet the program gives the connection up and ends as asked; a second
// stop signal while it still tries ends it at once.
TEST_F(SignalsTest, AFrozenLinkStillEndsOnACloseKeyOrAStop) {
    QUENDRIX_REQUIRE_PG();
    m_watcher = std::make_unique<Watcher>();
    ASSERT_TRUE(m_watcher->Ok());
    pg_test::TestSchema schema;
    const struct {
        const char* name;
        int sig;     // 0: Ctrl+Q
        bool twice;  // the signal again once the program tries to cancel
        const char* status;
    } cases[] = {
        {"Ctrl+Q", 0, false, "exit 0"},
        {"SIGTERM", SIGTERM, false, "exit 143"},
        {"SIGTERM twice", SIGTERM, true, "signal 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Relay relay(std::stoi(pg_test::Port()));
        ASSERT_GT(relay.Port(), 0);
        auto session = Launch(OnServer(schema, true, relay.Port()));
        TerminalSession& s = *session;
        ASSERT_TRUE(Eventually([&] { return Sleeping() == "1"; })) << s.Text();
        relay.Freeze();
        const char* const cancelling = "its statement is cancelled";
        const int cancelled = LogCount(cancelling);
        if (c.sig == 0)
            s.Send(keys::CtrlQ);
        else
            s.Signal(c.sig);
        if (c.twice) {
            ASSERT_TRUE(Eventually([&] { return LogCount(cancelling) > cancelled; }));
            s.Signal(c.sig);
        }
        EXPECT_EQ(DescribeStatus(s.WaitExit(60s)), c.status);
        ExpectRestored(s);
        EndSleepers();
        ASSERT_TRUE(schema.Psql("DROP VIEW Video"));
    }
}

}  // namespace
}  // namespace e2e
