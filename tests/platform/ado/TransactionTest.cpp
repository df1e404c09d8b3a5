// The Connection's own transactions on both engines: what a transaction holds back from
// other connections, how it ends, cursors inside it, and the calls made out of turn.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "platform/com/ErrorInfo.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/TempDir.h"

namespace {
// One connection and one recordset, as the store holds them.
class Link {
  public:
    explicit Link(const std::wstring& connectionString) {
        ado_test::CreateObjects(connection, recordset);
        opened = ado_test::OpenConnection(connection, connectionString);
    }
    ~Link() {
        recordset->Release();
        connection->Release();
    }

    HRESULT Run(std::wstring_view statement) {
        CloseRows();
        return ado_test::OpenRows(recordset, connection, statement);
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
// be reported as a success. A failure known at once (a statement returning rows) makes the
// commit fail; on the server an INSERT is sent without waiting, so its own failure comes
// at the commit, with the statement's code.
TEST_P(TransactionTest, ACommitThatCannotLandFails) {
    const bool postgres = GetParam() == Kind::Postgres;
    for (const bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "failure known at once" : "failure sent ahead");
        ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
        ASSERT_EQ(m_one->Run(Insert(1)), S_OK);
        const HRESULT failed = m_one->Run(waited ? L"INSERT INTO NoSuchTable VALUES (1) RETURNING 1"
                                                 : L"INSERT INTO NoSuchTable VALUES (1)");
        const HRESULT hr = m_one->connection->CommitTrans();
        if (postgres && !waited) {
            EXPECT_EQ(failed, S_OK);
            EXPECT_EQ(hr, DB_E_NOTABLE);
            EXPECT_NE(com::LastErrorText().find("NoSuchTable"), std::string::npos)
                << com::LastErrorText();
        } else {
            EXPECT_EQ(failed, DB_E_NOTABLE);
            // SQLite undoes only the failed statement.
            EXPECT_EQ(hr, postgres ? XACT_E_COMMITFAILED : S_OK);
        }
        EXPECT_EQ(m_two->Count(), postgres ? 0 : waited ? 1 : 2);
        // Either way the connection is out of the transaction and usable.
        EXPECT_EQ(m_one->connection->RollbackTrans(), XACT_E_NOTRANSACTION);
    }
    EXPECT_EQ(m_one->Run(Insert(2)), S_OK) << com::LastErrorText();
}

// The bulk way: rows given as values land exactly, only inside the transaction, and a
// failed batch is undone with it.
TEST_P(TransactionTest, AddRowsLandExactlyInsideTheTransaction) {
    struct Row {
        std::wstring title;
        bool nullDesc;
        LONG hour;
        double rating;
    };
    const std::vector<Row> rows = {
        {L"It's \"quoted\"; --", false, 1, 8.3},
        {L"caf\u00e9 \U0001F600 \u4e2d", true, 12, 0.1},
        {L"", false, 0, 10},
        // What a bulk format marks: its separators, its escape and its NULL.
        {L"tab\there \\N back\\slash\\ line\nend\r\n\\.", false, 2, 2.0 / 3.0},
    };
    std::vector<VARIANT> values;
    for (int copy = 0; copy < 300; ++copy) {
        for (const Row& row : rows) {
            VARIANT cell[5];
            for (VARIANT& one : cell)
                VariantInit(&one);
            cell[0].vt = VT_BSTR;
            cell[0].bstrVal = SysAllocString(row.title.c_str());
            cell[1].vt = row.nullDesc ? VT_NULL : VT_BSTR;
            if (!row.nullDesc)
                cell[1].bstrVal = SysAllocString(L"1979.");
            cell[2].vt = VT_I4;
            cell[2].lVal = row.hour;
            cell[3].vt = VT_I4;
            cell[3].lVal = copy % 60;
            cell[4].vt = VT_R8;
            cell[4].dblVal = row.rating;
            values.insert(values.end(), cell, cell + 5);
        }
    }
    const auto count = static_cast<LONG>(values.size() / 5);
    const ado_test::Bstr table = ado_test::MakeBstr(L"Video");
    const ado_test::Bstr columns = ado_test::MakeBstr(L"sTitle, sDesc, nHour, nMinute, fRating");

    EXPECT_EQ(m_one->connection->AddRows(table.get(), columns.get(), values.data(), count),
              XACT_E_NOTRANSACTION);
    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
    for (const wchar_t* bad : {L"sTitle, s Desc", L"sTitle; DROP TABLE Video", L"", L"\"x\""}) {
        const ado_test::Bstr named = ado_test::MakeBstr(bad);
        EXPECT_EQ(m_one->connection->AddRows(table.get(), named.get(), values.data(), 1),
                  E_INVALIDARG)
            << std::wstring(bad).size();
    }
    ASSERT_EQ(m_one->connection->AddRows(table.get(), columns.get(), values.data(), count), S_OK)
        << com::LastErrorText();
    EXPECT_EQ(m_two->Count(), 0);
    ASSERT_EQ(m_one->connection->CommitTrans(), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_two->Count(), count);

    // Every value reads back as given, in the order given.
    ASSERT_EQ(m_two->Run(L"SELECT * FROM Video"), S_OK);
    Fields* fields = nullptr;
    ASSERT_EQ(m_two->recordset->get_Fields(&fields), S_OK);
    for (std::size_t i = 0; i < 2 * rows.size(); ++i) {
        for (LONG column = 0; column < 5; ++column) {
            VARIANT index;
            VariantInit(&index);
            index.vt = VT_I4;
            index.lVal = column;
            Field* field = nullptr;
            ASSERT_EQ(fields->get_Item(index, &field), S_OK);
            ado_test::Value read;
            EXPECT_EQ(field->get_Value(read.Out()), S_OK);
            field->Release();
            const VARIANT& given = values[i * 5 + static_cast<std::size_t>(column)];
            if (given.vt == VT_R8) {
                ASSERT_EQ(read->vt, VT_R8);
                EXPECT_EQ(read->dblVal, given.dblVal) << "row " << i;
            } else {
                EXPECT_EQ(ado_test::Describe(*read), ado_test::Describe(given)) << "row " << i;
            }
        }
        m_two->recordset->MoveNext();
    }
    fields->Release();
    m_two->CloseRows();

    // A batch the engine refuses (no such column) fails, and the work is undone.
    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
    ASSERT_EQ(m_one->connection->AddRows(table.get(), columns.get(), values.data(), count), S_OK);
    const ado_test::Bstr wrong = ado_test::MakeBstr(L"sTitle, sDesc, nHour, nMinute, nNoSuch");
    EXPECT_TRUE(FAILED(m_one->connection->AddRows(table.get(), wrong.get(), values.data(), 1)));
    EXPECT_NE(com::LastErrorText(), "");
    ASSERT_EQ(m_one->connection->RollbackTrans(), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_two->Count(), count);
    for (VARIANT& value : values)
        VariantClear(&value);
}

// Rows "Movie first" .. for the bulk way, each of its five values owned.
class MovieRows {
  public:
    MovieRows(int first, int count) : m_values(static_cast<std::size_t>(count) * 5) {
        for (int i = 0; i < count; ++i) {
            VARIANT* cell = &m_values[static_cast<std::size_t>(i) * 5];
            cell[0].vt = VT_BSTR;
            cell[0].bstrVal = SysAllocString((L"Movie " + std::to_wstring(first + i)).c_str());
            cell[1].vt = VT_BSTR;
            cell[1].bstrVal = SysAllocString(L"");
            cell[2].vt = VT_I4;
            cell[2].lVal = 1;
            cell[3].vt = VT_I4;
            cell[3].lVal = 2;
            cell[4].vt = VT_R8;
            cell[4].dblVal = 3;
        }
    }
    ~MovieRows() {
        for (VARIANT& value : m_values)
            VariantClear(&value);
    }
    MovieRows(const MovieRows&) = delete;
    MovieRows& operator=(const MovieRows&) = delete;
    const VARIANT* Values() const { return m_values.data(); }
    LONG Count() const { return static_cast<LONG>(m_values.size() / 5); }

  private:
    std::vector<VARIANT> m_values;
};

// A row the engine refuses in the middle of many batches fails the work: the batch itself,
// a later batch, or at the latest the next call that waits for the server (a query, the
// commit); the rollback leaves none of the rows, and the connection goes on.
TEST_P(TransactionTest, ARowRefusedAmongManyBatchesFailsTheWorkWhole) {
    ASSERT_EQ(m_one->Run(L"DROP TABLE Video"), S_OK) << com::LastErrorText();
    ASSERT_EQ(m_one->Run(L"CREATE TABLE Video (sTitle nvarchar(255) CHECK (sTitle <> 'Movie "
                         L"700'), sDesc ntext, nHour int, nMinute int, fRating float)"),
              S_OK)
        << com::LastErrorText();
    const ado_test::Bstr table = ado_test::MakeBstr(L"Video");
    const ado_test::Bstr columns = ado_test::MakeBstr(L"sTitle, sDesc, nHour, nMinute, fRating");
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "else told by the commit" : "else told by a query");
        ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
        HRESULT hr = S_OK;
        for (int first = 0; first < 1000 && SUCCEEDED(hr); first += 100) {
            const MovieRows batch(first, 100);
            hr = m_one->connection->AddRows(table.get(), columns.get(), batch.Values(),
                                            batch.Count());
            EXPECT_TRUE(SUCCEEDED(hr) || first >= 700) << first << ": " << com::LastErrorText();
        }
        const bool told = FAILED(hr);
        if (!told) {
            hr = commit ? m_one->connection->CommitTrans() : m_one->Run(L"SELECT * FROM Video");
            m_one->CloseRows();
        }
        EXPECT_EQ(hr, DB_E_INTEGRITYVIOLATION) << com::LastErrorText();
        if (told || !commit) {
            EXPECT_EQ(m_one->connection->RollbackTrans(), S_OK) << com::LastErrorText();
        }
        EXPECT_EQ(m_two->Count(), 0);
        EXPECT_EQ(m_one->Count(), 0);
    }
    ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
    const MovieRows good(1, 3);
    ASSERT_EQ(m_one->connection->AddRows(table.get(), columns.get(), good.Values(), good.Count()),
              S_OK)
        << com::LastErrorText();
    ASSERT_EQ(m_one->connection->CommitTrans(), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_two->Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, TransactionTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& test) {
                             return test.param == Kind::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace

namespace {
using ServerTransactionTest = TransactionTest;

// Statements sent without waiting, across many pipeline segments: one the server refuses
// in the middle fails the next call that waits for the server (a query, the commit) with
// that statement's code, and the whole work is undone. Outside a transaction each
// statement's failure is known when it returns.
TEST_P(ServerTransactionTest, ARefusedStatementSentAheadFailsTheWorkWhole) {
    ASSERT_EQ(m_one->Run(L"ALTER TABLE Video ADD CHECK (sTitle <> 'Movie 700')"), S_OK)
        << com::LastErrorText();
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "told by the commit" : "told by a query");
        ASSERT_EQ(m_one->connection->BeginTrans(nullptr), S_OK);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(m_one->Run(Insert(i)), S_OK) << i << ": " << com::LastErrorText();
        const HRESULT hr =
            commit ? m_one->connection->CommitTrans() : m_one->Run(L"SELECT * FROM Video");
        EXPECT_EQ(hr, DB_E_INTEGRITYVIOLATION);
        EXPECT_NE(com::LastErrorText().find("23514"), std::string::npos) << com::LastErrorText();
        if (!commit) {
            EXPECT_EQ(m_one->connection->RollbackTrans(), S_OK) << com::LastErrorText();
        }
        EXPECT_EQ(m_two->Count(), 0);
        EXPECT_EQ(m_one->Count(), 0);
    }
    EXPECT_EQ(m_one->Run(Insert(700)), DB_E_INTEGRITYVIOLATION);
    EXPECT_EQ(m_one->Run(Insert(1)), S_OK) << com::LastErrorText();
    EXPECT_EQ(m_two->Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Server, ServerTransactionTest, ::testing::Values(Kind::Postgres),
                         [](const auto&) { return "Postgres"; });
}  // namespace
