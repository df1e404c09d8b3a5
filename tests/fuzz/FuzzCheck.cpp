/*
 * Turns fuzz bytes into wide text, renders inputs as printable ASCII so that NUL and control bytes
 * show in a report, and prints a broken property before ending the process.
 */
#include "tests/fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text/Utf8.h"

namespace fuzz {

std::wstring WideText(const std::uint8_t* data, std::size_t size) {
    return text::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // Doubling the backslash keeps a literal \x00 in the input, printed as \\x00, apart from
        // an escaped NUL byte.
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        }
    }
    return out;
}

std::string Escaped(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) {
        if (c == L'\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

void Fail(std::string_view property, std::string_view detail) {
    std::fprintf(stderr, "\nproperty broken: %.*s\n%.*s\n", static_cast<int>(property.size()),
                 property.data(), static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
