#pragma once
// Numbers to text and back, in the C locale whatever the user's locale is. Pure
// functions, no state: the parsers are fuzzed.

#include <optional>
#include <string>
#include <string_view>

namespace afx {

// A decimal integer, with optional sign and surrounding spaces; nothing else, and it
// must fit in 32 bits.
std::optional<int> ParseInt(std::wstring_view text);
// A finite decimal number ("7.5", "-3", ".5", "1e3"), with optional sign and
// surrounding spaces, that fits a float; "nan", "inf", hexadecimal and trailing text
// fail.
std::optional<float> ParseFloat(std::wstring_view text);
std::optional<double> ParseDouble(std::wstring_view text);

std::wstring FormatInt(int value);
// At most six significant digits, no trailing zeros: 7.5 -> "7.5", 10 -> "10".
std::wstring FormatFloat(float value);
// At most fifteen significant digits.
std::wstring FormatDouble(double value);

}  // namespace afx
