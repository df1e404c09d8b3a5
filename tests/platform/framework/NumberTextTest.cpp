// Number conversions of the data exchange: C locale whatever the user's, strict syntax.

#include <clocale>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/NumberText.h"
#include "platform/text/Utf8.h"
#include "tests/support/PrivateLocale.h"
#include "tests/support/Variable.h"

namespace {

// An empty `value` means the text must be refused. Comparing optionals keeps a refused input apart
// from one that parses to 0.
struct IntCase {
    const wchar_t* text;
    std::optional<int> value;
};

// The table pairs each end of the int range with its neighbour: 2147483647 parses and 2147483648
// is refused rather than wrapped or clamped. Blanks and tabs around a number are accepted, but not
// inside it.
TEST(NumberText, ParsesIntegersStrictly) {
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so its
    // negation would have a wider type.
    const IntCase cases[] = {
        {L"0", 0},
        {L"12", 12},
        {L"-1", -1},
        {L"+7", 7},
        {L"  42  ", 42},
        {L"\t5\t", 5},
        {L"2147483647", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"2147483648", std::nullopt},
        {L"-2147483649", std::nullopt},
        {L"99999999999999999999", std::nullopt},
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        {L"abc", std::nullopt},
        {L"12abc", std::nullopt},
        {L"1 2", std::nullopt},
        {L"1.5", std::nullopt},
        {L"0x10", std::nullopt},
        {L"-", std::nullopt},
        {L"+-1", std::nullopt},
        {L"١٢", std::nullopt},  // other scripts' digits are not ours
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(afx::ParseInt(c.text), c.value) << "input \"" << text::ToUtf8(c.text) << '"';
    }
}

struct FloatCase {
    const wchar_t* text;
    std::optional<float> value;
};

// Too large and too small are treated differently: 1e39 is refused, while 1e-60 and 1e-999 are
// accepted and become 0.
TEST(NumberText, ParsesFiniteDecimalFloatsOnly) {
    const FloatCase cases[] = {
        {L"7.5", 7.5f},
        {L"10", 10.0f},
        {L"0", 0.0f},
        {L" 3.25 ", 3.25f},
        {L"-0.5", -0.5f},
        {L"+2", 2.0f},
        {L".5", 0.5f},
        {L"5.", 5.0f},
        {L"1e1", 10.0f},
        {L"2.5E-1", 0.25f},
        {L"1e-60", 0.0f},
        {L"nan", std::nullopt},
        {L"NaN", std::nullopt},
        {L"inf", std::nullopt},
        {L"-infinity", std::nullopt},
        {L"1e39", std::nullopt},   // beyond a float
        {L"1e999", std::nullopt},  // beyond a double too
        {L"-1e400", std::nullopt},
        {L"1e-999", 0.0f},
        {L"abc", std::nullopt},
        {L"12abc", std::nullopt},
        {L"7,5", std::nullopt},  // never the user's decimal comma
        {L"0x1p3", std::nullopt},
        {L"1e", std::nullopt},
        {L"e5", std::nullopt},
        {L".", std::nullopt},
        {L"", std::nullopt},
        {L"1..2", std::nullopt},
    };
    for (const FloatCase& c : cases) {
        // The comparison is exact, which works because every expected value here, such as 0.25 or
        // 7.5, has an exact binary form.
        EXPECT_EQ(afx::ParseFloat(c.text), c.value) << "input \"" << text::ToUtf8(c.text) << '"';
    }
}

// 1234567 needs seven digits, so it is rounded to six and switches to an exponent: 1.23457e+06.
// Negative zero loses its sign.
TEST(NumberText, WritesFloatsWithAtMostSixSignificantDigits) {
    const std::pair<float, const wchar_t*> cases[] = {
        {7.5f, L"7.5"},
        {10.0f, L"10"},
        {0.0f, L"0"},
        {-0.0f, L"0"},
        {0.1f, L"0.1"},
        {9.99f, L"9.99"},
        {1.0f / 3, L"0.333333"},
        {123456.0f, L"123456"},
        {-2.25f, L"-2.25"},
        {1234567.0f, L"1.23457e+06"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(afx::FormatFloat(value), text) << value;
    EXPECT_EQ(afx::FormatInt(-12), L"-12");
}

// The numeric part of de_DE (decimal comma), built from the system's locale sources: the
// test needs no locale installed on the machine.
const testing_support::LocaleSource kDecimalComma = {
    "de_DE.UTF-8", "UTF-8", "", "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n"};

TEST(NumberText, IgnoresTheUserLocale) {
    // A null locale only queries the setting. The result is copied because a later setlocale call
    // may overwrite the returned string.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const testing_support::PrivateLocale locale(kDecimalComma);
    // glibc searches LOCPATH for locales, so it has to be set before the setlocale call below.
    const testing_support::Variable path("LOCPATH", locale.Folder().string());
    // Stops here if the locale did not load: under the C locale the checks below would pass and
    // prove nothing.
    ASSERT_NE(std::setlocale(LC_NUMERIC, kDecimalComma.name.c_str()), nullptr) << locale.Report();
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    EXPECT_EQ(afx::FormatFloat(7.5f), L"7.5");
    EXPECT_EQ(afx::ParseFloat(L"7.5"), 7.5f);
    EXPECT_EQ(afx::ParseFloat(L"7,5"), std::nullopt);
    // Seven digits are enough for thousands grouping, so a separator taken from a locale would
    // show.
    EXPECT_EQ(afx::FormatInt(-1234567), L"-1234567");
    // The numeric locale belongs to the whole process, so it is put back for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
