#include "platform/com/Bstr.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// A BSTR is one malloc'd block, as on the original platform: a length prefix, then the text
// the handed-out pointer points at. The casts below move between the two parts.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast, cppcoreguidelines-no-malloc)

namespace {
// The prefix holds the length in bytes.
struct Header {
    std::uint32_t bytes;
};

Header* HeaderOf(BSTR text) {
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(text) - sizeof(std::max_align_t));
}
}  // namespace

BSTR SysAllocStringLen(const wchar_t* text, UINT length) {
    // The prefix counts bytes in 32 bits; a longer text could not say its own length.
    if (length > (UINT32_MAX - sizeof(wchar_t)) / sizeof(wchar_t))
        return nullptr;
    const std::size_t prefix = sizeof(std::max_align_t);
    char* block =
        static_cast<char*>(std::malloc(prefix + (std::size_t{length} + 1) * sizeof(wchar_t)));
    if (block == nullptr)
        return nullptr;
    reinterpret_cast<Header*>(block)->bytes = length * sizeof(wchar_t);
    BSTR result = reinterpret_cast<BSTR>(block + prefix);
    if (text != nullptr && length > 0)
        std::memcpy(result, text, length * sizeof(wchar_t));
    result[length] = L'\0';
    return result;
}

BSTR SysAllocString(const wchar_t* text) {
    if (text == nullptr)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

BOOL SysReAllocStringLen(BSTR* text, const wchar_t* source, UINT length) {
    if (text == nullptr)
        return FALSE;
    if (*text != nullptr && source == *text && length <= SysStringLen(*text)) {
        HeaderOf(*text)->bytes = length * sizeof(wchar_t);
        (*text)[length] = L'\0';
        return TRUE;
    }
    BSTR copy = SysAllocStringLen(source, length);
    if (copy == nullptr)
        return FALSE;
    SysFreeString(*text);
    *text = copy;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text != nullptr)
        std::free(reinterpret_cast<char*>(HeaderOf(text)));
}

UINT SysStringLen(BSTR text) {
    return text == nullptr ? 0 : HeaderOf(text)->bytes / sizeof(wchar_t);
}

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast, cppcoreguidelines-no-malloc)
