#include "platform/ado/postgres/Dialect.h"

#include <vector>

#include "platform/ado/SqlTokens.h"

namespace ado::postgres {
namespace {
using sql::Token;
using sql::TokenKind;

bool IsSymbol(const Token& token, std::wstring_view text, wchar_t symbol) {
    return token.kind == TokenKind::Symbol && text[token.offset] == symbol;
}

// The T-SQL tokenizer and PostgreSQL agree on where literals start and end only for
// plain '...' strings (standard_conforming_strings is on), "..." names and
// non-nested comments. Anything else could hide a literal from the tokenizer.
bool OutsideTsql(const std::vector<Token>& tokens, std::wstring_view text) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (!token.closed)
            return true;
        switch (token.kind) {
            case TokenKind::Symbol:
                if (IsSymbol(token, text, L'$'))
                    return true;  // dollar quoting, parameters
                break;
            case TokenKind::QuotedName:
                if (text[token.offset] != L'"')
                    return true;  // [name] and `name` do not quote in PostgreSQL
                break;
            case TokenKind::Comment:
                if (text.substr(token.offset + 2, token.length - 2).find(L"/*") !=
                    std::wstring_view::npos) {
                    return true;  // PostgreSQL nests block comments
                }
                break;
            case TokenKind::String:
                // E'..', B'..', X'..', U&'..': prefixes that change what the quotes mean.
                if (i > 0 && (tokens[i - 1].kind == TokenKind::Word ||
                              IsSymbol(tokens[i - 1], text, L'&'))) {
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

bool StartsStatement(const std::vector<Token>& tokens, std::wstring_view text, std::size_t index) {
    std::size_t before = index;
    while (before > 0 && sql::IsBlank(tokens[before - 1]))
        --before;
    if (before == 0)
        return true;
    const Token& previous = tokens[before - 1];
    // After `;`, or after the `)` that closes a WITH clause.
    return IsSymbol(previous, text, L';') || IsSymbol(previous, text, L')');
}

bool NeedsFrom(const std::vector<Token>& tokens, std::wstring_view text, std::size_t next) {
    if (next == tokens.size())
        return false;
    const Token& target = tokens[next];
    if (target.kind == TokenKind::QuotedName)
        return true;
    return target.kind == TokenKind::Word && !sql::IsWord(target, text, L"FROM");
}
}  // namespace

std::wstring AdaptStatement(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    if (OutsideTsql(tokens, statement))
        return std::wstring(statement);
    std::wstring adapted;
    adapted.reserve(statement.size() + 8);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (sql::IsWord(token, statement, L"nvarchar")) {
            adapted += L"varchar";
            continue;
        }
        if (sql::IsWord(token, statement, L"ntext")) {
            adapted += L"text";
            continue;
        }
        adapted += token.In(statement);
        if (!sql::IsWord(token, statement, L"DELETE") || !StartsStatement(tokens, statement, i)) {
            continue;
        }
        const std::size_t next = sql::NextMeaningful(tokens, i + 1);
        if (!NeedsFrom(tokens, statement, next))
            continue;
        // A space keeps FROM apart from a DELETE written against the name (DELETE"Video").
        if (next == i + 1)
            adapted += L' ';
        for (++i; i < next; ++i)
            adapted += tokens[i].In(statement);
        adapted += L"FROM ";
        --i;  // the name goes through the loop, adapted as it is everywhere else
    }
    return adapted;
}

bool IsQuery(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    const std::size_t first = sql::NextMeaningful(tokens, 0);
    if (first == tokens.size())
        return false;
    const Token& token = tokens[first];
    if (IsSymbol(token, statement, L'('))
        return true;
    for (std::wstring_view word : {L"SELECT", L"WITH", L"VALUES", L"TABLE"}) {
        if (sql::IsWord(token, statement, word))
            return true;
    }
    return false;
}

}  // namespace ado::postgres
