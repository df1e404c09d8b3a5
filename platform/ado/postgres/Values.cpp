#include "platform/ado/postgres/Values.h"

#include <charconv>
#include <cstdint>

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

// Digits a short decimal may have: below 10^15 the digits are a whole number a double
// holds exactly.
constexpr int kShortDigits = 15;
// The powers of ten up to 10^15, each exact as a double.
constexpr double kTens[kShortDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

ColumnKind KindOf(Oid type) {
    switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
            return ColumnKind::Whole;
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return ColumnKind::Real;
        case kBytea:
            return ColumnKind::Escaped;
        default:
            return ColumnKind::Text;
    }
}

bool Whole(std::string_view text, std::int64_t& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}
}  // namespace

std::vector<ColumnKind> ColumnKinds(const PGresult* result) {
    std::vector<ColumnKind> kinds(static_cast<std::size_t>(PQnfields(result)));
    for (std::size_t column = 0; column < kinds.size(); ++column)
        kinds[column] = KindOf(PQftype(result, static_cast<int>(column)));
    return kinds;
}

bool ReadReal(std::string_view text, double& number) {
    // Most values are short decimals ("7.5", "-0.25"): their digits as a whole number
    // divided by an exact power of ten, which the one rounding of the division makes the
    // nearest double, as a full conversion would. Anything else takes the full conversion.
    const char* at = text.data();
    const char* const end = at + text.size();
    const bool negative = at != end && *at == '-';
    if (negative)
        ++at;
    std::uint64_t digits = 0;
    int count = 0;
    int places = 0;
    bool point = false;
    for (; at != end && count <= kShortDigits; ++at) {
        if (*at >= '0' && *at <= '9') {
            digits = digits * 10 + static_cast<unsigned>(*at - '0');
            ++count;
            places += point ? 1 : 0;
        } else if (*at == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Only the forms the server writes: a digit first and last ("1." and ".5" are left to
    // the full conversion, which decides about them as it always has).
    const bool digitEnds = count > 0 && text.back() != '.' && text[negative ? 1 : 0] != '.';
    if (at == end && digitEnds && count <= kShortDigits) {
        const double magnitude = static_cast<double>(digits) / kTens[places];
        number = negative ? -magnitude : magnitude;
        return true;
    }
    double full = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, full);
    if (error != std::errc() || stop != end)
        return false;
    number = full;
    return true;
}

HRESULT ReadValue(const PGresult* result, int row, int column, ColumnKind kind, VARIANT* value) {
    const int length = PQgetlength(result, row, column);
    // libpq answers NULL as empty text: only empty text needs asking which it is.
    if (length == 0 && PQgetisnull(result, row, column)) {
        value->vt = VT_NULL;
        return S_OK;
    }
    const std::string_view text(PQgetvalue(result, row, column), static_cast<std::size_t>(length));
    switch (kind) {
        case ColumnKind::Whole: {
            std::int64_t whole = 0;
            if (!Whole(text, whole))
                break;
            WholeValue(whole, value);
            return S_OK;
        }
        case ColumnKind::Real: {
            // A numeric beyond a double's range stays text rather than becoming a wrong number.
            double real = 0;
            if (!ReadReal(text, real))
                break;
            value->vt = VT_R8;
            value->dblVal = real;
            return S_OK;
        }
        case ColumnKind::Escaped: {
            const HRESULT hr = TextValue(text, value);
            return FAILED(hr) ? hr : DB_S_ERRORSOCCURRED;
        }
        case ColumnKind::Text:
            break;
    }
    return TextValue(text, value);
}

}  // namespace ado::postgres
