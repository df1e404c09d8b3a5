#include "platform/text/Utf8.h"

#include <unictype.h>

#include <cstdint>
#include <cstring>

namespace text {
namespace {
constexpr char32_t kReplacement = 0xFFFD;

void Append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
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

std::size_t DecodeUtf8(std::string_view text, wchar_t* out, std::size_t* invalid) {
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Runs of ASCII (most of any catalogue) go without the decoding below.
    wchar_t* put = out;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, unsigned
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        // Eight bytes at a time while none has its high bit set.
        for (std::uint64_t word = 0; end - p >= 8; p += 8, put += 8) {
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080U) != 0)
                break;
            for (int k = 0; k < 8; ++k)
                put[k] = static_cast<wchar_t>(p[k]);
        }
        while (p < end && *p < 0x80)
            *put++ = static_cast<wchar_t>(*p++);
        if (p == end)
            break;
        const unsigned char lead = *p;
        const int extra = lead < 0xC0   ? -1
                          : lead < 0xE0 ? 1
                          : lead < 0xF0 ? 2
                          : lead < 0xF8 ? 3
                                        : -1;
        char32_t c = extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = extra > 0 && end - p > extra;
        for (int k = 1; valid && k <= extra; ++k) {
            valid = (p[k] & 0xC0) == 0x80;
            c = (c << 6) | (p[k] & 0x3F);
        }
        valid = valid && c >= kMinimum[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (valid) {
            *put++ = static_cast<wchar_t>(c);
            p += extra + 1;
        } else {
            *put++ = static_cast<wchar_t>(kReplacement);
            ++p;
            if (invalid != nullptr)
                ++*invalid;
        }
    }
    return static_cast<std::size_t>(put - out);
}

std::wstring FromUtf8(std::string_view text) {
    // Never more code points than bytes: size once, then trim.
    std::wstring out(text.size(), L'\0');
    out.resize(DecodeUtf8(text, out.data()));
    return out;
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    AppendUtf8(out, text);
    return out;
}

void AppendUtf8(std::string& out, std::wstring_view text) {
    out.reserve(out.size() + text.size());
    for (wchar_t c : text) {
        // Most text is ASCII: a byte of its own, without Append's cases.
        if (c >= 0 && c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            Append(out, static_cast<char32_t>(c));
    }
}

char32_t Printable(char32_t c) {
    if (c < 0x20)
        return 0x2400 + c;
    if (c == 0x7F)
        return 0x2421;
    if (c >= 0x80 && c < 0xA0)
        return kReplacement;
    return c;
}

bool IsFormatCharacter(char32_t c) {
    // The soft hyphen is the first of them; below it the lookup is skipped.
    if (c < 0xAD)
        return false;
    return uc_is_general_category(static_cast<ucs4_t>(c), UC_CATEGORY_Cf);
}

std::string ToPrintable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (wchar_t c : FromUtf8(utf8)) {
        if (!IsFormatCharacter(static_cast<char32_t>(c)))
            Append(out, Printable(static_cast<char32_t>(c)));
    }
    return out;
}
}  // namespace text
