// The OLE DB `key=value;` syntax, as one table of inputs and what they parse to.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "platform/ado/ConnectionString.h"
#include "platform/text/Utf8.h"

namespace {
using Values = std::map<std::wstring, std::wstring>;

// One input and its outcome. For a failing code `values` stays empty and is not compared.
struct Case {
    std::wstring text;
    HRESULT code;
    Values values;  // keys in lower case
};

TEST(ConnectionStringTest, ParsesTheOleDbSyntax) {
    // The quoting rows carry the subtle rules. A doubled quote inside a quoted value is one quote,
    // so 'it''s' gives it's; by the same rule the input a='x'' is malformed, because its last two
    // quotes make one quote character and the value never closes. Blanks are trimmed around
    // unquoted values and kept inside quotes. The input with a NUL needs its explicit length of 5,
    // since a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {L"", S_OK, {}},
        {L"   ", S_OK, {}},
        {L"a=1", S_OK, {{L"a", L"1"}}},
        {L"a=1;", S_OK, {{L"a", L"1"}}},
        {L"a=1;;b=2;", S_OK, {{L"a", L"1"}, {L"b", L"2"}}},
        {L"  Initial Catalog  =  test  ; USER ID=me",
         S_OK,
         {{L"initial catalog", L"test"}, {L"user id", L"me"}}},
        {L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=(local); Data "
         L"Source=(local); Initial Catalog=test; User ID=; Password=",
         S_OK,
         {{L"provider", L"ViaDB"},
          {L"viadb remote provider", L"SQLOLEDB"},
          {L"viadb remote server", L"(local)"},
          {L"data source", L"(local)"},
          {L"initial catalog", L"test"},
          {L"user id", L""},
          {L"password", L""}}},
        {L"a=", S_OK, {{L"a", L""}}},
        {L"a= ;b=x", S_OK, {{L"a", L""}, {L"b", L"x"}}},
        {L"a='x;y'", S_OK, {{L"a", L"x;y"}}},
        {L"a=\"x;y\";b=2", S_OK, {{L"a", L"x;y"}, {L"b", L"2"}}},
        {L"a='it''s'", S_OK, {{L"a", L"it's"}}},
        {L"a=\"say \"\"hi\"\"\"", S_OK, {{L"a", L"say \"hi\""}}},
        {L"a=\"it's\"", S_OK, {{L"a", L"it's"}}},
        {L"a='  padded  ' ; b=1", S_OK, {{L"a", L"  padded  "}, {L"b", L"1"}}},
        {L"a=''", S_OK, {{L"a", L""}}},
        {L"a=x'y", S_OK, {{L"a", L"x'y"}}},  // a quote inside an unquoted value is text
        {L"a=x=y", S_OK, {{L"a", L"x=y"}}},
        {L"a=1;A=2", S_OK, {{L"a", L"2"}}},  // the last one holds
        {L"Password=Été😀", S_OK, {{L"password", L"Été😀"}}},
        {std::wstring(L"a=x\0y", 5), S_OK, {{L"a", std::wstring(L"x\0y", 3)}}},
        // Malformed.
        {L"a", DB_E_BADINITSTRING, {}},
        {L"a=1;b", DB_E_BADINITSTRING, {}},
        {L"=1", DB_E_BADINITSTRING, {}},
        {L"  =1", DB_E_BADINITSTRING, {}},
        {L"a='unclosed", DB_E_BADINITSTRING, {}},
        {L"a=\"unclosed;b=2", DB_E_BADINITSTRING, {}},
        {L"a='x' y", DB_E_BADINITSTRING, {}},
        {L"a='x''", DB_E_BADINITSTRING, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input: [" << text::ToUtf8(c.text) << "]");
        ado::ConnectionString parsed;
        // Left over on purpose: a successful parse has to replace the map, not add to it.
        parsed.values[L"stale"] = L"from before";
        // A value that no correct call leaves behind, so success has to set it to 0, and 99 is
        // beyond the end of each malformed input.
        std::size_t errorAt = 99;
        EXPECT_EQ(ado::ParseConnectionString(c.text, parsed, errorAt), c.code);
        if (c.code == S_OK) {
            EXPECT_EQ(parsed.values, c.values);
            EXPECT_EQ(errorAt, 0u);
        } else {
            // The exact offset is left open; it may be at most the length, which means the end of
            // the text.
            EXPECT_LE(errorAt, c.text.size());
        }
    }
}

// The parser stores its keys in lower case, so both lookups have to fold the key they are given.
// Get answers an absent key with an empty string, just as it would a key with an empty value; Has
// is what tells the two apart.
TEST(ConnectionStringTest, LooksUpKeysInAnyCase) {
    ado::ConnectionString parsed;
    std::size_t errorAt = 0;
    ASSERT_EQ(ado::ParseConnectionString(L"ViaDB Remote Server=host", parsed, errorAt), S_OK);
    EXPECT_EQ(parsed.Get(L"VIADB REMOTE SERVER"), L"host");
    EXPECT_TRUE(parsed.Has(L"viadb remote server"));
    EXPECT_EQ(parsed.Get(L"Password"), L"");
    EXPECT_FALSE(parsed.Has(L"Password"));
}

}  // namespace
