#pragma once
// One column of a result row as a VARIANT: text types as VT_BSTR, int2/int4 as VT_I4,
// int8 as VT_I4 when it fits and VT_R8 otherwise, float4/float8/numeric as VT_R8, NULL
// as VT_NULL, any other type as VT_BSTR of its text form. Text cut at the size bound and
// bytea answer DB_S_ERRORSOCCURRED: not exactly what is stored.

#include <string_view>
#include <vector>

#include <libpq-fe.h>

#include "platform/com/Variant.h"

namespace ado::postgres {

// What a column's values become, found once per result from the column's type rather
// than for every value read.
enum class ColumnKind : unsigned char {
    Whole,    // int2, int4, int8
    Real,     // float4, float8, numeric
    Escaped,  // bytea: its text form is an escape of the bytes
    Text,     // every other type, as its text form
};

// The kind of each column of `result`.
std::vector<ColumnKind> ColumnKinds(const PGresult* result);

// `value` must be empty or cleared; the caller owns what it receives. `kind` is the
// column's entry of ColumnKinds for the same result.
HRESULT ReadValue(const PGresult* result, int row, int column, ColumnKind kind, VARIANT* value);

// The number a float or numeric column's text stands for, exactly as a full decimal
// conversion reads it; false (and `number` unset) when the text is not one number.
bool ReadReal(std::string_view text, double& number);

}  // namespace ado::postgres
