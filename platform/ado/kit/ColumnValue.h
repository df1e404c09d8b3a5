#pragma once
// What every engine makes of a column's text and whole numbers.

#include <cstdint>
#include <string_view>

#include "platform/com/Variant.h"

namespace ado {

// UTF-8 text (invalid bytes as U+FFFD) as VT_BSTR; E_OUTOFMEMORY, with `value` untouched,
// when the string cannot be had.
HRESULT TextValue(std::string_view utf8, VARIANT* value);

// VT_I4 when the number fits 32 bits, VT_R8 otherwise.
void WholeValue(std::int64_t number, VARIANT* value);

}  // namespace ado
