#include "platform/ado/kit/ColumnValue.h"

#include <limits>
#include <string>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/text/Utf8.h"

namespace ado {
namespace {
// The longest start of `utf8` within kMaxTextBytes that ends between characters.
std::string_view Bounded(std::string_view utf8) {
    if (utf8.size() <= kMaxTextBytes)
        return utf8;
    std::size_t end = kMaxTextBytes;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80; ++back) {
        --end;
    }
    return utf8.substr(0, end);
}
}  // namespace

HRESULT TextValue(std::string_view stored, VARIANT* value) {
    const std::string_view utf8 = Bounded(stored);
    bool exact = utf8.size() == stored.size();
    // Decoded straight into the BSTR (never more characters than bytes; ASCII, most of
    // any text, runs fast through the decoder), then trimmed in place.
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(utf8.size()));
    if (text == nullptr)
        return E_OUTOFMEMORY;
    std::size_t invalid = 0;
    const std::size_t length = text::DecodeUtf8(utf8, text, &invalid);
    if (length < utf8.size())
        SysReAllocStringLen(&text, text, static_cast<UINT>(length));
    exact = exact && invalid == 0;
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return exact ? S_OK : DB_S_ERRORSOCCURRED;
}

HRESULT Utf8TextValue(std::string_view stored, VARIANT* value) {
    const std::string_view utf8 = Bounded(stored);
    BSTR bytes = SysAllocStringByteLen(nullptr, static_cast<UINT>(utf8.size()));
    if (bytes == nullptr)
        return E_OUTOFMEMORY;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a string of bytes
    const bool valid = text::CopyUtf8(utf8, reinterpret_cast<char*>(bytes));
    const bool exact = utf8.size() == stored.size() && valid;
    value->vt = VT_UTF8;
    value->bstrVal = bytes;
    return exact ? S_OK : DB_S_ERRORSOCCURRED;
}

void WholeValue(std::int64_t number, VARIANT* value) {
    if (number >= std::numeric_limits<LONG>::min() && number <= std::numeric_limits<LONG>::max()) {
        value->vt = VT_I4;
        value->lVal = static_cast<LONG>(number);
    } else {
        value->vt = VT_R8;
        value->dblVal = static_cast<double>(number);
    }
}

}  // namespace ado
