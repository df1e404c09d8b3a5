#include "platform/ado/postgres/Values.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/ado/kit/ColumnValue.h"
#include "platform/ado/kit/FailureCodes.h"

namespace ado::postgres {
namespace {
// Type ids of the built-in types (fixed in every PostgreSQL release).
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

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
            WholeValue(whole, value);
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
        case kBytea: {
            // Its text form is an escape of the bytes, not the bytes.
            const HRESULT hr = TextValue(text, value);
            return FAILED(hr) ? hr : DB_S_ERRORSOCCURRED;
        }
        default:
            break;
    }
    return TextValue(text, value);
}

}  // namespace ado::postgres
