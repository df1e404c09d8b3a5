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
#include "tests/platform/ado/postgres/PrivateServer.h"

namespace {

using pg_test::PrivateServer;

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
    EXPECT_EQ(step, DB_E_CANNOTCONNECT) << com::LastErrorText();
    EXPECT_EQ(m_recordset->MoveNext(), DB_E_CANNOTCONNECT);
    EXPECT_EQ(m_recordset->Close(), S_OK);
    EXPECT_EQ(Run(L"CREATE TABLE Video (sTitle nvarchar(255))"), DB_E_CANNOTCONNECT);
    EXPECT_EQ(Run(L"SELECT * FROM Video"), DB_E_CANNOTCONNECT);
    EXPECT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('x')"), DB_E_CANNOTCONNECT);
    EXPECT_EQ(State(), adStateClosed);
    EXPECT_EQ(m_connection->Close(), S_OK);

    // Connecting again finds nothing listening, at once.
    EXPECT_EQ(Connect(server.ConnectionString()), DB_E_CANNOTCONNECT);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
}

}  // namespace
