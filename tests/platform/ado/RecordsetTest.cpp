// The Recordset over real SQLite files: where it stands after Open and every step, what
// its fields deliver, and which code each failure answers.

#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {
using ado_test::AdoFixture;
using ado_test::Value;

// Drives one Recordset over a real SQLite file and checks its position, its values and the HRESULT
// after each call. SetUp gives each test an open connection and an empty Video table; rows then
// arrive through Cli, which is another program, or through Run. Where folds Bof, Eof and the nHour
// column into one string, so a walk can be checked as a list of strings. The fixture's single
// recordset is shared by all steps of a test, so an open one has to be closed before the next Run,
// while a statement without rows leaves it closed already.
constexpr wchar_t kCreate[] =
    L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, fRating "
    L"float)";

// The tests name columns by their index in the table above: 0 is sTitle, 1 sDesc, 2 nHour, 3
// nMinute, 4 fRating. Reordering kCreate breaks Where, Fill and the expected values.
class RecordsetTest : public AdoFixture {
  protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its table.
    void SetUp() override {
        ASSERT_EQ(Connect(), S_OK);
        ASSERT_EQ(Run(kCreate), S_OK);
    }

    // Rows "t1".."tN" with nHour 1..N, written by another program.
    void Fill(int rows) {
        // The recursive query counts 1 to rows, so Fill(3) ends with ('t3', 'd3', 3, 3, 0.3). The
        // minute wraps, giving row 60 a 0, and dividing by 10.0 keeps the rating fractional. The
        // count starts with an unconditional 1, so Fill(0) would still insert one row.
        Cli("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) +
            ") INSERT INTO Video SELECT 't' || i, 'd' || i, i, i % 60, i / 10.0 FROM n;");
    }

    // Where the recordset stands: "BOF", "EOF", "BOF+EOF" or the hour of the row.
    std::string Where() {
        // Both flags are read before the column, because a column can be read only on a current
        // row. Both are true together only for a result without rows.
        const bool bof = Bof();
        const bool eof = Eof();
        if (bof && eof)
            return "BOF+EOF";
        if (bof)
            return "BOF";
        if (eof)
            return "EOF";
        Value hour;
        // lVal holds the hour only when the type is VT_I4. A deleted row fails in Column and so
        // shows as "unreadable", which the read-on test below expects. A query used with Where
        // must keep nHour at index 2.
        if (FAILED(Column(2, hour.Out())) || hour->vt != VT_I4)
            return "unreadable";
        return std::to_string(hour->lVal);
    }
};

TEST_F(RecordsetTest, AnEmptyTableLeavesBothEofAndBofTrue) {
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(State(), adStateOpen);
    EXPECT_EQ(Where(), "BOF+EOF");
    // Opening an empty result succeeds, but there is no row to step from, so both directions fail
    // with the same code and leave both flags set.
    EXPECT_EQ(m_recordset->MoveNext(), ADO_E_NOCURRENTRECORD);
    EXPECT_EQ(m_recordset->MovePrevious(), ADO_E_NOCURRENTRECORD);
    Value value;
    EXPECT_EQ(Column(0, value.Out()), ADO_E_NOCURRENTRECORD);
    EXPECT_EQ(Where(), "BOF+EOF");
}

// One script of steps, run over the keyed walk of `SELECT *` and over the walk that
// runs any other query again to go back.
TEST_F(RecordsetTest, WalksBothWaysAndTurnsAroundAtBothEnds) {
    Fill(3);
    struct Step {
        char move;  // 'n' MoveNext, 'p' MovePrevious
        HRESULT result;
        const char* where;
    };
    // Open stands on row 1, so the first 'n' lands on "2". The fourth 'n' fails at EOF without
    // moving: a single 'p' afterwards is back on "3". The BOF end is checked the same way, and the
    // later "2", "1", "2" turns around between rows.
    const std::vector<Step> script = {
        {'n', S_OK, "2"},
        {'n', S_OK, "3"},
        {'n', S_OK, "EOF"},
        {'n', ADO_E_NOCURRENTRECORD, "EOF"},
        {'p', S_OK, "3"},
        {'p', S_OK, "2"},
        {'p', S_OK, "1"},
        {'p', S_OK, "BOF"},
        {'p', ADO_E_NOCURRENTRECORD, "BOF"},
        {'n', S_OK, "1"},
        {'n', S_OK, "2"},
        {'p', S_OK, "1"},
        {'n', S_OK, "2"},
        {'n', S_OK, "3"},
        {'n', S_OK, "EOF"},
        {'p', S_OK, "3"},
    };
    // The second query varies case, line break, brackets and semicolon; the last two add a
    // condition or a column list. The column list still has nHour third, as Where needs.
    for (const wchar_t* query :
         {L"SELECT * FROM Video", L"select *\n from [Video];", L"SELECT * FROM Video WHERE 1",
          L"SELECT sTitle, sDesc, nHour FROM Video"}) {
        SCOPED_TRACE(testing::Message() << "query " << text::ToUtf8(query));
        // From the second query on, the recordset is still open from the round before, and Open
        // would answer DB_E_OBJECTOPEN.
        if (State() == adStateOpen) {
            ASSERT_EQ(m_recordset->Close(), S_OK);
        }
        ASSERT_EQ(Run(query), S_OK);
        EXPECT_EQ(Where(), "1");
        for (std::size_t i = 0; i < script.size(); ++i) {
            const Step& step = script[i];
            const HRESULT hr =
                step.move == 'n' ? m_recordset->MoveNext() : m_recordset->MovePrevious();
            EXPECT_EQ(hr, step.result) << "step " << i;
            // The position is checked after failed steps too, since a refused move must not shift
            // it.
            EXPECT_EQ(Where(), step.where) << "step " << i;
        }
    }
}

TEST_F(RecordsetTest, StepsBackFromTheMiddleOfABigTableAndOnAgain) {
    Fill(50000);
    // The condition nHour > 0 holds for every row, so both queries have the same 50000 rows and
    // share the expected numbers.
    for (const wchar_t* query : {L"SELECT * FROM Video", L"SELECT * FROM Video WHERE nHour > 0"}) {
        SCOPED_TRACE(testing::Message() << "query " << text::ToUtf8(query));
        if (State() == adStateOpen) {
            ASSERT_EQ(m_recordset->Close(), S_OK);
        }
        ASSERT_EQ(Run(query), S_OK);
        // Counting starts at 1 because Open already stands on row 1: 29999 steps reach 30000. Then
        // 1000 back give 29000, and 1500 on give 30500.
        for (int i = 1; i < 30000; ++i)
            ASSERT_EQ(m_recordset->MoveNext(), S_OK);
        ASSERT_EQ(Where(), "30000");
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
        EXPECT_EQ(Where(), "29000");
        EXPECT_EQ(Describe(0), L"bstr:t29000");
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(m_recordset->MoveNext(), S_OK);
        EXPECT_EQ(Where(), "30500");
        EXPECT_EQ(Describe(1), L"bstr:d30500");
    }
}

TEST_F(RecordsetTest, DeliversEachStoredTypeAsItsVariant) {
    // Written by another program: text in number columns, numbers in text columns, values
    // beyond 32 bits, blobs, bytes that are not UTF-8, NUL inside text.
    Cli("INSERT INTO Video VALUES ('Été 😀', NULL, 'two', 2147483647, 10);"
        "INSERT INTO Video VALUES (42, '', 2147483648, -2147483648, 7.5);"
        "INSERT INTO Video VALUES (x'e282ac', x'ff41', 1099511627776, -2147483649, NULL);"
        "INSERT INTO Video VALUES ('a' || char(0) || 'b', 'x', 9223372036854775807, '12', '');");
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    // SQLite converts by the declared column type before storing: 42 becomes text in sTitle and
    // '12' a number in nMinute, while 'two' stays text in nHour. Integers that fit 32 bits come as
    // VT_I4 and others as VT_R8, so 2147483647 is i4 and 2147483648 is r8; the largest 64-bit
    // value is rounded to a double. The \xFFFD literal is split because the A would be read as
    // another hex digit. The length 8 counts "bstr:" plus a, NUL and b, as the constructor would
    // otherwise stop at the NUL.
    const std::vector<std::vector<std::wstring>> rows = {
        {L"bstr:Été 😀", L"null", L"bstr:two", L"i4:2147483647", L"r8:10"},
        {L"bstr:42", L"bstr:", L"r8:2147483648", L"i4:-2147483648", L"r8:7.5"},
        {L"bstr:€",
         L"bstr:\xFFFD"
         L"A",
         L"r8:1099511627776", L"r8:-2147483649", L"null"},
        {std::wstring(L"bstr:a\0b", 8), L"bstr:x", L"r8:9.2233720368547758e+18", L"i4:12",
         L"bstr:"},
    };
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (LONG column = 0; column < 5; ++column) {
            EXPECT_EQ(Describe(column), rows[row][column]) << "row " << row << " column " << column;
        }
        // The step off the last row also answers S_OK; only the flag checked after the loop shows
        // the end.
        ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    }
    EXPECT_TRUE(Eof());
}

TEST_F(RecordsetTest, StatementsWithoutRowsLeaveItClosed) {
    // The order matters: Other is created before it is dropped. No Close is needed between the
    // statements, since each leaves the recordset closed. The DELETE matches no row and still
    // succeeds.
    for (const wchar_t* statement :
         {L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('It''s', '', 1, "
          L"2, 7.5)",
          L"CREATE TABLE Other (a int)", L"DELETE Video WHERE sTitle = 'none'",
          L"DROP TABLE Other"}) {
        EXPECT_EQ(Run(statement), S_OK) << text::ToUtf8(statement);
        EXPECT_EQ(State(), adStateClosed);
    }
    VARIANT_BOOL answer = VARIANT_FALSE;
    // On a closed recordset even asking for EOF is an error rather than an answer of true, so a
    // loop that tests only the flag must also look at the result.
    EXPECT_EQ(m_recordset->get_EOF(&answer), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(m_recordset->MoveNext(), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(m_recordset->Close(), ADO_E_OBJECTCLOSED);
    Fields* fields = nullptr;
    EXPECT_EQ(m_recordset->get_Fields(&fields), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(fields, nullptr);
}

TEST_F(RecordsetTest, OpenOnAnOpenRecordsetFailsAndKeepsItsRow) {
    Fill(2);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    // The table exists, so running kCreate would answer DB_E_DUPLICATETABLEID. Getting
    // DB_E_OBJECTOPEN instead shows that the open state is checked before the statement is run.
    EXPECT_EQ(Run(kCreate), DB_E_OBJECTOPEN);
    EXPECT_EQ(Where(), "2");
    ASSERT_EQ(m_recordset->Close(), S_OK);
    EXPECT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(Where(), "1");
}

TEST_F(RecordsetTest, DeleteWithoutFromDeletesOnlyTheMatchingTitles) {
    // SQLite's own grammar requires FROM after DELETE, so the component has to accept the shorter
    // form. The first title holds that same wording as data and must survive, while both It's rows
    // go.
    Cli("INSERT INTO Video VALUES ('DELETE Video WHERE 1', '', 1, 0, 0);"
        "INSERT INTO Video VALUES ('It''s', '', 2, 0, 0);"
        "INSERT INTO Video VALUES ('It''s', '', 3, 0, 0);");
    ASSERT_EQ(Run(L"DELETE Video WHERE sTitle = 'It''s'"), S_OK);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:DELETE Video WHERE 1");
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_TRUE(Eof());
}

TEST_F(RecordsetTest, FieldsAreColumnsOfTheRowCurrentWhenRead) {
    Fill(2);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    Fields* fields = nullptr;
    ASSERT_EQ(m_recordset->get_Fields(&fields), S_OK);
    LONG count = 0;
    EXPECT_EQ(fields->get_Count(&count), S_OK);
    EXPECT_EQ(count, 5);

    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    Field* field = nullptr;
    // Valid indexes are 0 to 4, so -1 and 5 are the nearest values outside. The pointer stays null
    // after each refusal, so there is nothing to release.
    for (LONG bad : {-1, 5}) {
        index.lVal = bad;
        EXPECT_EQ(fields->get_Item(index, &field), ADO_E_ITEMNOTFOUND) << bad;
        EXPECT_EQ(field, nullptr);
    }
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_NULL;
    EXPECT_EQ(fields->get_Item(name, &field), DISP_E_TYPEMISMATCH);

    index.lVal = 0;
    ASSERT_EQ(fields->get_Item(index, &field), S_OK);
    Value value;
    EXPECT_EQ(field->get_Value(value.Out()), S_OK);
    EXPECT_EQ(ado_test::Describe(*value), L"bstr:t1");
    // The same Field object gives t1 before this step and t2 after it: it reads the current row at
    // each call and keeps no copy. Out clears the previous string, so one Value serves both reads.
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_EQ(field->get_Value(value.Out()), S_OK);
    EXPECT_EQ(ado_test::Describe(*value), L"bstr:t2");

    // Closed and opened again: the old objects belong to rows that are gone.
    ASSERT_EQ(m_recordset->Close(), S_OK);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    // The recordset is open again, yet objects from the earlier opening still answer closed; they
    // do not attach themselves to the new rows.
    EXPECT_EQ(field->get_Value(value.Out()), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(fields->get_Count(&count), ADO_E_OBJECTCLOSED);
    // Both references must be given back even though the rows they belonged to are gone.
    field->Release();
    fields->Release();
}

// One collection per opening and one Field per column, answered again while held; a Field
// held alone keeps its collection; the next opening gets a collection of its own.
TEST_F(RecordsetTest, FieldsAndFieldAreTheSameObjectsWhileTheOpeningLasts) {
    Fill(2);
    VARIANT first;
    VariantInit(&first);
    first.vt = VT_I4;
    first.lVal = 0;
    // Each round closes the recordset at its end, so the second one is a new opening. Object
    // identity is compared only within a round.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
        Fields* fields = nullptr;
        Fields* again = nullptr;
        ASSERT_EQ(m_recordset->get_Fields(&fields), S_OK);
        ASSERT_EQ(m_recordset->get_Fields(&again), S_OK);
        EXPECT_EQ(fields, again);
        Field* field = nullptr;
        Field* same = nullptr;
        ASSERT_EQ(fields->get_Item(first, &field), S_OK);
        ASSERT_EQ(again->get_Item(first, &same), S_OK);
        EXPECT_EQ(field, same);
        IUnknown* unknown = nullptr;
        // QueryInterface hands out a counted reference, which is released at once. With same,
        // again and fields released too, field is the only one left when its value is read below.
        ASSERT_EQ(field->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        unknown->Release();
        same->Release();
        again->Release();
        fields->Release();
        Value value;
        EXPECT_EQ(field->get_Value(value.Out()), S_OK);
        EXPECT_EQ(ado_test::Describe(*value), L"bstr:t1");
        field->Release();
        ASSERT_EQ(m_recordset->Close(), S_OK);
    }
}

TEST_F(RecordsetTest, ClosingTheConnectionClosesItsRecordsets) {
    Fill(2);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    Fields* fields = nullptr;
    ASSERT_EQ(m_recordset->get_Fields(&fields), S_OK);
    // The recordset is not closed by hand. It must report closed through State, and the Fields
    // object taken earlier must answer the same way.
    ASSERT_EQ(m_connection->Close(), S_OK);
    EXPECT_EQ(State(), adStateClosed);
    LONG count = 0;
    EXPECT_EQ(fields->get_Count(&count), ADO_E_OBJECTCLOSED);
    fields->Release();
    EXPECT_EQ(Run(L"SELECT * FROM Video"), ADO_E_INVALIDCONNECTION);
}

TEST_F(RecordsetTest, ARowDeletedByAnotherProgramAnswersDeletedRow) {
    Fill(3);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    // Three steps from row 1 pass rows 2 and 3 and end at EOF, so the walk has seen the row that
    // is deleted next.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    ASSERT_TRUE(Eof());
    Cli("DELETE FROM Video WHERE nHour = 2;");
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    EXPECT_EQ(Where(), "3");
    // Stepping onto the deleted row succeeds; only reading a column reports it gone. The gap still
    // counts as a position, so Bof is false and one more step reaches row 1.
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    Value value;
    EXPECT_EQ(Column(0, value.Out()), DB_E_DELETEDROW);
    EXPECT_EQ(value->vt, VT_EMPTY);
    EXPECT_FALSE(Bof());
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    EXPECT_EQ(Where(), "1");
}

TEST_F(RecordsetTest, AQueryRunAgainAnswersDeletedRowPastItsNewEnd) {
    Fill(3);
    ASSERT_EQ(Run(L"SELECT sTitle FROM Video"), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    Cli("DELETE FROM Video WHERE nHour >= 2;");
    // From EOF this returns to the third position, but the query now yields t1 alone, so nothing
    // is there to read. Two more steps pass the second position and reach the first. Describe(0)
    // is used because this query has no nHour for Where.
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    Value value;
    EXPECT_EQ(Column(0, value.Out()), DB_E_DELETEDROW);
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
    EXPECT_EQ(Describe(0), L"bstr:t1");
}

// Tables whose rowid has another name or none, and views, walk back as well.
TEST_F(RecordsetTest, WalksBackOverTablesWithoutAPlainRowid) {
    // Shadow has columns of its own called rowid and oid, which hide SQLite's built-in names for
    // the row key. Keyed has no such key at all, and neither does the view over it.
    Cli("CREATE TABLE Shadow (rowid text, oid int);"
        "INSERT INTO Shadow VALUES ('a', 1), ('b', 2), ('c', 3);"
        "CREATE TABLE Keyed (k text PRIMARY KEY, v int) WITHOUT ROWID;"
        "INSERT INTO Keyed VALUES ('a', 1), ('b', 2), ('c', 3);"
        "CREATE VIEW Seen AS SELECT k, v FROM Keyed;");
    for (const wchar_t* query :
         {L"SELECT * FROM Shadow", L"SELECT * FROM Keyed", L"SELECT * FROM Seen"}) {
        SCOPED_TRACE(text::ToUtf8(query));
        ASSERT_EQ(Run(query), S_OK);
        // The way forward appends column 0 and the way back column 1, so one string shows both the
        // order and that the columns are read afresh: a, b, c, then 3, 2, 1.
        std::wstring walk;
        while (!Eof()) {
            walk += Describe(0) + L" ";
            ASSERT_EQ(m_recordset->MoveNext(), S_OK);
        }
        ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
        while (!Bof()) {
            walk += Describe(1) + L" ";
            ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
        }
        EXPECT_EQ(walk, L"bstr:a bstr:b bstr:c i4:3 i4:2 i4:1 ");
        ASSERT_EQ(m_recordset->Close(), S_OK);
    }
}

TEST_F(RecordsetTest, RefusesASourceOrConnectionItCannotUse) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(L"SELECT * FROM Video");
    VARIANT connection;
    VariantInit(&connection);
    EXPECT_EQ(m_recordset->Open(source, connection, adOpenDynamic, adLockOptimistic, adCmdUnknown),
              ADO_E_INVALIDCONNECTION);

    // A connection of this component that is not open.
    Connection* closed = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Connection, nullptr, CLSCTX_INPROC_SERVER, IID_Connection,
                               reinterpret_cast<void**>(&closed)),
              S_OK);
    connection.vt = VT_DISPATCH;
    // The pointer is lent without AddRef, and this VARIANT is never cleared: VariantClear on a
    // VT_DISPATCH would release a reference it does not own. The source does own its string and is
    // cleared at the end.
    connection.pdispVal = closed;
    EXPECT_EQ(m_recordset->Open(source, connection, adOpenDynamic, adLockOptimistic, adCmdUnknown),
              ADO_E_INVALIDCONNECTION);
    closed->Release();

    // An object of another class, as a fake registered under the connection's id would be.
    struct Foreign final : com::Object<IDispatch> {
        HRESULT QueryInterface(REFIID iid, void** object) override {
            return AnswerQuery(iid, object, {IID_IDispatch});
        }
    };
    // This object is a valid IDispatch but lists no Connection interface, so the recordset must
    // recognise it as foreign instead of using it as its own connection.
    Foreign* foreign = new Foreign();
    connection.pdispVal = foreign;
    EXPECT_EQ(m_recordset->Open(source, connection, adOpenDynamic, adLockOptimistic, adCmdUnknown),
              ADO_E_INVALIDCONNECTION);
    foreign->Release();

    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    // The connection is now the open one, which leaves the VT_I4 source as the only reason to
    // refuse.
    connection.pdispVal = m_connection;
    EXPECT_EQ(m_recordset->Open(number, connection, adOpenDynamic, adLockOptimistic, adCmdUnknown),
              ADO_E_INVALIDARGUMENT);
    EXPECT_EQ(State(), adStateClosed);
    VariantClear(&source);
}

// Every failure answers its own code, records SQLite's message and writes one entry; a
// table that already exists (asked on every positioning) writes none.
TEST_F(RecordsetTest, EachRejectedStatementAnswersItsCodeAndMessage) {
    struct Case {
        const wchar_t* statement;
        HRESULT code;
        const char* message;
        std::size_t entries = 1;
    };
    // Only the duplicate table sets its entries to 0; the others keep the default of 1. The text
    // with two statements is refused whole: its DROP never runs, as the successful SELECT after
    // the loop shows.
    const std::vector<Case> cases = {
        {L"SELECT * FROM Missing", DB_E_NOTABLE, "no such table: Missing"},
        {L"DELETE Missing WHERE a = 1", DB_E_NOTABLE, "no such table: Missing"},
        {L"SELEKT * FROM Video", DB_E_ERRORSINCOMMAND, "syntax error"},
        {L"INSERT INTO Video VALUES ('unclosed)", DB_E_ERRORSINCOMMAND, "unrecognized token"},
        {kCreate, DB_E_DUPLICATETABLEID, "table Video already exists", 0},
        {L"SELECT * FROM Video; DROP TABLE Video", DB_E_ERRORSINCOMMAND, "one statement"},
        {L"  -- nothing\n", DB_E_ERRORSINCOMMAND, "empty"},
    };
    for (const Case& c : cases) {
        const std::string statement = text::ToUtf8(c.statement);
        // A new capture for each case, made before Run, counts just the entries of that statement.
        diag::Capture log;
        EXPECT_EQ(Run(c.statement), c.code) << statement;
        EXPECT_EQ(com::LastErrorCode(), c.code) << statement;
        EXPECT_NE(com::LastErrorText().find(c.message), std::string::npos)
            << statement << " recorded: " << com::LastErrorText();
        // This has to be fatal, because the next check reads the first entry and must not index an
        // empty list.
        ASSERT_EQ(log.Entries().size(), c.entries) << statement;
        if (c.entries > 0) {
            EXPECT_NE(log.Entries()[0].find(c.message), std::string::npos) << log.Entries()[0];
        }
        EXPECT_EQ(State(), adStateClosed) << statement;
    }
    // The next call that succeeds starts with no error recorded.
    EXPECT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(com::LastErrorCode(), S_OK);
    EXPECT_TRUE(com::LastErrorText().empty());
}

TEST_F(RecordsetTest, AReadOnlyDatabaseRefusesWritesButReads) {
    Fill(1);
    // The connection is closed first because SQLite can leave WAL mode only when no other
    // connection has the database open, and the header is then edited with no one using the file.
    ASSERT_EQ(m_connection->Close(), S_OK);
    // A write version above 2 in the header makes SQLite treat the file as read-only,
    // which holds also for root, whom file modes do not stop.
    Cli("PRAGMA journal_mode=DELETE;");
    {
        // "r+b" changes the file in place, where "wb" would empty it.
        FILE* file = std::fopen(File().c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // Byte 18 is the write version and byte 19 the read version. Only the first becomes 3, so
        // SQLite still accepts the file for reading. fclose writes the byte out before the
        // database is opened again.
        std::fseek(file, 18, SEEK_SET);
        std::fputc(3, file);
        std::fclose(file);
    }
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    EXPECT_EQ(Where(), "1");
    ASSERT_EQ(m_recordset->Close(), S_OK);
    EXPECT_EQ(Run(L"INSERT INTO Video VALUES ('x', '', 0, 0, 0)"), DB_E_READONLY);
    EXPECT_NE(com::LastErrorText().find("readonly"), std::string::npos) << com::LastErrorText();
}

TEST_F(RecordsetTest, ADatabaseLockedByAnotherConnectionFailsAfterWaiting) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
    // The exclusive transaction stays open on this same thread, so the lock cannot go away while
    // Run waits and the INSERT is bound to fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO Video VALUES ('o', '', 0, 0, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(Run(L"INSERT INTO Video VALUES ('x', '', 0, 0, 0)"), ADO_E_RESOURCELOCKED);
    EXPECT_NE(com::LastErrorText().find("locked"), std::string::npos) << com::LastErrorText();
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The same statement now succeeds, which shows that the failed attempt left the connection and
    // the recordset usable.
    EXPECT_EQ(Run(L"INSERT INTO Video VALUES ('x', '', 0, 0, 0)"), S_OK);
}

TEST_F(RecordsetTest, ARecordsetOnARowLetsAnotherProgramWrite) {
    Fill(3);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
    // This connection has no busy timeout, so a lock still held by the recordset would make the
    // INSERT fail at once rather than wait.
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO Video VALUES ('o', '', 9, 0, 0)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
    EXPECT_EQ(Where(), "2");
}

}  // namespace

namespace {
// Recordset.Delete takes the current row of a table's rows, and only that; rows that are
// not one table's, or no current row, delete nothing and say why.
TEST_F(RecordsetTest, DeleteTakesTheCurrentRowAlone) {
    Fill(3);
    // The order is now t1, t2, t3, t2, and the two t2 rows are equal in every column. A delete
    // that matched on values would take both.
    Cli("INSERT INTO Video SELECT * FROM Video WHERE nHour = 2;");  // t2 twice
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_EQ(m_recordset->Delete(adAffectCurrent), S_OK);
    ASSERT_EQ(m_recordset->Close(), S_OK);

    ASSERT_EQ(Run(L"SELECT sTitle FROM Video"), S_OK);
    EXPECT_EQ(m_recordset->Delete(adAffectCurrent), E_NOTIMPL) << "not the rows of a table";
    ASSERT_EQ(m_recordset->Close(), S_OK);

    EXPECT_EQ(m_recordset->Delete(adAffectCurrent), ADO_E_OBJECTCLOSED);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    // Three rows are left after the delete, so three steps from the first reach EOF.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    EXPECT_EQ(Where(), "EOF");
    EXPECT_EQ(m_recordset->Delete(adAffectCurrent), ADO_E_NOCURRENTRECORD);
    ASSERT_EQ(m_recordset->Close(), S_OK);

    // Left: t1, t3 and one of the two t2.
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    std::vector<std::string> hours;
    for (; !Eof(); m_recordset->MoveNext())
        hours.push_back(Where());
    // The remaining "2" comes last, so it was the first t2, the current row, that was deleted and
    // not its copy at the end.
    EXPECT_EQ(hours, (std::vector<std::string>{"1", "3", "2"}));
}

// A delete lets go of the rows being read, so that it can wait for another writer; the
// rows after it still come once each, in order, and those before it are still there.
TEST_F(RecordsetTest, RowsReadOnAfterADelete) {
    Fill(5);
    ASSERT_EQ(Run(L"SELECT * FROM Video"), S_OK);
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    ASSERT_EQ(m_recordset->Delete(adAffectCurrent), S_OK);
    std::vector<std::string> hours;
    // After the delete the recordset still stands on the place of row 2, so this step goes to 3
    // and does not skip it.
    ASSERT_EQ(m_recordset->MoveNext(), S_OK);
    for (; !Eof(); m_recordset->MoveNext())
        hours.push_back(Where());
    EXPECT_EQ(hours, (std::vector<std::string>{"3", "4", "5"}));
    // Back over the deleted row, which reads as gone, to the first.
    std::vector<std::string> back;
    // Only four rows are left, but the deleted one keeps its place in the walk, so five steps from
    // EOF are needed to reach row 1.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(m_recordset->MovePrevious(), S_OK);
        back.push_back(Where());
    }
    EXPECT_EQ(back, (std::vector<std::string>{"5", "4", "3", "unreadable", "1"}));
    ASSERT_EQ(m_recordset->Close(), S_OK);
}
}  // namespace
