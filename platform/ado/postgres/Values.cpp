#include "platform/ado/postgres/Values.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/com/Text.h"

namespace ado::postgres {
namespace {
// Type ids of the built-in types (fixed in every PostgreSQL release).
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// Two plain loops the compiler turns into vector code.
bool IsAscii(std::string_view text) {
    unsigned char seen = 0;
    for (char c : text)
        seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

HRESULT Text(std::string_view text, VARIANT* value) {
    BSTR copy = nullptr;
    if (IsAscii(text)) {
        // Most text is ASCII: widen it straight into the BSTR, without a decoded copy.
        copy = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
        if (copy != nullptr) {
            for (std::size_t i = 0; i < text.size(); ++i)
                copy[i] = static_cast<unsigned char>(text[i]);
        }
    } else {
        const std::wstring wide = com::FromUtf8(text);
        copy = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
}

bool Whole(std::string_view text, std::int64_t& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

bool Real(std::string_view text, double& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}
}  // namespace

HRESULT ReadValue(const PGresult* result, int row, int column, VARIANT* value) {
    if (PQgetisnull(result, row, column)) {
        value->vt = VT_NULL;
        return S_OK;
    }
    const std::string_view text(PQgetvalue(result, row, column),
                                static_cast<std::size_t>(PQgetlength(result, row, column)));
    std::int64_t whole = 0;
    double real = 0;
    switch (PQftype(result, column)) {
        case kInt2:
        case kInt4:
        case kInt8:
            if (!Whole(text, whole))
                break;
            if (whole >= std::numeric_limits<LONG>::min() &&
                whole <= std::numeric_limits<LONG>::max()) {
                value->vt = VT_I4;
                value->lVal = static_cast<LONG>(whole);
            } else {
                value->vt = VT_R8;
                value->dblVal = static_cast<double>(whole);
            }
            return S_OK;
        case kFloat4:
        case kFloat8:
        case kNumeric:
            // A numeric beyond a double's range stays text rather than becoming a wrong number.
            if (!Real(text, real))
                break;
            value->vt = VT_R8;
            value->dblVal = real;
            return S_OK;
        default:
            break;
    }
    return Text(text, value);
}

}  // namespace ado::postgres
