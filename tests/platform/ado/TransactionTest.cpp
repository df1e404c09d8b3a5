// The Connection's own transactions on both engines: what a transaction holds back from
// other connections, how it ends, cursors inside it, and the calls made out of turn.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "platform/com/ErrorInfo.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/TempDir.h"

namespace {
using ado_test::Bstr;
using ado_test::MakeBstr;

constexpr DWORD kContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

// One connection and one recordset, as the store holds them.
class Link {
  public:
    explicit Link(const std::wstring& connectionString) {
        EXPECT_EQ(CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Connection,
                                   reinterpret_cast<void**>(&connection)),
                  S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_Recordset, nullptr, kContext, IID_Recordset,
                                   reinterpret_cast<void**>(&recordset)),
                  S_OK);
        const Bstr text = MakeBstr(connectionString);
        const Bstr empty = MakeBstr(L"");
        opened = connection->Open(text.get(), empty.get(), empty.get(), adConnectUnspecified);
    }
    ~Link() {
        recordset->Release();
        connection->Release();
    }

    HRESULT Run(std::wstring_view statement) {
        CloseRows();
        VARIANT source;
        VariantInit(&source);
        source.vt = VT_BSTR;
        source.bstrVal = SysAllocStringLen(statement.data(), static_cast<UINT>(statement.size()));
        VARIANT active;
        VariantInit(&active);
        active.vt = VT_DISPATCH;
        active.pdispVal = connection;
        const HRESULT hr =
            recordset->Open(source, active, adOpenDynamic, adLockOptimistic, adCmdUnknown);
        VariantClear(&source);
        return hr;
    }
    void CloseRows() {
        LONG state = adStateClosed;
        if (SUCCEEDED(recordset->get_State(&state)) && state == adStateOpen)
            recordset->Close();
    }
    // The number of rows of Video, counted by stepping the cursor.
    int Count() {
        if (FAILED(Run(L"SELECT * FROM Video")))
            return -1;
        int rows = 0;
        VARIANT_BOOL eof = VARIANT_FALSE;
        while (SUCCEEDED(recordset->get_EOF(&eof)) && eof == VARIANT_FALSE) {
            ++rows;
            recordset->MoveNext();
        }
        CloseRows();
        return rows;
    }

    Connection* connection = nullptr;
    Recordset* recordset = nullptr;
    HRESULT opened = E_FAIL;
};

std::wstring Insert(int n) {
    return L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('Movie " +
           std::to_wstring(n) + L"', '', 1, 2, 3)";
}

enum class Kind { Sqlite, Postgres };

class TransactionTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ado::RegisterClasses();
        if (GetParam() == Kind::Sqlite) {
            m_connectionString = L"Provider=ViaDB; ViaDB Remote Server=sqlite:" +
                                 m_dir.Path().wstring() +
                                 L"; Initial Catalog=test; User ID=; Password=";
        } else {
            QUENDRIX_REQUIRE_PG();
            m_schema = std::make_unique<pg_test::TestSchema>();
            m_connectionString = pg_test::ConnectionString();
        }
        m_one = std::make_unique<Link>(m_connectionString);
        m_two = std::make_unique<Link>(m_connectionString);
        ASSERT_EQ(m_one->opened, S_OK) << com::LastErrorText();
        ASSERT_EQ(m_two->opened, S_OK) << com::LastErrorText();
        ASSERT_EQ(m_one->Run(L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour "
                             L"int, nMinute int, fRating float)"),
                  S_OK)
            << com::LastErrorText();
    }
    void TearDown() override {
        m_two.reset();
        m_one.reset();
        CoUninitialize();
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<pg_test::TestSchema> m_schema;
    std::wstring m_connectionString;
    std::unique_ptr<Link> m_one;
    std::unique_ptr<Link> m_two;
};

TEST_P(TransactionTest, OtherConnectionsSeeTheWorkOnlyOnceCommitted) {
    LONG level = 0;
    ASSERT_EQ(m_one->connection->BeginTrans(&level), S_OK) << com::LastErrorText();
    EXPECT_EQ(level, 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_one->Run(Insert(i)), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_one->Count(), 3);
    EXPECT_EQ(m_two->Count(), 0);
    ASSERT_EQ(m_one->connection->CommitTrans(), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_two->Count(), 3);
}

TEST_P(TransactionTest, RollbackAndClosingUndoTheWork) {
    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
    ASSERT_EQ(m_one->Run(Insert(1)), S_OK);
    ASSERT_EQ(m_one->connection->RollbackTrans(), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_one->Count(), 0);

    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
    ASSERT_EQ(m_one->Run(Insert(2)), S_OK);
    ASSERT_EQ(m_one->connection->Close(), S_OK);
    EXPECT_EQ(m_two->Count(), 0);
}

// Reading inside the transaction must neither end it nor lose what it wrote.
TEST_P(TransactionTest, CursorsWorkInsideTheTransactionAndDoNotEndIt) {
    ASSERT_EQ(m_one->Run(Insert(0)), S_OK);
    ASSERT_EQ(m_one->Run(L"SELECT * FROM Video"), S_OK);  // left open across BeginTrans
    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK) << com::LastErrorText();
    ASSERT_EQ(m_one->Run(Insert(1)), S_OK);
    ASSERT_EQ(m_one->Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(m_one->recordset->MoveNext(), S_OK);
    EXPECT_EQ(m_one->recordset->MovePrevious(), S_OK);
    ASSERT_EQ(m_one->Run(Insert(2)), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_one->Count(), 3);
    EXPECT_EQ(m_two->Count(), 1);
    ASSERT_EQ(m_one->connection->RollbackTrans(), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_one->Count(), 1);
    EXPECT_EQ(m_two->Count(), 1);
}

TEST_P(TransactionTest, CallsOutOfTurnAreRefused) {
    EXPECT_EQ(m_one->connection->CommitTrans(), XACT_E_NOTRANSACTION);
    EXPECT_EQ(m_one->connection->RollbackTrans(), XACT_E_NOTRANSACTION);
    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
    EXPECT_EQ(m_one->connection->BeginTrans(nullptr), XACT_E_XTIONEXISTS);
    ASSERT_EQ(m_one->connection->CommitTrans(), S_OK);
    EXPECT_EQ(m_one->connection->CommitTrans(), XACT_E_NOTRANSACTION);
    ASSERT_EQ(m_one->connection->Close(), S_OK);
    EXPECT_EQ(m_one->connection->BeginTrans(nullptr), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(m_one->connection->CommitTrans(), ADO_E_OBJECTCLOSED);
}

// The server aborts a transaction at its first failed statement; its commit must not
// be reported as a success.
TEST_P(TransactionTest, ACommitThatCannotLandFails) {
    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
    ASSERT_EQ(m_one->Run(Insert(1)), S_OK);
    EXPECT_EQ(m_one->Run(L"INSERT INTO NoSuchTable VALUES (1)"), DB_E_NOTABLE);
    const HRESULT hr = m_one->connection->CommitTrans();
    if (GetParam() == Kind::Postgres) {
        EXPECT_EQ(hr, XACT_E_COMMITFAILED);
        EXPECT_EQ(m_two->Count(), 0);
    } else {
        EXPECT_EQ(hr, S_OK);  // SQLite undoes only the failed statement
        EXPECT_EQ(m_two->Count(), 1);
    }
    // Either way the connection is out of the transaction and usable.
    EXPECT_EQ(m_one->connection->RollbackTrans(), XACT_E_NOTRANSACTION);
    EXPECT_EQ(m_one->Run(Insert(2)), S_OK) << com::LastErrorText();
}

INSTANTIATE_TEST_SUITE_P(Engines, TransactionTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& test) {
                             return test.param == Kind::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
