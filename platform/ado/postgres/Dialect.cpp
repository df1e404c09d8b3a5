#include "platform/ado/postgres/Dialect.h"

#include <vector>

#include "platform/ado/kit/DeleteFrom.h"
#include "platform/ado/kit/SqlTokens.h"

namespace ado::postgres {
namespace {
using sql::Token;
using sql::TokenKind;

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
                if (sql::IsSymbol(token, text, L'$'))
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
                              sql::IsSymbol(tokens[i - 1], text, L'&'))) {
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

// No trigger bodies and no DELETE TOP here: every word but FROM after DELETE is its table.
constexpr sql::DeleteRules kDeleteRules{};

std::wstring_view Adapted(const Token& token, std::wstring_view text) {
    if (sql::IsWord(token, text, L"nvarchar"))
        return L"varchar";
    if (sql::IsWord(token, text, L"ntext"))
        return L"text";
    return token.In(text);
}
}  // namespace

std::wstring AdaptStatement(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    if (OutsideTsql(tokens, statement))
        return std::wstring(statement);
    std::wstring adapted;
    adapted.reserve(statement.size() + 8);
    // The name after an added FROM goes through the loop, adapted like every other word.
    for (std::size_t i = 0; i < tokens.size();) {
        adapted += Adapted(tokens[i], statement);
        i = sql::AppendFrom(tokens, statement, i, kDeleteRules, adapted);
    }
    return adapted;
}

bool IsQuery(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    const std::size_t first = sql::NextMeaningful(tokens, 0);
    if (first == tokens.size())
        return false;
    const Token& token = tokens[first];
    if (sql::IsSymbol(token, statement, L'('))
        return true;
    for (std::wstring_view word : {L"SELECT", L"WITH", L"VALUES", L"TABLE"}) {
        if (sql::IsWord(token, statement, word))
            return true;
    }
    return false;
}

bool IsChange(std::wstring_view statement) {
    const std::vector<Token> tokens = sql::Tokenize(statement);
    const std::size_t first = sql::NextMeaningful(tokens, 0);
    if (first == tokens.size())
        return false;
    bool change = false;
    for (std::wstring_view word : {L"INSERT", L"UPDATE", L"DELETE"})
        change = change || sql::IsWord(tokens[first], statement, word);
    if (!change)
        return false;
    for (const Token& token : tokens) {
        if (!token.closed || sql::IsWord(token, statement, L"RETURNING") ||
            sql::IsSymbol(token, statement, L';')) {
            return false;
        }
    }
    return true;
}

}  // namespace ado::postgres
