// The shared tokenizer: every character lands in one token, and literals, quoted names
// and comments are single tokens whatever they contain.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/kit/SqlTokens.h"
#include "platform/text/Utf8.h"

namespace {
using ado::sql::TokenKind;

// Checks the tokenizer from two sides. Joined puts a text together again from its tokens, so a
// lost, doubled or reordered character shows as a difference, whatever the kinds are. The table in
// the first test pins the kinds and the exact extent of each token. Tokens are read through In
// with the text they were cut from, so that text stays at hand.
std::wstring Joined(std::wstring_view text) {
    std::wstring joined;
    for (const auto& token : ado::sql::Tokenize(text))
        joined += token.In(text);
    return joined;
}

TEST(SqlTokensTest, SplitsIntoKindsThatKeepLiteralsWhole) {
    struct Case {
        std::wstring text;
        std::vector<std::pair<TokenKind, std::wstring>> tokens;
    };
    // A doubled closing mark stays inside its run, so [a]]b] is one name. An N directly before a
    // quote belongs to the literal, but the N that ends the word IN does not.
    const std::vector<Case> cases = {
        {L"DELETE Video WHERE sTitle = 'It''s; DELETE'",
         {{TokenKind::Word, L"DELETE"},
          {TokenKind::Space, L" "},
          {TokenKind::Word, L"Video"},
          {TokenKind::Space, L" "},
          {TokenKind::Word, L"WHERE"},
          {TokenKind::Space, L" "},
          {TokenKind::Word, L"sTitle"},
          {TokenKind::Space, L" "},
          {TokenKind::Symbol, L"="},
          {TokenKind::Space, L" "},
          {TokenKind::String, L"'It''s; DELETE'"}}},
        {L"N'x'[a]]b]\"c\"\"d\"`e`",
         {{TokenKind::String, L"N'x'"},
          {TokenKind::QuotedName, L"[a]]b]"},
          {TokenKind::QuotedName, L"\"c\"\"d\""},
          {TokenKind::QuotedName, L"`e`"}}},
        {L"a--b 'c'\n/* 'd */7.5",
         {{TokenKind::Word, L"a"},
          {TokenKind::Comment, L"--b 'c'"},
          {TokenKind::Space, L"\n"},
          {TokenKind::Comment, L"/* 'd */"},
          {TokenKind::Number, L"7.5"}}},
        {L"IN'x'", {{TokenKind::Word, L"IN"}, {TokenKind::String, L"'x'"}}},
        {L"Été(", {{TokenKind::Word, L"Été"}, {TokenKind::Symbol, L"("}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.text));
        const auto tokens = ado::sql::Tokenize(c.text);
        // ASSERT, because the loop below indexes both lists by the same i.
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].kind, c.tokens[i].first) << i;
            EXPECT_EQ(tokens[i].In(c.text), c.tokens[i].second) << i;
            EXPECT_TRUE(tokens[i].closed) << i;
        }
    }
}

TEST(SqlTokensTest, UnclosedRunsEndTheTextAndEveryCharacterIsKept) {
    // In 'a'' the doubled quote is an escape, so the literal is still open. The explicit length
    // keeps the embedded nulls, which a plain pointer would cut at the first.
    for (const std::wstring& text :
         std::vector<std::wstring>{L"'open", L"x \"open", L"[open", L"/* open", L"N'", L"'a''",
                                   std::wstring(L"a\0b'\0'", 7)}) {
        SCOPED_TRACE(text::ToUtf8(text));
        EXPECT_EQ(Joined(text), text);
    }
    // Three tokens: x, the space, and the open literal running to the end.
    const auto tokens = ado::sql::Tokenize(L"x 'open");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_FALSE(tokens[2].closed);
}

}  // namespace
