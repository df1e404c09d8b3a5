#pragma once
// VARIANT: a tagged value. Only the types the data-access component deals in are here.

#include <cstring>

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    // This platform's own: text as a database engine stored it, UTF-8 not yet decoded, in
    // `bstrVal` as a byte string (SysAllocStringByteLen). It means the same text as a
    // VT_BSTR; a reader that wants wide text decodes it (com::VariantText) when it reads it.
    VT_UTF8 = 0x0FF8,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONG lVal;
        double dblVal;
        BSTR bstrVal;
        IDispatch* pdispVal;
        VARIANT_BOOL boolVal;
    };
};
using VARIANTARG = VARIANT;

// Inline: a VARIANT made and passed by value in the same function then goes in registers.
inline void VariantInit(VARIANT* value) {
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}
// Frees what the value owns (a BSTR, a dispatch reference) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* value);
// Deep copy: duplicates a BSTR, adds a reference to a dispatch pointer.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

namespace com {
// The wide text of a VT_BSTR or VT_UTF8 value (invalid UTF-8 as U+FFFD); empty for any
// other type.
std::wstring VariantText(const VARIANT& value);
}  // namespace com
