#pragma once
// BSTR: a wide string with a length prefix, so text with any character (an embedded
// NUL included) survives. A null BSTR is the empty string.

#include <string>
#include <string_view>

#include "platform/com/WinTypes.h"

using BSTR = wchar_t*;

BSTR SysAllocString(const wchar_t* text);
BSTR SysAllocStringLen(const wchar_t* text, UINT length);
// Replaces *text with a copy of `length` characters of `source`, which may lie inside
// *text itself (shortening a string in place this way allocates nothing).
BOOL SysReAllocStringLen(BSTR* text, const wchar_t* source, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
// A string of `length` bytes (narrow text, not characters), ended by a wide NUL; freed
// with SysFreeString like any other.
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
UINT SysStringByteLen(BSTR text);

namespace com {
inline std::wstring_view View(BSTR text) {
    return {text ? text : L"", SysStringLen(text)};
}
// The bytes of a string made by SysAllocStringByteLen.
inline std::string_view ByteView(BSTR text) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the block holds bytes
    return {text ? reinterpret_cast<const char*>(text) : "", SysStringByteLen(text)};
}
}  // namespace com
