#pragma once
// What every engine makes of a column's text and whole numbers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/com/Variant.h"

namespace ado {

// Text longer than this many UTF-8 bytes is cut at the start of a character. No page shows
// or edits more than a few thousand characters, and as wide text a value takes four times
// its stored size, in several copies on its way to the screen.
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

// UTF-8 text as VT_BSTR: S_OK when it is exactly the stored text; DB_S_ERRORSOCCURRED when
// invalid bytes became U+FFFD or the text was cut at kMaxTextBytes; E_OUTOFMEMORY, with
// `value` untouched, when the string cannot be had.
HRESULT TextValue(std::string_view utf8, VARIANT* value);

// The same as VT_UTF8: the bytes are kept (cut as TextValue cuts them) and checked, not
// decoded, so a column nobody reads as wide text costs no decoding.
HRESULT Utf8TextValue(std::string_view utf8, VARIANT* value);

// VT_I4 when the number fits 32 bits, VT_R8 otherwise.
void WholeValue(std::int64_t number, VARIANT* value);

}  // namespace ado
