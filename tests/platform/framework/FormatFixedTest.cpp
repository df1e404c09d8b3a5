// CString::Format's short way for "%.Nf" must write exactly what the C library's wide
// printf writes in the C locale, which is what every other format goes through.

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/CString.h"

namespace {

std::wstring LibraryText(const wchar_t* format, double value) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = uselocale(c);
    wchar_t buffer[512];
    const int written = std::swprintf(buffer, std::size(buffer), format, value);
    uselocale(previous);
    return written < 0 ? L"(failed)" : std::wstring(buffer, static_cast<std::size_t>(written));
}

// Counts mismatches rather than failing each, so a sweep reports a few inputs, not millions.
struct Comparison {
    const wchar_t* format;
    long checked = 0;
    long wrong = 0;
    void Check(double value) {
        ++checked;
        CString text;
        text.Format(format, value);
        const std::wstring expected = LibraryText(format, value);
        if (text.Str() != expected && ++wrong <= 5) {
            ADD_FAILURE() << "format " << testing::PrintToString(std::wstring(format)) << " of "
                          << value << ": " << testing::PrintToString(text.Str()) << " instead of "
                          << testing::PrintToString(expected);
        }
    }
};

float FloatOfBits(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(FormatFixed, EveryRatingWithTwoDecimalsAndItsNeighbours) {
    Comparison compare{L"%.2f"};
    for (int hundredths = 0; hundredths <= 1000; ++hundredths) {
        const float rating = static_cast<float>(hundredths) / 100.0f;
        for (float value : {std::nextafter(rating, -1.0f), rating, std::nextafter(rating, 11.0f)})
            compare.Check(static_cast<double>(value));
        // Halfway between two texts: where a rounding rule would show.
        compare.Check(static_cast<double>(static_cast<float>(hundredths * 2 + 1) / 200.0f));
    }
    EXPECT_EQ(compare.wrong, 0);
}

TEST(FormatFixed, SweepOfFloatsFromZeroToTen) {
    // Every 509th float from 0 up to 10: about two million values spread over every
    // exponent of the range.
    Comparison compare{L"%.2f"};
    const std::uint32_t ten = 0x41200000;
    for (std::uint32_t bits = 0; bits <= ten; bits += 509)
        compare.Check(static_cast<double>(FloatOfBits(bits)));
    compare.Check(10.0);
    EXPECT_EQ(compare.wrong, 0);
    EXPECT_GT(compare.checked, 2000000);
}

TEST(FormatFixed, SweepOfDoublesOfEveryMagnitude) {
    // Both signs, every exponent from the smallest to the largest, for the precisions a
    // program is likely to ask for and the largest of the short way.
    for (const wchar_t* format : {L"%.0f", L"%.2f", L"%.9f"}) {
        Comparison compare{format};
        const std::uint64_t top = 0x7FF0000000000000;
        for (std::uint64_t bits = 0; bits < top; bits += top / 100003) {
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            compare.Check(value);
            compare.Check(-value);
        }
        EXPECT_EQ(compare.wrong, 0) << testing::PrintToString(std::wstring(format));
    }
}

TEST(FormatFixed, OtherPrecisionsAndValues) {
    const double values[] = {0.0,
                             -0.0,
                             -0.004,
                             -7.5,
                             0.125,
                             2.675,
                             1e15 + 0.5,
                             123456789.987654321,
                             -1e300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    for (const wchar_t* format : {L"%.0f", L"%.1f", L"%.2f", L"%.3f", L"%.9f"}) {
        Comparison compare{format};
        for (double value : values)
            compare.Check(value);
        EXPECT_EQ(compare.wrong, 0) << testing::PrintToString(std::wstring(format));
    }
}

TEST(FormatFixed, NearFormatsStillTakeTheGeneralWay) {
    for (const wchar_t* format : {L"%.2f%%", L"x%.2f", L"%.10f", L"%5.2f", L"%.2e", L"%.2g"}) {
        CString text;
        text.Format(format, 7.125);
        EXPECT_EQ(text.Str(), LibraryText(format, 7.125))
            << testing::PrintToString(std::wstring(format));
    }
}

}  // namespace
