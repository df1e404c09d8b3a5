// INSERTs that differ only in their literals share one prepared statement with the
// literals bound: what lands must be exactly what the literals say, as sqlite3 itself
// stores the same statement, and failures must come back as they did.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

// Runs INSERTs through the ADO connection and checks the rows that land by reading the database
// file with the sqlite3 command-line tool. One test feeds the same statements to a twin database
// through that tool and compares the two dumps; the other repeats one INSERT while the table
// beneath it is dropped, rebuilt and given a unique index. In both, the connection is closed
// before its file is dumped.
const char kCreate[] =
    "CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, fRating "
    "float)";

// What sqlite3 shows of every value of the table, with its storage class.
std::string Dump(const std::filesystem::path& file) {
    return testing_support::RunChild(
               {"sqlite3", file.string(),
                "SELECT quote(sTitle), typeof(sTitle), quote(sDesc), quote(nHour), "
                "typeof(nHour), quote(nMinute), quote(fRating), typeof(fRating) FROM Video"})
        .output;
}

class InsertReuseTest : public ado_test::AdoFixture {};

TEST_F(InsertReuseTest, BoundLiteralsLandAsSqliteStoresTheLiterals) {
    // The literals sit at the edges of what binding must reproduce: the largest 64-bit integer,
    // one too large for it that SQLite reads as a real, a blob, a hexadecimal integer, doubled
    // quotes, and text outside ASCII.
    const char* statements[] = {
        "INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('It''s', "
        "'''quoted'', ok', 2, 5, 7.5)",
        "INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('Am\xC3\xA9lie "
        "\xF0\x9F\x8E\xAC', '', 0, 0, 10)",
        "INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('', '', -1, "
        "9223372036854775807, 1e-05)",
        "INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('big', '', "
        "99999999999999999999, 0.1, 0.30000000000000004)",
        "INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES (X'41', 'n', 1, 2, "
        "3)",
        "INSERT INTO Video VALUES ('no columns', 'd', 1, 2, 3);",
        "INSERT INTO Video SELECT 'selected', sDesc, 4, 5, 6.5 FROM Video LIMIT 1",
        "INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('line\nbreak', "
        "'tab\there', 0x10, 1, 2) /* comment */",
    };
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(Run(text::FromUtf8(kCreate)), S_OK);
    testing_support::TempDir twin;
    const std::filesystem::path twinFile = twin.Path() / "twin.db";
    // The command-line tool runs a statement only once it sees the semicolon, hence the one added
    // here and below.
    ado_test::RunCli(twinFile, std::string(kCreate) + ";\n");
    // Twice each, so the second of every shape runs on the statement kept from the first.
    for (int round = 0; round < 2; ++round) {
        for (const char* statement : statements) {
            SCOPED_TRACE(statement);
            EXPECT_EQ(Run(text::FromUtf8(statement)), S_OK);
            std::string sql = statement;
            if (sql.back() != ';')
                sql += ';';
            ado_test::RunCli(twinFile, sql + "\n");
        }
    }
    m_connection->Close();
    // Eight statements over two rounds leave sixteen rows on each side; the INSERT from SELECT
    // adds one row each time, as its LIMIT is 1.
    EXPECT_EQ(Dump(File()), Dump(twinFile));
}

TEST_F(InsertReuseTest, AFailureOnAKeptStatementIsReportedAsBefore) {
    const std::wstring insert =
        L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('a', '', 1, 2, 3)";
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(Run(text::FromUtf8(kCreate)), S_OK);
    ASSERT_EQ(Run(insert), S_OK);
    ASSERT_EQ(Run(L"DROP TABLE Video"), S_OK);
    // The same text has just succeeded, so a statement kept from then now meets a missing table.
    EXPECT_EQ(Run(insert), DB_E_NOTABLE);
    // The new table has one column more. The INSERT names its five columns and the sixth has a
    // default, so the unchanged text is valid again.
    ASSERT_EQ(Run(L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute "
                  L"int, fRating float, extra int NOT NULL DEFAULT 0)"),
              S_OK);
    EXPECT_EQ(Run(insert), S_OK);
    // The index can be built because dropping the table took the first row away, leaving one 'a';
    // the next INSERT would make a second.
    ASSERT_EQ(Run(L"CREATE UNIQUE INDEX one ON Video (sTitle)"), S_OK);
    EXPECT_EQ(Run(insert), DB_E_INTEGRITYVIOLATION);
    m_connection->Close();
    // One row remains, from the INSERT between the rebuild and the index. The literal 3 reads back
    // as 3.0 because the float column has REAL affinity.
    EXPECT_EQ(Dump(File()), "'a'|text|''|1|integer|2|3.0|real\n");
}

}  // namespace
