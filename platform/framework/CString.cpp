#include "platform/framework/CString.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>

#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"

namespace {

// Rewrites a format of the platform's wide printf into the C library's wide printf,
// where %s means narrow text.
std::wstring ToLibraryFormat(const wchar_t* format) {
    // Flags, width and precision are copied unchanged and only the text conversions are rewritten:
    // "%-8s" becomes "%-8ls", while "%hs" and "%S" both become "%s".
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%')
            continue;
        ++p;
        if (*p == L'%') {
            out += *p;
            continue;
        }
        // The test of *p is needed because wcschr also finds the terminating zero, which would
        // carry the loop past the end of the format.
        while (*p && std::wcschr(L"-+ #0123456789.*", *p))
            out += *p++;
        bool narrow = false;
        if (*p == L'h' && (p[1] == L's' || p[1] == L'c')) {
            narrow = true;
            ++p;
        } else if (*p == L'l' && (p[1] == L's' || p[1] == L'c')) {
            ++p;  // already wide: the l is put back below
        } else {
            while (*p && std::wcschr(L"hlLqjzt", *p))
                out += *p++;
        }
        // The format ended inside a conversion. Going on would let the for loop step over the
        // terminator.
        if (!*p)
            break;
        switch (*p) {
            case L's':
            case L'c':
                out += narrow ? L"" : L"l";
                out += *p;
                break;
            case L'S':
                out += L's';
                break;
            case L'C':
                out += L'c';
                break;
            default:
                out += *p;
                break;
        }
    }
    return out;
}

// "%.Nf" with one digit N: how the lists write ratings, once per row. Answers the digits
// or 0 for any other format.
int FixedPrecision(const wchar_t* format) {
    if (format[0] == L'%' && format[1] == L'.' && format[2] >= L'0' && format[2] <= L'9' &&
        format[3] == L'f' && format[4] == L'\0') {
        return format[2] - L'0' + 1;
    }
    return 0;
}

// `whole` / 10^digits as "%.Nf" writes it, backwards from `end`; answers its start.
template <typename Number>
wchar_t* PutFixed(Number whole, int digits, bool negative, wchar_t* end) {
    wchar_t* at = end;
    for (int written = 0; whole != 0 || written <= digits; ++written) {
        if (written == digits && digits > 0)
            *--at = L'.';
        *--at = static_cast<wchar_t>(L'0' + static_cast<int>(whole % 10));
        whole /= 10;
    }
    if (negative)
        *--at = L'-';
    return at;
}

// The same text as printf's %.Nf in the C locale, without a general formatter: the
// exact binary value m * 2^e, scaled by 10^N in 128-bit integers, rounded to nearest with
// ties to even (as printf rounds the exact value). False for values it leaves to printf:
// not finite, subnormal, under 2^-67 or from 2^93 up (past what the integers hold).
bool FormatFixed(double value, int digits, std::wstring& out) {
    if (!std::isfinite(value))
        return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // value = significand * 2^shift; subnormals have no hidden bit.
    const std::uint64_t significand = biased != 0 ? mantissa | (std::uint64_t{1} << 52) : mantissa;
    const int shift = (biased != 0 ? biased : 1) - 1075;
    const bool negative = std::signbit(value);
    wchar_t text[64];
    wchar_t* const end = text + std::size(text);
    if (significand != 0 && digits <= 3 && shift < 0 && shift > -64) {
        // From 2^-11 up to 2^53 with few digits (every rating) the significand times
        // 10^digits fits 64 bits: the same rounding without 128-bit steps.
        static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000};
        const std::uint64_t scaled = significand * kScale[digits];
        const int down = -shift;
        std::uint64_t whole = scaled >> down;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << down) - 1);
        const std::uint64_t half = std::uint64_t{1} << (down - 1);
        if (rest > half || (rest == half && (whole & 1) != 0))
            ++whole;
        const wchar_t* const start = PutFixed(whole, digits, negative, end);
        // Appended to an emptied string: it keeps its room and copies without overlap checks.
        out.clear();
        out.append(start, static_cast<std::size_t>(end - start));
        return true;
    }
    unsigned __int128 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    unsigned __int128 whole = 0;
    if (significand == 0) {
        whole = 0;
    } else if (shift >= 0) {
        if (shift > 40)
            return false;
        whole = (static_cast<unsigned __int128>(significand) << shift) * scale;
    } else if (-shift < 120) {
        const unsigned __int128 scaled = significand * scale;
        const int down = -shift;
        whole = scaled >> down;
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << down) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (down - 1);
        if (rest > half || (rest == half && (whole & 1) != 0))
            ++whole;
    } else {
        return false;
    }
    // Most texts fit 64 bits, whose division by ten is a multiplication.
    if (whole <= std::numeric_limits<std::uint64_t>::max())
        out.assign(PutFixed(static_cast<std::uint64_t>(whole), digits, negative, end), end);
    else
        out.assign(PutFixed(whole, digits, negative, end), end);
    return true;
}

locale_t CLocale() {
    // Made once on first use and kept for the life of the program.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

void CString::Decode() const {
    // Never more characters than bytes.
    m_text.resize(m_utf8.size());
    m_text.resize(text::DecodeUtf8(m_utf8, m_text.data()));
    m_pending = false;
}

void CString::Format(const wchar_t* format, ...) {
    // Whatever it held is replaced, the pending text too.
    m_pending = false;
    if (const int fixed = format ? FixedPrecision(format) : 0) {
        va_list args;
        va_start(args, format);
        const double value = va_arg(args, double);
        va_end(args);
        if (FormatFixed(value, fixed - 1, m_text))
            return;
    }
    const std::wstring libraryFormat = ToLibraryFormat(format ? format : L"");
    const locale_t previous = uselocale(CLocale());
    std::wstring buffer(256, L'\0');
    for (;;) {
        va_list args;
        va_start(args, format);
        const int written =
            std::vswprintf(buffer.data(), buffer.size(), libraryFormat.c_str(), args);
        va_end(args);
        if (written >= 0) {
            buffer.resize(static_cast<std::size_t>(written));
            break;
        }
        // vswprintf answers -1 both for a short buffer and for a bad format.
        if (buffer.size() >= (std::size_t{1} << 24)) {
            diag::Write("CString", "Format failed: bad format or output too long");
            buffer.clear();
            break;
        }
        buffer.resize(buffer.size() * 4);
    }
    uselocale(previous);
    m_text = std::move(buffer);
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    const std::wstring_view from = oldText ? oldText : L"";
    const std::wstring_view to = newText ? newText : L"";
    if (from.empty())
        return 0;
    std::wstring& text = Own();
    int count = 0;
    std::wstring result;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result.append(to);
        start = at + from.size();
        ++count;
    }
    if (count == 0)
        return 0;
    result.append(text, start);
    text = std::move(result);
    return count;
}

int CString::Replace(wchar_t oldChar, wchar_t newChar) {
    int count = 0;
    for (wchar_t& c : Own()) {
        if (c == oldChar) {
            c = newChar;
            ++count;
        }
    }
    return count;
}

CString CString::Left(int count) const {
    return CString(std::wstring(Text().substr(0, count < 0 ? 0 : static_cast<std::size_t>(count))));
}

CString CString::Mid(int first, int count) const {
    const std::wstring& text = Text();
    if (first < 0)
        first = 0;
    if (static_cast<std::size_t>(first) >= text.size())
        return CString();
    const std::size_t n = count < 0 ? std::wstring::npos : static_cast<std::size_t>(count);
    return CString(text.substr(static_cast<std::size_t>(first), n));
}

int CString::Find(const wchar_t* text, int start) const {
    if (start < 0)
        start = 0;
    const std::size_t at = Text().find(text ? text : L"", static_cast<std::size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString& CString::Trim() {
    std::wstring& text = Own();
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) {
        text.clear();
    } else {
        text = text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
    }
    return *this;
}
