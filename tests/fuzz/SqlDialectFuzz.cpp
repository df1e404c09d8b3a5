// The SQL tokenizer and the engines' dialect adaptation on any text. The tokens put
// together give the text; an adapted statement has the tokens of the original, with only
// the adapted words changed or added, and every literal, quoted name and comment
// byte-equal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/kit/SqlTokens.h"
#include "platform/ado/postgres/Dialect.h"
#include "platform/ado/sqlite/Dialect.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
using ado::sql::Token;
using ado::sql::TokenKind;
using fuzz::Escaped;
using fuzz::Require;

// Any text, valid SQL or not, is split into tokens that must tile it, then adapted for each
// engine. CheckAdapted tokenizes the text before and after and walks both lists in step, accepting
// only listed renames and an added FROM. It relies on the tokenizer, which is why CheckTokens runs
// first on the input. Each adaptation is then applied to its own result, which must stay as it is.
const char* KindName(TokenKind kind) {
    switch (kind) {
        case TokenKind::Space:
            return "space";
        case TokenKind::Comment:
            return "comment";
        case TokenKind::String:
            return "string";
        case TokenKind::QuotedName:
            return "quoted name";
        case TokenKind::Word:
            return "word";
        case TokenKind::Number:
            return "number";
        case TokenKind::Symbol:
            return "symbol";
    }
    return "?";
}

// `text` must be the one the tokens were made from, since a token finds its characters there by
// position.
std::string Describe(const std::vector<Token>& tokens, std::wstring_view text) {
    std::string out;
    for (const Token& token : tokens) {
        out += std::string("  ") + KindName(token.kind) + (token.closed ? "" : " (open)") + ": " +
               Escaped(token.In(text)) + "\n";
    }
    return out;
}

void CheckTokens(std::wstring_view text, const std::vector<Token>& tokens) {
    std::size_t at = 0;
    for (const Token& token : tokens) {
        const auto detail = [&] {
            return "input: " + Escaped(text) + "\ntokens:\n" + Describe(tokens, text);
        };
        // `at` is where the previous token ended: lengths 3, 1 and 2 need offsets 0, 3 and 4. The
        // length test also has to precede front() and back() below, which need a character.
        Require(token.offset == at && token.length > 0 && at + token.length <= text.size(),
                "tokens cover the text, in order, without gaps", detail);
        const std::wstring_view own = token.In(text);
        if (token.kind == TokenKind::String) {
            Require(own.front() == L'\'' || own.starts_with(L"N'") || own.starts_with(L"n'"),
                    "a string starts with a quote or N and a quote", detail);
            // The size test keeps a lone quote from counting as both start and end. An open string
            // only has to start correctly.
            Require(!token.closed || (own.size() >= 2 && own.back() == L'\''),
                    "a closed string ends with its quote", detail);
        }
        at += token.length;
    }
    // This catches text left over after the last token; empty text with no tokens passes.
    Require(at == text.size(), "tokens cover the whole text",
            [&] { return "input: " + Escaped(text); });
}

// Offsets are left out because an added or renamed word shifts everything after it. The characters
// must match exactly, case included.
bool Same(const Token& a, std::wstring_view aText, const Token& b, std::wstring_view bText) {
    return a.kind == b.kind && a.In(aText) == b.In(bText);
}

// Looks backwards from `before`, which is itself excluded, past blank tokens. With nothing but
// blanks in front the answer is false.
bool IsMeaningfulWord(const std::vector<Token>& tokens, std::wstring_view text, std::size_t before,
                      std::wstring_view word) {
    while (before > 0 && ado::sql::IsBlank(tokens[before - 1]))
        --before;
    return before > 0 && ado::sql::IsWord(tokens[before - 1], text, word);
}

// `to` is compared exactly, so nvarchar may become varchar but not VARCHAR.
struct Rename {
    std::wstring_view from;  // any case
    std::wstring_view to;
};

// Walks both token lists side by side. Allowed: a Word `from` (any case) that became
// `to`, and a FROM added right after a DELETE (only blanks between) and before a name.
// Blanks may differ in between, but no comment may.
void CheckAdapted(std::string_view engine, std::wstring_view in, std::wstring_view out,
                  const std::vector<Rename>& renames) {
    const std::vector<Token> a = ado::sql::Tokenize(in);
    const std::vector<Token> b = ado::sql::Tokenize(out);
    const auto detail = [&] {
        return std::string(engine) + "\ninput: " + Escaped(in) + "\noutput: " + Escaped(out) +
               "\ninput tokens:\n" + Describe(a, in) + "output tokens:\n" + Describe(b, out);
    };
    std::size_t i = 0, j = 0;
    for (;;) {
        // Only Space is skipped, so a comment has to find its equal in the other list.
        while (i < a.size() && a[i].kind == TokenKind::Space)
            ++i;
        while (j < b.size() && b[j].kind == TokenKind::Space)
            ++j;
        // The walk ends with the shorter list; the check after the loop then fails if the other
        // still has tokens.
        if (i == a.size() || j == b.size())
            break;
        // Equality is tried first, so a word with a rename may also stay as it was.
        if (Same(a[i], in, b[j], out)) {
            ++i, ++j;
            continue;
        }
        bool renamed = false;
        for (const Rename& rename : renames) {
            if (ado::sql::IsWord(a[i], in, rename.from) && b[j].kind == TokenKind::Word &&
                b[j].In(out) == rename.to) {
                renamed = true;
            }
        }
        if (renamed) {
            ++i, ++j;
            continue;
        }
        // For "DELETE t" turned into "DELETE FROM t", t meets FROM. DELETE stands before it and a
        // name after it, so only `j` moves on and t then meets t. A FROM with nothing after it is
        // refused.
        const std::size_t next = ado::sql::NextMeaningful(b, j + 1);
        const bool addedFrom =
            b[j].kind == TokenKind::Word && b[j].In(out) == L"FROM" &&
            IsMeaningfulWord(b, out, j, L"DELETE") && next < b.size() &&
            (b[next].kind == TokenKind::Word || b[next].kind == TokenKind::QuotedName);
        Require(addedFrom, "only the adapted words differ", detail);
        ++j;
    }
    Require(i == a.size() && j == b.size(), "only the adapted words differ", detail);
}

void CheckStatement(std::wstring_view text) {
    const std::wstring lite = ado::sqlite::AdaptStatement(text);
    // The empty list allows no renames for sqlite, leaving the added FROM as the one permitted
    // change.
    CheckAdapted("sqlite", text, lite, {});
    // A second pass must see the FROM already there and not add another.
    Require(ado::sqlite::AdaptStatement(lite) == lite, "sqlite: adapting twice changes nothing",
            [&] { return "input: " + Escaped(text) + "\nonce: " + Escaped(lite); });

    const std::wstring pg = ado::postgres::AdaptStatement(text);
    CheckAdapted("postgres", text, pg, {{L"nvarchar", L"varchar"}, {L"ntext", L"text"}});
    Require(ado::postgres::AdaptStatement(pg) == pg, "postgres: adapting twice changes nothing",
            [&] { return "input: " + Escaped(text) + "\nonce: " + Escaped(pg); });

    // Most text gives no table name. When there is one, it must tokenize to a single word or
    // closed quoted name, with no blanks or further tokens around it.
    if (const auto table = ado::sqlite::SelectAllTable(text)) {
        const std::vector<Token> tokens = ado::sql::Tokenize(*table);
        Require(
            tokens.size() == 1 && (tokens[0].kind == TokenKind::Word ||
                                   (tokens[0].kind == TokenKind::QuotedName && tokens[0].closed)),
            "SelectAllTable answers one name",
            [&] { return "input: " + Escaped(text) + "\nname: " + Escaped(*table); });
    }
    // The answer is dropped; the call is here to run the function on arbitrary text, where a crash
    // would show.
    ado::postgres::IsQuery(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // This string owns the characters that the views and tokens refer to, so it has to outlive
    // both checks.
    const std::wstring text = fuzz::WideText(data, size);
    CheckTokens(text, ado::sql::Tokenize(text));
    CheckStatement(text);
    return 0;
}
