#pragma once
// What every fuzz target shares: the input as the program's wide text, and a broken
// property reported with the input that broke it. Failing aborts, so libFuzzer keeps the
// input as a finding and the corpus replay test fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// The bytes read as UTF-8 (invalid sequences become U+FFFD), as text reaches the parsers.
std::wstring WideText(const std::uint8_t* data, std::size_t size);

// C-style escapes for everything outside printable ASCII.
std::string Escaped(std::string_view bytes);
std::string Escaped(std::wstring_view text);

[[noreturn]] void Fail(std::string_view property, std::string_view detail);

// `detail` makes the text that shows the failure; it runs only when the property broke,
// so a passing check costs no formatting.
template <typename Detail>
void Require(bool holds, std::string_view property, const Detail& detail) {
    if (!holds)
        Fail(property, std::string(detail()));
}

}  // namespace fuzz
