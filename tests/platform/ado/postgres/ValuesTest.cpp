// The reading of float and numeric text: its short cut must give the very double a full
// decimal conversion gives, and leave everything else to that conversion.

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/ado/postgres/Values.h"

namespace {

// What a full conversion makes of `text`; false when it is not one number.
bool Full(std::string_view text, double& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

void ExpectSameAsFull(std::string_view text) {
    double full = 0;
    double read = 0;
    const bool fullOk = Full(text, full);
    ASSERT_EQ(ado::postgres::ReadReal(text, read), fullOk) << text;
    if (fullOk) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(full)) << text;
    }
}

TEST(PostgresValues, RealTextReadsAsAFullConversionReadsIt) {
    const char* texts[] = {
        // what the server writes for float8 and numeric
        "0", "-0", "7.5", "-0.25", "0.1", "0.3", "10.1", "123.456", "1e-05", "1e+20",
        "1.7976931348623157e+308", "5e-324", "NaN", "Infinity", "-Infinity", "0.30000000000000004",
        "9007199254740993", "123456789012345", "1234567890123456", "0.000000000000001",
        "99999999999999.9", "3.141592653589793", "1000000000000000000000000000000.5",
        // not numbers, or not all of the text
        "", "-", ".", "1.2.3", "12abc", " 1", "+1", "1e400"};
    for (const char* text : texts)
        ExpectSameAsFull(text);
}

TEST(PostgresValues, EveryShortDecimalMatchesTheFullConversion) {
    // A deterministic sweep over digit counts and places, where a wrong rounding would show.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int digits = 1 + static_cast<int>((state >> 33) % 15);
        std::uint64_t limit = 1;
        for (int d = 0; d < digits; ++d)
            limit *= 10;
        std::string text = std::to_string((state >> 7) % limit);
        const auto places = static_cast<std::size_t>((state >> 3) % (text.size() + 1));
        if (places > 0)
            text.insert(text.size() - places, ".");
        if ((state & 1) != 0)
            text.insert(0, "-");
        ExpectSameAsFull(text);
    }
}

}  // namespace
