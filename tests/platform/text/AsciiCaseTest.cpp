// Names and keywords ignore ASCII case only, the same under every locale, and the
// character type ends up UTF-8 whatever the environment asks for.

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/AsciiCase.h"
#include "platform/text/Codeset.h"
#include "tests/support/Variable.h"

namespace {

struct NoCaseCase {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
};

TEST(AsciiCaseTest, FoldsAsciiLettersAndNothingElse) {
    const NoCaseCase cases[] = {
        {L"Initial Catalog", L"initial catalog", true},
        {L"SysListView32", L"syslistview32", true},
        {L"", L"", true},
        {L"Été", L"été", false},  // not an ASCII letter: compared as it is
        {L"STRASSE", L"straße", false},
        {L"[", L"{", false},  // 0x5B and 0x7B differ by 0x20 but are not letters
        {L"abc", L"abcd", false},
    };
    for (const NoCaseCase& c : cases) {
        EXPECT_EQ(text::EqualsNoCase(std::wstring_view(c.a), std::wstring_view(c.b)), c.equal)
            << testing::PrintToString(std::wstring(c.a));
    }
    EXPECT_TRUE(text::EqualsNoCase("Server", "SERVER"));
    EXPECT_EQ(text::AsciiLower(std::wstring_view(L"ÀB-Ç")), L"Àb-Ç");
    EXPECT_EQ(text::AsciiLower(U'Q'), U'q');
    EXPECT_TRUE(text::StartsWithNoCase(L"PostgreSQL://host", L"postgresql://"));
    EXPECT_FALSE(text::StartsWithNoCase(L"pg", L"postgresql://"));
}

TEST(AsciiCaseTest, TheCharacterTypeBecomesUtf8FromAPlainCLocale) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    {
        const testing_support::Variable plain("LC_CTYPE", "C");
        std::setlocale(LC_CTYPE, "C");
        ASSERT_FALSE(text::CodesetIsUtf8());
        EXPECT_TRUE(text::UseUsersCharacters());
        EXPECT_TRUE(text::CodesetIsUtf8());
    }
    std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
