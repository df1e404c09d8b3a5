/*
 * Converts between UTF-8 and wide text that holds one code point per wchar_t, and makes control
 * characters visible. Bad input never fails a conversion: whatever cannot be decoded or encoded
 * becomes U+FFFD. Both encoding directions go through Append.
 */
#include "platform/com/Text.h"

namespace com {
namespace {
constexpr char32_t kReplacement = 0xFFFD;

void Append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte carries the high bits and each following byte six more: U+00E9 gives 0xC3
        // 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

std::wstring FromUtf8(std::string_view text) {
    // Smallest code point allowed for each count of following bytes. It rejects overlong forms:
    // 0xC0 0x80 decodes to 0, below 0x80.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Number of bytes that follow the lead, or -1 for a byte that cannot start a sequence.
        const int extra = lead < 0x80   ? 0
                          : lead < 0xC0 ? -1
                          : lead < 0xE0 ? 1
                          : lead < 0xF0 ? 2
                          : lead < 0xF8 ? 3
                                        : -1;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // The validity test comes first because extra may be -1, which must not index kMinimum.
        valid = valid && c >= kMinimum[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (valid) {
            out += static_cast<wchar_t>(c);
            i += extra + 1;
        } else {
            out += static_cast<wchar_t>(kReplacement);
            // Skips just one byte, so decoding resumes at the next possible lead. A cut-off 0xE2
            // 0x82 therefore gives two replacements.
            ++i;
        }
    }
    return out;
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) Append(out, static_cast<char32_t>(c));
    return out;
}

std::string ToPrintable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20) {
            // Moves to the Unicode control pictures, so a line feed (0x0A) becomes U+240A. Bytes
            // from 0x80 up pass through unchanged, which keeps multi-byte sequences whole.
            Append(out, 0x2400 + c);
        } else if (c == 0x7F) {
            Append(out, 0x2421);
        } else {
            out += ch;
        }
    }
    return out;
}
}  // namespace com
