// The one adaptation of T-SQL to SQLite, and the recognition of `SELECT * FROM <table>`.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/sqlite/Dialect.h"
#include "platform/text/Utf8.h"

namespace {

// Runs tables of statements through AdaptStatement and SelectAllTable and compares each answer
// with the text expected. The first rewrites a statement and must hand back unchanged whatever
// needs no rewriting; the second gives the table's name, or nullopt when the statement is more or
// less than a plain read of one table. Rows are independent of each other, and a failing one
// prints its input and lets the rest run.
TEST(DialectTest, AddsFromToDeleteAndNothingElse) {
    struct Case {
        std::wstring in;
        std::wstring out;
    };
    const std::vector<Case> cases = {
        {L"DELETE Video WHERE sTitle = 'x'", L"DELETE FROM Video WHERE sTitle = 'x'"},
        {L"delete  video where 1", L"delete  FROM video where 1"},
        {L"DELETE\n\t[Video] WHERE 1", L"DELETE\n\tFROM [Video] WHERE 1"},
        {L"DELETE \"Vi deo\" WHERE 1", L"DELETE FROM \"Vi deo\" WHERE 1"},
        {L"DELETE /* c */ Video", L"DELETE /* c */ FROM Video"},
        {L"DELETE[Video] WHERE 1", L"DELETE FROM [Video] WHERE 1"},
        {L"DELETE\"Video\"", L"DELETE FROM \"Video\""},
        {L"DELETE FROM Video WHERE 1", L"DELETE FROM Video WHERE 1"},
        {L"DELETE from Video", L"DELETE from Video"},
        {L"  DELETE Video WHERE sTitle = 'DELETE Video WHERE x'",
         L"  DELETE FROM Video WHERE sTitle = 'DELETE Video WHERE x'"},
        {L"DELETE Video WHERE sTitle = 'It''s DELETE x WHERE'",
         L"DELETE FROM Video WHERE sTitle = 'It''s DELETE x WHERE'"},
        {L"DELETE Video WHERE sTitle = N'DELETE x'",
         L"DELETE FROM Video WHERE sTitle = N'DELETE x'"},
        {L"SELECT 1; DELETE Video", L"SELECT 1; DELETE FROM Video"},
        // Not a statement of its own, or not followed by a table.
        {L"INSERT INTO Video VALUES ('DELETE Video WHERE', 'x', 1, 2, 7.5)",
         L"INSERT INTO Video VALUES ('DELETE Video WHERE', 'x', 1, 2, 7.5)"},
        {L"SELECT [DELETE Video] FROM t", L"SELECT [DELETE Video] FROM t"},
        {L"SELECT \"DELETE\" FROM t -- DELETE Video", L"SELECT \"DELETE\" FROM t -- DELETE Video"},
        {L"CREATE TABLE a (b int REFERENCES c ON DELETE CASCADE)",
         L"CREATE TABLE a (b int REFERENCES c ON DELETE CASCADE)"},
        {L"CREATE TRIGGER t AFTER DELETE ON Video BEGIN DELETE Log WHERE 1; END",
         L"CREATE TRIGGER t AFTER DELETE ON Video BEGIN DELETE FROM Log WHERE 1; END"},
        {L"DELETE", L"DELETE"},
        {L"DELETE 'x'", L"DELETE 'x'"},
        {L"DELETE Video WHERE sTitle = 'unclosed", L"DELETE FROM Video WHERE sTitle = 'unclosed"},
        // The type names SQLite takes as they are.
        {L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, fRating "
         L"float)",
         L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, fRating "
         L"float)"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ado::sqlite::AdaptStatement(c.in), c.out) << "input: " << text::ToUtf8(c.in);
    }
}

TEST(DialectTest, RecognisesOnlyAPlainSelectOfEveryColumn) {
    struct Case {
        std::wstring in;
        std::optional<std::wstring> table;
    };
    // The name comes back as written, with its brackets or double quotes. Surrounding white space,
    // one closing semicolon and a trailing comment are allowed; a schema prefix, a single-quoted
    // name, an unclosed bracket or a second statement gives nullopt.
    const std::vector<Case> cases = {
        {L"SELECT * FROM Video", L"Video"},
        {L"select * from video;", L"video"},
        {L"  SELECT\n*\tFROM [Vi deo] ; ", L"[Vi deo]"},
        {L"SELECT * FROM \"Video\" -- all", L"\"Video\""},
        {L"SELECT * FROM Video WHERE 1", std::nullopt},
        {L"SELECT *, 1 FROM Video", std::nullopt},
        {L"SELECT sTitle FROM Video", std::nullopt},
        {L"SELECT * FROM main.Video", std::nullopt},
        {L"SELECT * FROM 'Video'", std::nullopt},
        {L"SELECT * FROM [Video", std::nullopt},
        {L"SELECT * FROM Video; SELECT 1", std::nullopt},
    };
    for (const Case& c : cases) {
        // An empty optional equals only another empty one, so an empty name in place of nullopt
        // would fail.
        EXPECT_EQ(ado::sqlite::SelectAllTable(c.in), c.table) << "input: " << text::ToUtf8(c.in);
    }
}

}  // namespace
