#pragma once
// What the program's T-SQL means to SQLite. Both functions only look at tokens, so
// nothing inside a string literal or a quoted name is ever changed or mistaken for SQL.

#include <optional>
#include <string>
#include <string_view>

namespace ado::sqlite {

// T-SQL lets DELETE go without FROM (`DELETE Video WHERE ...`); SQLite does not. Type
// names such as nvarchar(255), ntext, int and float are accepted by SQLite as they are.
std::wstring AdaptStatement(std::wstring_view statement);

// For `SELECT * FROM <table>` (an optional `;`, any spacing and comments), the table name
// as written, quotes included; otherwise nothing.
std::optional<std::wstring> SelectAllTable(std::wstring_view statement);

}  // namespace ado::sqlite
