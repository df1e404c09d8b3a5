// The component over the PostgreSQL engine, called as the store calls it.

#include <memory>

#include <gtest/gtest.h>

#include "platform/com/ErrorInfo.h"
#include "platform/com/Idle.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/ado/postgres/PgTestServer.h"

namespace {

// Gives each test a connection whose tables live in a schema of its own. The schema is a member of
// this class, so it is dropped before the base fixture's members are destroyed.
class PostgresRecordsetTest : public ado_test::AdoFixture {
  protected:
    // The schema must come before Connect, because PGOPTIONS is read only while connecting.
    void SetUp() override {
        QUENDRIX_REQUIRE_PG();
        m_schema = std::make_unique<pg_test::TestSchema>();
        ASSERT_EQ(Connect(pg_test::ConnectionString()), S_OK) << com::LastErrorText();
    }
    // Runs after a skipped SetUp as well, when there may be no recordset to close.
    void TearDown() override {
        if (m_recordset != nullptr && State() == adStateOpen)
            m_recordset->Close();
    }
    // `values` is pasted in as SQL, so callers quote and double apostrophes themselves. A failed
    // assertion here leaves only this helper; the test goes on.
    void Insert(const std::wstring& values) {
        ASSERT_EQ(Run(L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES (" +
                      values + L")"),
                  S_OK)
            << com::LastErrorText();
    }

    std::unique_ptr<pg_test::TestSchema> m_schema;
};

constexpr wchar_t kCreate[] =
    L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, "
    L"fRating float)";

TEST_F(PostgresRecordsetTest, TheStoresWayThroughTheRows) {
    // The first activation creates the table; every later one fails to, quietly.
    EXPECT_EQ(Run(kCreate), S_OK) << com::LastErrorText();
    EXPECT_EQ(State(), adStateClosed);
    EXPECT_EQ(Run(kCreate), DB_E_DUPLICATETABLEID);
    EXPECT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(State(), adStateOpen);
    // An empty result still opens the recordset, already at its end.
    EXPECT_TRUE(Eof());
    ASSERT_EQ(m_recordset->Close(), S_OK);

    Insert(L"'It''s', 'first', 1, 30, 7.5");
    Insert(L"'Tōkyō', '', 2, 0, 10");
    Insert(L"'It''s', 'again', 0, 5, 0");
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_FALSE(Eof());
    EXPECT_FALSE(Bof());
    EXPECT_EQ(Describe(0), L"bstr:It's");
    EXPECT_EQ(Describe(1), L"bstr:first");
    EXPECT_EQ(Describe(2), L"i4:1");
    EXPECT_EQ(Describe(3), L"i4:30");
    EXPECT_EQ(Describe(4), L"r8:7.5");
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:Tōkyō");
    EXPECT_EQ(Describe(4), L"r8:10");
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    // The third step leaves the last of three rows and still succeeds; only Eof() tells that no
    // row is current. One step back lands on the third row again.
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_TRUE(Eof());
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    EXPECT_FALSE(Eof());
    EXPECT_EQ(Describe(1), L"bstr:again");
    // From row three the steps reach row two, row one and then the position before the first row.
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    EXPECT_TRUE(Bof());

    // The delete as the store writes it removes both movies of the title.
    ASSERT_EQ(m_recordset->Close(), S_OK);
    // PostgreSQL itself requires DELETE FROM, so this form has to be translated on the way. Two of
    // the three rows match, leaving one.
    EXPECT_EQ(Run(L"DELETE Video WHERE sTitle = 'It''s'"), S_OK) << com::LastErrorText();
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:Tōkyō");
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_TRUE(Eof());
}

// While the program waits for the user no read transaction stays open: another program
// can change the table at once, and the open rows go on from where they stood. A
// transaction the program began itself is left to it.
TEST_F(PostgresRecordsetTest, NoReadTransactionStaysOpenWhileTheProgramWaits) {
    ASSERT_EQ(Run(kCreate), S_OK);
    ASSERT_EQ(Run(L"INSERT INTO Video (sTitle) SELECT 'row ' || n FROM generate_series(1, 300) n"),
              S_OK)
        << com::LastErrorText();
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    // The recordset opens on row 1, so 149 steps reach row 150.
    for (int i = 1; i < 150; ++i)
        ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:row 150");
    com::RunIdleTasks();
    // ALTER TABLE needs a lock that conflicts even with a finished SELECT in an open transaction.
    // The timeout turns such a wait into a failure instead of a hang.
    EXPECT_TRUE(m_schema->Psql("SET lock_timeout = '5s'; ALTER TABLE Video ADD COLUMN extra int"));
    EXPECT_EQ(Describe(0), L"bstr:row 150");
    // Counts the current row too: 150 further steps find rows and give 300, and the next one
    // succeeds but stands at the end, which stops the loop uncounted.
    int rows = 150;
    for (; m_recordset->MoveNext() == S_OK && !Eof(); ++rows)
        com::RunIdleTasks();
    EXPECT_EQ(rows, 300);
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:row 300");
    // Going back over all 299 steps shows that rows read before the table changed can still be
    // reached.
    for (int i = 300; i > 1; --i)
        ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:row 1");
    ASSERT_EQ(m_recordset->Close(), S_OK);

    LONG level = 0;
    ASSERT_EQ(m_connection->BeginTrans(&level), S_OK) << com::LastErrorText();
    ASSERT_EQ(Run(L"INSERT INTO Video (sTitle) VALUES ('inside')"), S_OK);
    ASSERT_EQ(Run(L"SELECT * FROM Video WHERE sTitle = 'inside'"), S_OK);
    // Had the idle tasks committed this transaction, the row would survive the rollback and the
    // last query would find it.
    com::RunIdleTasks();
    EXPECT_EQ(Describe(0), L"bstr:inside");
    ASSERT_EQ(m_recordset->Close(), S_OK);
    ASSERT_EQ(m_connection->RollbackTrans(), S_OK) << com::LastErrorText();
    ASSERT_EQ(Run(L"SELECT * FROM Video WHERE sTitle = 'inside'"), S_OK);
    EXPECT_TRUE(Eof());
}

TEST_F(PostgresRecordsetTest, AFailedStatementIsLoggedWithTheServersMessage) {
    diag::Capture log;
    EXPECT_EQ(Run(L"SELECT * FROM Video"), DB_E_NOTABLE);
    EXPECT_EQ(State(), adStateClosed);
    // 42P01 is PostgreSQL's SQLSTATE for an undefined table, so the log carries the server's own
    // code beside the HRESULT the caller gets.
    EXPECT_NE(log.All().find("42P01"), std::string::npos) << log.All();
    EXPECT_EQ(Run(L"INSERT INTO Video VALUES ("), DB_E_ERRORSINCOMMAND);
}

TEST_F(PostgresRecordsetTest, AWrongPasswordFailsToConnectWithoutShowingIt) {
    // SetUp has already opened m_connection, so the failing attempt uses a second object, held by
    // a raw pointer and released at the end.
    Connection* other = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Connection, nullptr, CLSCTX_INPROC_SERVER, IID_Connection,
                               reinterpret_cast<void**>(&other)),
              S_OK);
    diag::Capture log;
    const ado_test::Bstr text = ado_test::MakeBstr(
        L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" +
        pg_test::Server() + L"; Data Source=(local); Initial Catalog=test; User ID=" +
        pg_test::User() + L"; Password=Secret-Wrong-1");
    const ado_test::Bstr empty = ado_test::MakeBstr(L"");
    EXPECT_EQ(other->Open(text.get(), empty.get(), empty.get(), adConnectUnspecified),
              DB_SEC_E_AUTH_FAILED);
    EXPECT_EQ(log.All().find("Secret-Wrong-1"), std::string::npos) << log.All();
    // 28P01 is the SQLSTATE for a rejected password. Finding it proves the failure was logged, so
    // the missing password above is not just the result of an empty log.
    EXPECT_NE(log.All().find("28P01"), std::string::npos) << log.All();
    other->Release();
}

}  // namespace
