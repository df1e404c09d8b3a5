#pragma once
// T-SQL lets DELETE go without FROM (`DELETE Video WHERE ...`); the engines do not. The
// engines differ only in where a DELETE opens a statement and in which words after it are
// not a table name.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/kit/SqlTokens.h"

namespace ado::sql {

struct DeleteRules {
    // Words after which DELETE opens a statement, besides the start, `;` and the `)` that
    // ends a WITH clause.
    std::span<const std::wstring_view> openers;
    // Words after DELETE that are not a table name, besides FROM.
    std::span<const std::wstring_view> notTables;
};

// When tokens[at] is a DELETE that opens a statement and names its table without FROM,
// appends the blanks after DELETE and then `FROM ` to `out`, and answers the index of the
// table name; otherwise appends nothing and answers at + 1. The original spacing is kept,
// and a space keeps FROM apart from a DELETE written against a quoted name (DELETE[Video]).
std::size_t AppendFrom(const std::vector<Token>& tokens, std::wstring_view text, std::size_t at,
                       const DeleteRules& rules, std::wstring& out);

}  // namespace ado::sql
