/*
 * Splits SQL text in one pass from left to right: Tokenize asks Scan for the token at the current
 * offset, stores it and moves on by its length. Scan picks the kind from the first one or two
 * characters and leaves quoted runs to ScanQuoted. Tokens hold offsets, not text, so IsWord must
 * be given the same text that was tokenized.
 */
#include "platform/ado/kit/SqlTokens.h"

#include "platform/text/AsciiCase.h"

namespace ado::sql {
namespace {
bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v';
}
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}
bool IsWordStart(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L'@' ||
           c == L'#' || c > 0x7F;
}
// A `$` counts only inside a word; a leading one becomes a Symbol, which is how the PostgreSQL
// dialect notices dollar quoting.
bool IsWordPart(wchar_t c) {
    return IsWordStart(c) || IsDigit(c) || c == L'$';
}

// Scans a quoted run that starts at `at` with `open` and ends with `close`, where a doubled
// `close` stands for itself. Answers the end offset; `closed` false when the text ran out.
std::size_t ScanQuoted(std::wstring_view text, std::size_t at, wchar_t close, bool& closed) {
    std::size_t i = at + 1;
    while (i < text.size()) {
        if (text[i] == close) {
            // In 'it''s' the pair at offsets 3 and 4 is skipped together, and the quote at 6 ends
            // the run with 7 as the answer.
            if (i + 1 < text.size() && text[i + 1] == close) {
                i += 2;
                continue;
            }
            closed = true;
            return i + 1;
        }
        ++i;
    }
    closed = false;
    return text.size();
}

Token Scan(std::wstring_view text, std::size_t at) {
    const wchar_t c = text[at];
    // Looking past the end gives NUL, so the tests below need no bounds checks.
    const auto next = [&](std::size_t k) { return at + k < text.size() ? text[at + k] : L'\0'; };
    Token token{TokenKind::Symbol, at, 1};
    std::size_t end = at + 1;
    if (IsSpace(c)) {
        token.kind = TokenKind::Space;
        while (end < text.size() && IsSpace(text[end]))
            ++end;
    } else if (c == L'-' && next(1) == L'-') {
        token.kind = TokenKind::Comment;
        // The line break stays outside the comment and starts the next Space token.
        end = text.find(L'\n', at);
        end = end == std::wstring_view::npos ? text.size() : end;
    } else if (c == L'/' && next(1) == L'*') {
        token.kind = TokenKind::Comment;
        const std::size_t close = text.find(L"*/", at + 2);
        token.closed = close != std::wstring_view::npos;
        end = token.closed ? close + 2 : text.size();
    } else if (c == L'\'') {
        token.kind = TokenKind::String;
        end = ScanQuoted(text, at, L'\'', token.closed);
    } else if ((c == L'N' || c == L'n') && next(1) == L'\'') {
        token.kind = TokenKind::String;
        // ScanQuoted steps over one opening character, so it gets the quote's offset, not the
        // prefix's.
        end = ScanQuoted(text, at + 1, L'\'', token.closed);
    } else if (c == L'"' || c == L'`') {
        token.kind = TokenKind::QuotedName;
        end = ScanQuoted(text, at, c, token.closed);
    } else if (c == L'[') {
        token.kind = TokenKind::QuotedName;
        end = ScanQuoted(text, at, L']', token.closed);
    } else if (IsDigit(c) || (c == L'.' && IsDigit(next(1)))) {
        token.kind = TokenKind::Number;
        // Deliberately loose: 0x1F is one token, while 1e-5 becomes `1e`, `-` and `5`.
        while (end < text.size() && (IsWordPart(text[end]) || text[end] == L'.'))
            ++end;
    } else if (IsWordStart(c)) {
        token.kind = TokenKind::Word;
        while (end < text.size() && IsWordPart(text[end]))
            ++end;
    }
    token.length = end - at;
    return token;
}
}  // namespace

std::vector<Token> Tokenize(std::wstring_view text) {
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < text.size();) {
        tokens.push_back(Scan(text, at));
        // A token is at least one character long, so the loop always advances.
        at += tokens.back().length;
    }
    return tokens;
}

bool IsWord(const Token& token, std::wstring_view text, std::wstring_view word) {
    return token.kind == TokenKind::Word && text::EqualsNoCase(token.In(text), word);
}

std::size_t NextMeaningful(const std::vector<Token>& tokens, std::size_t from) {
    while (from < tokens.size() && IsBlank(tokens[from]))
        ++from;
    return from;
}

}  // namespace ado::sql
