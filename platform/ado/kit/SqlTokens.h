#pragma once
// A small SQL tokenizer shared by the engines' dialect adaptation. It knows just enough
// to tell what must never be touched: string literals ('...' with '' doubled, N'...'),
// quoted names ("...", [...], `...`) and comments. Every character of the input
// belongs to exactly one token, so the tokens put back together give the input.

#include <cstddef>
#include <string_view>
#include <vector>

namespace ado::sql {

enum class TokenKind {
    Space,       // white space
    Comment,     // -- to the end of the line, or /* ... */
    String,      // a string literal, with its N prefix when there is one
    QuotedName,  // "name", [name] or `name`
    Word,        // a keyword or a bare name
    Number,
    Symbol,  // any other single character
};

struct Token {
    TokenKind kind = TokenKind::Space;
    std::size_t offset = 0;
    std::size_t length = 0;
    // False for a string, quoted name or block comment that runs to the end of the text.
    bool closed = true;

    std::wstring_view In(std::wstring_view text) const { return text.substr(offset, length); }
};

std::vector<Token> Tokenize(std::wstring_view text);

// True when the token is a Word equal to `word`, ignoring ASCII case.
bool IsWord(const Token& token, std::wstring_view text, std::wstring_view word);

// True when the token is the Symbol `symbol`.
inline bool IsSymbol(const Token& token, std::wstring_view text, wchar_t symbol) {
    return token.kind == TokenKind::Symbol && text[token.offset] == symbol;
}

// True for tokens that carry no meaning (space, comments).
inline bool IsBlank(const Token& token) {
    return token.kind == TokenKind::Space || token.kind == TokenKind::Comment;
}

// The index of the next token at or after `from` that is not blank; tokens.size() if none.
std::size_t NextMeaningful(const std::vector<Token>& tokens, std::size_t from);

}  // namespace ado::sql
