/*
 * Works on SQL as tokens rather than raw text. AdaptStatement copies a statement token by token
 * and lets the shared DELETE rules add to the copy, while SelectAllTable recognises one exact
 * statement shape and returns its table name.
 */
#include "platform/ado/sqlite/Dialect.h"

#include <vector>

#include "platform/ado/kit/DeleteFrom.h"
#include "platform/ado/kit/SqlTokens.h"

namespace ado::sqlite {
namespace {
using sql::Token;
using sql::TokenKind;

// A trigger body's DELETE opens a statement; TOP is T-SQL's row limit, not a table.
constexpr std::wstring_view kOpeners[] = {L"BEGIN"};
constexpr std::wstring_view kNotTables[] = {L"TOP"};
constexpr sql::DeleteRules kDeleteRules{kOpeners, kNotTables};
}  // namespace

std::wstring AdaptStatement(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    std::wstring adapted;
    adapted.reserve(statement.size() + 8);
    // The loop has no step of its own: AppendFrom gets the index of the token just copied and
    // returns where to go on.
    for (std::size_t i = 0; i < tokens.size();) {
        adapted += tokens[i].In(statement);
        i = sql::AppendFrom(tokens, statement, i, kDeleteRules, adapted);
    }
    return adapted;
}

std::optional<std::wstring> SelectAllTable(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    std::vector<const Token*> meaningful;
    for (const Token& token : tokens) {
        if (!sql::IsBlank(token))
            meaningful.push_back(&token);
    }
    // One closing semicolon is allowed; a second one stays and makes the count wrong.
    if (!meaningful.empty() && sql::IsSymbol(*meaningful.back(), statement, L';')) {
        meaningful.pop_back();
    }
    // Exactly SELECT, *, FROM and a name: a WHERE, an alias or a schema prefix adds tokens and
    // gives no table.
    if (meaningful.size() != 4)
        return std::nullopt;
    const Token& name = *meaningful[3];
    const bool isName =
        name.kind == TokenKind::Word || (name.kind == TokenKind::QuotedName && name.closed);
    if (!sql::IsWord(*meaningful[0], statement, L"SELECT") ||
        !sql::IsSymbol(*meaningful[1], statement, L'*') ||
        !sql::IsWord(*meaningful[2], statement, L"FROM") || !isName) {
        return std::nullopt;
    }
    // The name is returned as written, with any quotes still around it.
    return std::wstring(name.In(statement));
}

}  // namespace ado::sqlite
