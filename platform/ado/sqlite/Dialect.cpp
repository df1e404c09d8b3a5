#include "platform/ado/sqlite/Dialect.h"

#include <vector>

#include "platform/ado/SqlTokens.h"

namespace ado::sqlite {
namespace {
using sql::Token;
using sql::TokenKind;

bool IsSymbol(const Token& token, std::wstring_view text, wchar_t symbol) {
    return token.kind == TokenKind::Symbol && text[token.offset] == symbol;
}

// DELETE starts a statement at the very start, after `;`, after the BEGIN of a trigger
// body or after the `)` that ends a WITH clause. Elsewhere (ON DELETE, AFTER DELETE) it
// is not a statement and stays as it is.
bool StartsStatement(const std::vector<Token>& tokens, std::wstring_view text, std::size_t index) {
    std::size_t before = index;
    while (before > 0 && sql::IsBlank(tokens[before - 1]))
        --before;
    if (before == 0)
        return true;
    const Token& previous = tokens[before - 1];
    return IsSymbol(previous, text, L';') || IsSymbol(previous, text, L')') ||
           sql::IsWord(previous, text, L"BEGIN");
}

bool NeedsFrom(const std::vector<Token>& tokens, std::wstring_view text, std::size_t next) {
    if (next == tokens.size())
        return false;
    const Token& target = tokens[next];
    if (target.kind == TokenKind::QuotedName)
        return true;
    return target.kind == TokenKind::Word && !sql::IsWord(target, text, L"FROM") &&
           !sql::IsWord(target, text, L"TOP");
}
}  // namespace

std::wstring AdaptStatement(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    std::wstring adapted;
    adapted.reserve(statement.size() + 8);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        adapted += token.In(statement);
        if (!sql::IsWord(token, statement, L"DELETE") || !StartsStatement(tokens, statement, i)) {
            continue;
        }
        const std::size_t next = sql::NextMeaningful(tokens, i + 1);
        if (!NeedsFrom(tokens, statement, next))
            continue;
        // Keep the original spacing: the FROM goes right before the table name, and a
        // space keeps it apart from a DELETE written against the name (DELETE[Video]).
        if (next == i + 1)
            adapted += L' ';
        for (++i; i < next; ++i)
            adapted += tokens[i].In(statement);
        adapted += L"FROM ";
        adapted += tokens[next].In(statement);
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
    if (!meaningful.empty() && IsSymbol(*meaningful.back(), statement, L';')) {
        meaningful.pop_back();
    }
    if (meaningful.size() != 4)
        return std::nullopt;
    const Token& name = *meaningful[3];
    const bool isName =
        name.kind == TokenKind::Word || (name.kind == TokenKind::QuotedName && name.closed);
    if (!sql::IsWord(*meaningful[0], statement, L"SELECT") ||
        !IsSymbol(*meaningful[1], statement, L'*') ||
        !sql::IsWord(*meaningful[2], statement, L"FROM") || !isName) {
        return std::nullopt;
    }
    return std::wstring(name.In(statement));
}

}  // namespace ado::sqlite
