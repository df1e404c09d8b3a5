// A server that goes away in the middle of a session: a private cluster of its own (from
// tools/with-postgres, kept running until this test closes its input) is stopped while
// the component holds a connection and open rows.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/ErrorInfo.h"
#include "platform/text/Utf8.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/ado/postgres/PgTestServer.h"

extern char** environ;

namespace {

// tools/with-postgres running `sh` that prints the server's settings and waits for its
// input to close.
class PrivateServer {
  public:
    PrivateServer() {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const char* script =
            "printf '%s %s %s\\n' \"$QUENDRIX_TEST_PG_SERVER\" \"$QUENDRIX_TEST_PG_USER\" "
            "\"$QUENDRIX_TEST_PG_PASSWORD\"; read line || true";
        const char* argv[] = {QUENDRIX_WITH_POSTGRES, "sh", "-c", script, nullptr};
        const int spawned = posix_spawn(&m_pid, QUENDRIX_WITH_POSTGRES, &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = ::fdopen(input[1], "w");
        FILE* from = ::fdopen(output[0], "r");
        if (spawned != 0) {
            m_pid = -1;
        } else {
            char line[512] = {};
            if (std::fgets(line, sizeof line, from) != nullptr) {
                std::istringstream fields(line);
                fields >> m_server >> m_user >> m_password;
            }
        }
        std::fclose(from);
    }
    ~PrivateServer() { Stop(); }

    bool Running() const { return m_pid > 0 && !m_password.empty(); }
    std::wstring ConnectionString() const {
        return L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" +
               text::FromUtf8(m_server) + L"; Data Source=(local); Initial Catalog=test; User ID=" +
               text::FromUtf8(m_user) + L"; Password=" + text::FromUtf8(m_password);
    }
    // Ends the command; with-postgres then stops the cluster and removes its folder.
    int Stop() {
        if (m_input != nullptr) {
            std::fclose(m_input);
            m_input = nullptr;
        }
        int status = -1;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
            m_pid = -1;
        return status;
    }

  private:
    pid_t m_pid = -1;
    FILE* m_input = nullptr;
    std::string m_server, m_user, m_password;
};

class PostgresLostServerTest : public ado_test::AdoFixture {
  protected:
    void SetUp() override { QUENDRIX_REQUIRE_PG(); }
};

TEST_F(PostgresLostServerTest, EveryLaterCallFailsWithACodeAndNothingHangs) {
    PrivateServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(Connect(server.ConnectionString()), S_OK) << com::LastErrorText();
    ASSERT_EQ(Run(L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
                  L"nMinute int, fRating float)"),
              S_OK);
    ASSERT_EQ(Run(L"INSERT INTO Video SELECT 'm' || i, '', i, 0, 1 FROM generate_series(1, 1000) "
                  L"AS i"),
              S_OK);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:m1");

    ASSERT_EQ(server.Stop(), 0);
    const auto stopped = std::chrono::steady_clock::now();

    // Rows already fetched can still be stepped over; the first step that needs the
    // server reports the lost connection.
    HRESULT step = S_OK;
    for (int i = 0; i < 1000 && SUCCEEDED(step); ++i)
        step = m_recordset->MoveNext();
    EXPECT_EQ(step, DB_E_CONNECTIONLOST) << com::LastErrorText();
    EXPECT_EQ(m_recordset->MoveNext(), DB_E_CONNECTIONLOST);
    EXPECT_EQ(m_recordset->Close(), S_OK);
    EXPECT_EQ(Run(L"CREATE TABLE Video (sTitle nvarchar(255))"), DB_E_CONNECTIONLOST);
    EXPECT_EQ(Run(L"SELECT * FROM Video"), DB_E_CONNECTIONLOST);
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('x')"), DB_E_CONNECTIONLOST);
    EXPECT_EQ(State(), adStateClosed);
    EXPECT_EQ(m_connection->Close(), S_OK);

    // Connecting again finds nothing listening, at once.
    EXPECT_EQ(Connect(server.ConnectionString()), DB_E_CANTCONNECT);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
}

}  // namespace
