// The numeric conversions of data exchange against a plain reference: the same texts are
// numbers, with the same values, and what the formatters write reads back.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/framework/NumberText.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
using fuzz::Escaped;
using fuzz::Require;

// Input bytes become wide text that goes through the integer and floating-point parsers, and each
// answer must match a simple reference. Decimal decides whether the text is a number at all; plain
// 64-bit accumulation or strtod then gives its value. The raw bytes are also copied into an int, a
// float and a double, which are formatted and parsed back. The three checks pass nothing to one
// another, and a broken expectation reaches Require with a lambda that describes the input.
bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}
// Only ASCII digits pass, which lets Decimal narrow its result to char without loss.
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Emptiness is tested first because front() and back() need a character; text of blanks alone
// gives an empty string.
std::wstring Trimmed(std::wstring_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return std::wstring(text);
}

// [+-] digits [. digits] [e [+-] digits], with at least one mantissa digit: the number as
// ASCII, or nothing.
std::optional<std::string> Decimal(std::wstring_view text, bool fraction) {
    const std::wstring t = Trimmed(text);
    // The count covers both sides of the point, so "5." and ".5" are numbers while "." and "+" are
    // not.
    std::size_t i = 0, mantissa = 0;
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-'))
        ++i;
    for (; i < t.size() && IsDigit(t[i]); ++i)
        ++mantissa;
    // Without `fraction` a point or an e stays unread, and the end test below then refuses "1.0"
    // and "1e3" as integers.
    if (fraction && i < t.size() && t[i] == L'.') {
        for (++i; i < t.size() && IsDigit(t[i]); ++i)
            ++mantissa;
    }
    if (mantissa == 0)
        return std::nullopt;
    if (fraction && i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
        ++i;
        if (i < t.size() && (t[i] == L'+' || t[i] == L'-'))
            ++i;
        std::size_t exponent = 0;
        for (; i < t.size() && IsDigit(t[i]); ++i)
            ++exponent;
        // "1e+" is refused whole; strtod alone would stop before the e and answer 1.
        if (exponent == 0)
            return std::nullopt;
    }
    if (i != t.size())
        return std::nullopt;
    return std::string(t.begin(), t.end());
}

std::optional<int> ReferenceInt(std::wstring_view text) {
    const std::optional<std::string> ascii = Decimal(text, false);
    if (!ascii)
        return std::nullopt;
    std::size_t i = 0;
    const bool negative = (*ascii)[0] == '-';
    if ((*ascii)[0] == '-' || (*ascii)[0] == '+')
        ++i;
    std::int64_t magnitude = 0;
    for (; i < ascii->size(); ++i) {
        magnitude = magnitude * 10 + ((*ascii)[i] - '0');
        // Stopping above 2^32 keeps the next step below about 4.3e10, so no length of digits
        // overflows the 64 bits. Leading zeros do not count against it.
        if (magnitude > (std::int64_t{1} << 32))
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // The sign goes on before the range test because the range is uneven: "-2147483648" passes and
    // "2147483648" does not.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// Seventeen significant digits tell any two doubles apart; int and float arguments widen to double
// exactly.
std::string Show(std::optional<double> value) {
    if (!value)
        return "(none)";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", *value);
    return buffer;
}

void CheckInt(const std::wstring& text) {
    const std::optional<int> parsed = afx::ParseInt(text);
    const std::optional<int> expected = ReferenceInt(text);
    // Comparing the optionals also compares refusals: both must be empty or hold the same value.
    Require(parsed == expected, "ParseInt agrees with the reference", [&] {
        return "input: " + Escaped(text) + "\nparsed: " + Show(parsed) +
               "\nexpected: " + Show(expected);
    });
}

void CheckDouble(const std::wstring& text) {
    const std::optional<double> parsed = afx::ParseDouble(text);
    const std::optional<std::string> ascii = Decimal(text, true);
    std::optional<double> expected;
    bool tiny = false;
    if (ascii) {
        // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
        // has to go first.
        errno = 0;
        const double value = std::strtod(ascii->c_str(), nullptr);
        tiny = value != 0 && std::fabs(value) < DBL_MIN;
        // ERANGE can also mean underflow, so only infinity counts as no number: "1e400" expects
        // nothing, "1e-400" expects zero.
        if (!(errno == ERANGE && std::isinf(value)))
            expected = value;
    }
    const auto detail = [&] {
        return "input: " + Escaped(text) + "\nparsed: " + Show(parsed) +
               "\nexpected: " + Show(expected);
    };
    // A value below the normal range may come back as zero.
    Require(parsed == expected || (tiny && parsed == 0.0), "ParseDouble agrees with strtod",
            detail);

    const std::optional<float> single = afx::ParseFloat(text);
    if (single) {
        // The relative term covers rounding of normal floats. Near zero the smallest float takes
        // over: 1e-46 may become 0, a difference below 1.4e-45.
        Require(parsed && std::isfinite(*single) &&
                    std::fabs(*single - *parsed) <= std::fabs(*parsed) * 1.2e-7 + FLT_TRUE_MIN,
                "ParseFloat is ParseDouble rounded to a float",
                [&] { return detail() + "\nParseFloat: " + Show(*single); });
    } else {
        // A refusal is right only if ParseDouble refused too or the value is out of reach: "1e39"
        // may be refused, "1e38" may not.
        Require(!parsed || std::fabs(*parsed) > FLT_MAX, "ParseFloat takes every float", detail);
    }
}

// Every finite value in the normal range, formatted, reads back as the same value to the
// digits written.
void CheckFormats(const std::uint8_t* data, std::size_t size) {
    if (size >= sizeof(int)) {
        int value;
        // memcpy works at any alignment and lets every bit pattern occur, NaN and infinities
        // included.
        std::memcpy(&value, data, sizeof value);
        const std::wstring text = afx::FormatInt(value);
        Require(afx::ParseInt(text) == value, "FormatInt reads back",
                [&] { return "value: " + std::to_string(value) + "\ntext: " + Escaped(text); });
    }
    if (size >= sizeof(float)) {
        float value;
        std::memcpy(&value, data, sizeof value);
        const std::wstring text = afx::FormatFloat(value);
        if (std::isfinite(value) && (value == 0 || std::fabs(value) >= FLT_MIN)) {
            const std::optional<float> back = afx::ParseFloat(text);
            // Texts are compared, not values, since the written digits may be fewer than the float
            // needs to be restored exactly.
            Require(back && afx::FormatFloat(*back) == text, "FormatFloat reads back", [&] {
                return "value: " + Show(value) + "\ntext: " + Escaped(text) +
                       "\nread: " + Show(back ? std::optional<double>(*back) : std::nullopt);
            });
        }
    }
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        const std::wstring text = afx::FormatDouble(value);
        // Fifteen digits round the very largest values up beyond what a double holds.
        if (std::isfinite(value) && (value == 0 || std::fabs(value) >= DBL_MIN) &&
            std::fabs(value) <= 1.79769313486231e308) {
            const std::optional<double> back = afx::ParseDouble(text);
            // Rounding to fifteen digits moves a value by at most 5e-15 of its size, inside this
            // bound. For zero the bound is zero, so zero must come back.
            Require(back && std::fabs(*back - value) <= std::fabs(value) * 1e-14,
                    "FormatDouble reads back", [&] {
                        return "value: " + Show(value) + "\ntext: " + Escaped(text) +
                               "\nread: " + Show(back);
                    });
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = fuzz::WideText(data, size);
    CheckInt(text);
    CheckDouble(text);
    CheckFormats(data, size);
    return 0;
}
