#pragma once
// One column of a result row as a VARIANT: text types as VT_BSTR, int2/int4 as VT_I4,
// int8 as VT_I4 when it fits and VT_R8 otherwise, float4/float8/numeric as VT_R8, NULL
// as VT_NULL, any other type as VT_BSTR of its text form. Text cut at the size bound and
// bytea answer DB_S_ERRORSOCCURRED: not exactly what is stored.

#include <libpq-fe.h>

#include "platform/com/Variant.h"

namespace ado::postgres {

// `value` must be empty or cleared; the caller owns what it receives.
HRESULT ReadValue(const PGresult* result, int row, int column, VARIANT* value);

}  // namespace ado::postgres
