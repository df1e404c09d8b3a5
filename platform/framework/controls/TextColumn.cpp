#include "platform/framework/controls/TextColumn.h"

#include <bit>
#include <cstring>

#include "platform/text/Utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace afx::controls {
namespace {

static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "the code holds 32-bit characters");

// Seven bits a byte, low bits first; a set top bit means more bytes follow. Any 32-bit
// value fits in five bytes. Appended to `out` a chunk at a time through a buffer that
// holds a whole chunk, so a character costs no check of anyone's room.
void Encode(std::wstring_view text, std::string& out) {
    constexpr std::size_t kChunk = 128;
    char buffer[kChunk * 5];
    for (std::size_t start = 0; start < text.size(); start += kChunk) {
        const std::wstring_view chunk = text.substr(start, kChunk);
        char* at = buffer;
        for (std::size_t i = 0; i < chunk.size();) {
#ifdef __SSE2__
            // Sixteen ASCII characters at a time where there are (most titles are all ASCII).
            if (i + 16 <= chunk.size()) {
                const auto* from = reinterpret_cast<const __m128i*>(chunk.data() + i);  // NOLINT
                const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
                const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
                const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
                const __m128i high = _mm_and_si128(any, _mm_set1_epi32(~0x7F));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF) {
                    const __m128i bytes =
                        _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);  // NOLINT
                    at += 16;
                    i += 16;
                    continue;
                }
            }
#endif
            // Four ASCII characters at a time (most of any title), one byte each.
            std::uint64_t low = 0, high = 0;
            if (i + 4 <= chunk.size()) {
                std::memcpy(&low, chunk.data() + i, sizeof low);
                std::memcpy(&high, chunk.data() + i + 2, sizeof high);
                if (((low | high) & 0xFFFFFF80FFFFFF80U) == 0) {
                    at[0] = static_cast<char>(low);
                    at[1] = static_cast<char>(low >> 32);
                    at[2] = static_cast<char>(high);
                    at[3] = static_cast<char>(high >> 32);
                    at += 4;
                    i += 4;
                    continue;
                }
            }
            // Every bit of the wchar_t, sign and all, so that any value reads back.
            auto value = std::bit_cast<std::uint32_t>(chunk[i++]);
            while (value >= 0x80) {
                *at++ = static_cast<char>((value & 0x7F) | 0x80);
                value >>= 7;
            }
            *at++ = static_cast<char>(value);
        }
        out.append(buffer, static_cast<std::size_t>(at - buffer));
    }
}

// Encode's code of the text DecodeUtf8 makes of `utf8`, without the wide text between:
// ASCII is its own code, sixteen bytes at a time where there are sixteen.
void EncodeUtf8(std::string_view utf8, std::string& out) {
    // Room for a step's most: sixteen bytes, or a character's code (under 2^21: three).
    constexpr std::size_t kStep = 16;
    char buffer[512];
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (at > sizeof buffer - kStep) {
            out.append(buffer, at);
            at = 0;
        }
#ifdef __SSE2__
        if (i + kStep <= utf8.size()) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + i));  // NOLINT
            _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + at), bytes);        // NOLINT
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            const std::size_t run = high == 0 ? kStep : std::countr_zero(high);
            at += run;
            i += run;
            if (run != 0)
                continue;
        } else if (utf8.size() >= kStep) {
            // The rest as the end of the last sixteen bytes, those before `i` not counted.
            const std::size_t block = utf8.size() - kStep;
            const auto high =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(utf8.data() + block)))) >>  // NOLINT
                (i - block);
            const std::size_t run = high == 0 ? utf8.size() - i : std::countr_zero(high);
            std::memcpy(buffer + at, utf8.data() + i, run);
            at += run;
            i += run;
            if (run != 0)
                continue;
        }
#endif
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            buffer[at++] = utf8[i++];
            continue;
        }
        const text::FirstCharacter first = text::DecodeFirst(utf8.substr(i));
        i += first.bytes;
        auto value = static_cast<std::uint32_t>(first.c);
        for (; value >= 0x80; value >>= 7)
            buffer[at++] = static_cast<char>((value & 0x7F) | 0x80);
        buffer[at++] = static_cast<char>(value);
    }
    out.append(buffer, at);
}

// The start of `code` that ends between characters and is at most `limit` bytes long.
std::size_t WholeCharacters(std::string_view code, std::size_t limit) {
    if (code.size() <= limit)
        return code.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(code[end - 1]) & 0x80) != 0)
        --end;
    return end;
}

}  // namespace

std::wstring TextColumn::At(std::size_t row) const {
    if (row >= m_spans.size())
        return {};
    const Span& span = m_spans[row];
    const std::string_view code = std::string_view(m_pool).substr(span.offset, span.length);
    std::wstring text;
    text.reserve(code.size());
    std::uint32_t value = 0;
    int shift = 0;
    for (char byte : code) {
        const auto bits = static_cast<unsigned char>(byte);
        value |= static_cast<std::uint32_t>(bits & 0x7F) << shift;
        if (bits & 0x80) {
            shift += 7;
            continue;
        }
        text += static_cast<wchar_t>(value);
        value = 0;
        shift = 0;
    }
    return text;
}

void TextColumn::Set(std::size_t row, std::wstring_view text) {
    Store(row, [text](std::string& out) { Encode(text, out); });
}

void TextColumn::SetUtf8(std::size_t row, std::string_view utf8) {
    Store(row, [utf8](std::string& out) { EncodeUtf8(utf8, out); });
}

template <typename EncodeTo>
void TextColumn::Store(std::size_t row, const EncodeTo& encode) {
    if (row >= m_spans.size())
        m_spans.resize(row + 1);
    Span& span = m_spans[row];
    m_live -= span.length;
    if (span.length == 0) {
        // A new row's text (the common case: a list being filled) goes straight to the end.
        const std::size_t start = m_pool.size();
        encode(m_pool);
        const std::size_t size = WholeCharacters(std::string_view(m_pool).substr(start), kMaxBytes);
        m_pool.resize(start + size);
        span.offset = start;
        span.length = size;
    } else {
        m_scratch.clear();
        encode(m_scratch);
        const std::size_t size = WholeCharacters(m_scratch, kMaxBytes);
        if (size <= span.length) {
            m_pool.replace(span.offset, size, m_scratch, 0, size);
        } else {
            span.offset = m_pool.size();
            m_pool.append(m_scratch, 0, size);
        }
        span.length = size;
    }
    m_live += span.length;
    CompactIfWasteful();
}

void TextColumn::InsertEmpty(std::size_t row) {
    if (row >= m_spans.size())
        return;
    m_spans.insert(m_spans.begin() + static_cast<std::ptrdiff_t>(row), Span{});
}

void TextColumn::Clear() {
    m_spans.clear();
    m_pool.clear();
    m_live = 0;
}

void TextColumn::CompactIfWasteful() {
    // Rewritten texts leave their old bytes behind; copying the live ones out once the
    // waste outgrows them keeps every change amortised constant.
    const std::size_t waste = m_pool.size() - m_live;
    if (waste <= m_live + 4096)
        return;
    std::string pool;
    pool.reserve(m_live);
    for (Span& span : m_spans) {
        const std::size_t offset = pool.size();
        pool.append(m_pool, span.offset, span.length);
        span.offset = offset;
    }
    m_pool = std::move(pool);
}

}  // namespace afx::controls
