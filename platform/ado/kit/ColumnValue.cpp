#include "platform/ado/kit/ColumnValue.h"

#include <limits>
#include <string>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/text/Utf8.h"

namespace ado {
namespace {
// Two plain loops the compiler turns into vector code.
bool IsAscii(std::string_view text) {
    unsigned char seen = 0;
    for (char c : text)
        seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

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
    BSTR text = nullptr;
    if (IsAscii(utf8)) {
        // Most text is ASCII: widen it straight into the BSTR, without a decoded copy.
        text = SysAllocStringLen(nullptr, static_cast<UINT>(utf8.size()));
        if (text != nullptr) {
            for (std::size_t i = 0; i < utf8.size(); ++i)
                text[i] = static_cast<unsigned char>(utf8[i]);
        }
    } else {
        // Decoded straight into the BSTR (never more characters than bytes), then trimmed.
        text = SysAllocStringLen(nullptr, static_cast<UINT>(utf8.size()));
        if (text != nullptr) {
            std::size_t invalid = 0;
            const UINT length = static_cast<UINT>(text::DecodeUtf8(utf8, text, &invalid));
            SysReAllocStringLen(&text, text, length);
            exact = exact && invalid == 0;
        }
    }
    if (text == nullptr)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = text;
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
