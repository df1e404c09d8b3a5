#pragma once
// What the program's T-SQL means to PostgreSQL, decided on tokens only, so nothing inside
// a string literal, a quoted name or a comment is ever changed.

#include <string>
#include <string_view>

namespace ado::postgres {

// nvarchar -> varchar, ntext -> text, and `DELETE <table>` -> `DELETE FROM <table>`.
// A statement that uses PostgreSQL's own quoting ($$ strings, E'...' and the like) or
// that the tokenizer cannot read to its end is not T-SQL and comes back unchanged.
std::wstring AdaptStatement(std::wstring_view statement);

// True when the statement's first word makes it a query that can stand in a cursor
// (SELECT, WITH, VALUES, TABLE, or a parenthesised query).
bool IsQuery(std::wstring_view statement);

// True for an INSERT, UPDATE or DELETE that returns no rows (no RETURNING).
bool IsChange(std::wstring_view statement);

}  // namespace ado::postgres
