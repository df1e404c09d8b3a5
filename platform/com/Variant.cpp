/*
 * Frees, duplicates and reads variants, whose string and dispatch types own what they point at. A
 * copy first takes the source's bits whole, then swaps the shared pointer for a string of its own
 * or adds a reference. UTF-8 text stays undecoded until it is read as wide text.
 */
#include "platform/com/Variant.h"

#include "platform/text/Utf8.h"

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr)
        return E_POINTER;
    switch (value->vt) {
        case VT_BSTR:
        case VT_UTF8:
            SysFreeString(value->bstrVal);
            break;
        case VT_DISPATCH:
            if (value->pdispVal != nullptr)
                value->pdispVal->Release();
            break;
        default:
            break;
    }
    // Back to VT_EMPTY, so clearing the same value twice frees nothing twice.
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
    if (target == nullptr || source == nullptr)
        return E_POINTER;
    // Clearing the target below would otherwise free the very string to be copied.
    if (target == source)
        return S_OK;
    VariantClear(target);
    *target = *source;
    if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
        target->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (target->bstrVal == nullptr) {
            // Leaves VT_EMPTY, not a VT_BSTR with a null pointer, which would read as an empty
            // string.
            VariantInit(target);
            return E_OUTOFMEMORY;
        }
    } else if (source->vt == VT_UTF8 && source->bstrVal != nullptr) {
        // Copied by byte count: with a four-byte wchar_t, SysStringLen would make 5 bytes 1
        // character and lose the last byte.
        const std::string_view bytes = com::ByteView(source->bstrVal);
        target->bstrVal = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
        if (target->bstrVal == nullptr) {
            VariantInit(target);
            return E_OUTOFMEMORY;
        }
    } else if (source->vt == VT_DISPATCH && source->pdispVal != nullptr) {
        source->pdispVal->AddRef();
    }
    return S_OK;
}

namespace com {
std::wstring VariantText(const VARIANT& value) {
    if (value.vt == VT_BSTR)
        return std::wstring(View(value.bstrVal));
    if (value.vt == VT_UTF8)
        return text::FromUtf8(ByteView(value.bstrVal));
    return {};
}
}  // namespace com
