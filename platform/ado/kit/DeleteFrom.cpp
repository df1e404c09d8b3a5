/*
 * Rewrites a DELETE without FROM while a caller walks the token list: it looks back to see whether
 * DELETE opens a statement, then ahead to see whether a table name follows. The returned index
 * tells the caller where to go on.
 */
#include "platform/ado/kit/DeleteFrom.h"

namespace ado::sql {
namespace {
bool IsAnyWord(const Token& token, std::wstring_view text,
               std::span<const std::wstring_view> words) {
    for (std::wstring_view word : words) {
        if (IsWord(token, text, word))
            return true;
    }
    return false;
}

// Elsewhere (ON DELETE, AFTER DELETE) DELETE is not a statement and stays as it is.
bool StartsStatement(const std::vector<Token>& tokens, std::wstring_view text, std::size_t at,
                     const DeleteRules& rules) {
    std::size_t before = at;
    while (before > 0 && IsBlank(tokens[before - 1]))
        --before;
    if (before == 0)
        return true;
    const Token& previous = tokens[before - 1];
    return IsSymbol(previous, text, L';') || IsSymbol(previous, text, L')') ||
           IsAnyWord(previous, text, rules.openers);
}

bool NeedsFrom(const std::vector<Token>& tokens, std::wstring_view text, std::size_t next,
               const DeleteRules& rules) {
    // A DELETE at the very end has no target, and tokens[next] would be out of range.
    if (next == tokens.size())
        return false;
    const Token& target = tokens[next];
    // A quoted name is a table even if it spells a word from the rules.
    if (target.kind == TokenKind::QuotedName)
        return true;
    return target.kind == TokenKind::Word && !IsWord(target, text, L"FROM") &&
           !IsAnyWord(target, text, rules.notTables);
}
}  // namespace

std::size_t AppendFrom(const std::vector<Token>& tokens, std::wstring_view text, std::size_t at,
                       const DeleteRules& rules, std::wstring& out) {
    if (!IsWord(tokens[at], text, L"DELETE") || !StartsStatement(tokens, text, at, rules))
        return at + 1;
    const std::size_t next = NextMeaningful(tokens, at + 1);
    if (!NeedsFrom(tokens, text, next, rules))
        return at + 1;
    if (next == at + 1)
        out += L' ';
    // Only what follows DELETE is written. For DELETE, one blank and Video at 0, 1 and 2, this
    // adds the blank and "FROM ", then answers 2, leaving Video to the caller.
    for (std::size_t i = at + 1; i < next; ++i)
        out += tokens[i].In(text);
    out += L"FROM ";
    return next;
}

}  // namespace ado::sql
