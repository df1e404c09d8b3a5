#include "platform/text/Utf8.h"

#include <unictype.h>

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The character of the sequence at `p` (before `end`) and its length in bytes, or 0 for
// a byte that starts no valid sequence: one rule for decoding and for checking alike.
struct Sequence {
    char32_t c;
    int bytes;
};

[[gnu::always_inline]] inline Sequence NextSequence(const unsigned char* p,
                                                    const unsigned char* end) {
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    const unsigned char lead = *p;
    const int extra = lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : -1;
    char32_t c = extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool valid = extra > 0 && end - p > extra;
    for (int k = 1; valid && k <= extra; ++k) {
        valid = (p[k] & 0xC0) == 0x80;
        c = (c << 6) | (p[k] & 0x3F);
    }
    valid = valid && c >= kMinimum[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    return valid ? Sequence{c, extra + 1} : Sequence{kReplacement, 0};
}

const unsigned char* Bytes(std::string_view text) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, unsigned
    return reinterpret_cast<const unsigned char*>(text.data());
}

// How many bytes from `p` on are ASCII, up to the first that is not or to `end`: sixteen
// at a time, eight without SSE2, the rest one by one. With kCopy the bytes looked at go to
// `out` as well (whole blocks, so a few past the run; those are written again after).
// `begin` is where the text starts, so that its last bytes can be read as one block.
template <bool kCopy>
std::size_t AsciiRun(const unsigned char* begin, const unsigned char* p, const unsigned char* end,
                     unsigned char* out) {
    const unsigned char* at = p;
#ifdef __SSE2__
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));  // NOLINT
        if constexpr (kCopy)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (at - p)), bytes);  // NOLINT
        if (const int high = _mm_movemask_epi8(bytes); high != 0)
            return static_cast<std::size_t>(at - p) +
                   static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(high)));
    }
    if (at < end && end - begin >= 16) {
        // The rest as the end of the text's last sixteen bytes: those before `at` are
        // looked at (and copied, unchanged) again but do not count.
        const unsigned char* const block = end - 16;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));  // NOLINT
        if constexpr (kCopy)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out - (p - block)), bytes);  // NOLINT
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes)) >> (at - block);
        if (high != 0)
            return static_cast<std::size_t>(at - p) + static_cast<unsigned>(std::countr_zero(high));
        return static_cast<std::size_t>(end - p);
    }
#endif
    for (std::uint64_t word = 0; end - at >= 8; at += 8) {
        std::memcpy(&word, at, sizeof word);
        if constexpr (kCopy)
            std::memcpy(out + (at - p), &word, sizeof word);
        if (const std::uint64_t high = word & 0x8080808080808080U; high != 0) {
            const int first = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                         : std::countl_zero(high);
            return static_cast<std::size_t>(at - p) + static_cast<std::size_t>(first / 8);
        }
    }
    for (; at < end && *at < 0x80; ++at) {
        if constexpr (kCopy)
            out[at - p] = *at;
    }
    return static_cast<std::size_t>(at - p);
}

// Whether `text` is valid UTF-8; with kCopy every byte of it also goes to `out`.
template <bool kCopy>
bool CheckUtf8(std::string_view text, unsigned char* out) {
    const unsigned char* const start = Bytes(text);
    const unsigned char* p = start;
    const unsigned char* const end = p + text.size();
    while (p < end) {
        p += AsciiRun<kCopy>(start, p, end, out + (p - start));
        if (p == end)
            break;
        const Sequence next = NextSequence(p, end);
        if (next.bytes == 0) {
            if constexpr (kCopy)
                std::memcpy(out + (p - start), p, static_cast<std::size_t>(end - p));
            return false;
        }
        if constexpr (kCopy) {
            for (int k = 0; k < next.bytes; ++k)
                out[p - start + k] = p[k];
        }
        p += next.bytes;
    }
    return true;
}

// Widens `count` ASCII bytes.
void Widen(const unsigned char* p, std::size_t count, wchar_t* out) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; count - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));  // NOLINT
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        auto* put = reinterpret_cast<__m128i*>(out + i);  // NOLINT
        _mm_storeu_si128(put, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(put + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(put + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(put + 3, _mm_unpackhi_epi16(high, zero));
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<wchar_t>(p[i]);
}
}  // namespace

std::size_t DecodeUtf8(std::string_view text, wchar_t* out, std::size_t* invalid) {
    static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");
    wchar_t* put = out;
    const unsigned char* p = Bytes(text);
    const unsigned char* const end = p + text.size();
    while (p < end) {
        // Runs of ASCII (most of any catalogue) go without the decoding below.
        const std::size_t run = AsciiRun<false>(Bytes(text), p, end, nullptr);
        Widen(p, run, put);
        p += run;
        put += run;
        if (p == end)
            break;
        const Sequence next = NextSequence(p, end);
        *put++ = static_cast<wchar_t>(next.c);
        if (next.bytes > 0) {
            p += next.bytes;
        } else {
            ++p;
            if (invalid != nullptr)
                ++*invalid;
        }
    }
    return static_cast<std::size_t>(put - out);
}

FirstCharacter DecodeFirst(std::string_view text) {
    const unsigned char* p = Bytes(text);
    const Sequence next = NextSequence(p, p + text.size());
    return {next.c, next.bytes > 0 ? static_cast<std::size_t>(next.bytes) : 1};
}

bool IsValidUtf8(std::string_view text) {
    return CheckUtf8<false>(text, nullptr);
}

bool CopyUtf8(std::string_view text, char* out) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, unsigned
    return CheckUtf8<true>(text, reinterpret_cast<unsigned char*>(out));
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
    // Most text is ASCII: a byte each, written in place up to the first other character.
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* ascii = out.data() + start;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= 0 && text[i] < 0x80; ++i)
        ascii[i] = static_cast<char>(text[i]);
    if (i == text.size())
        return;
    out.resize(start + i);
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0 && c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            Append(out, static_cast<char32_t>(c));
    }
}

// The controls below 0x20 and DEL have their own Unicode picture characters; those from 0x80 to
// 0x9F have none and become U+FFFD.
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
