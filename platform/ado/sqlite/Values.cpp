#include "platform/ado/sqlite/Values.h"

#include <limits>
#include <string>
#include <string_view>

#include "platform/com/ErrorInfo.h"
#include "platform/com/Text.h"

namespace ado::sqlite {
namespace {
HRESULT OutOfMemory() {
    com::SetErrorInfo(E_OUTOFMEMORY, "out of memory for a column value");
    return E_OUTOFMEMORY;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

HRESULT Text(const void* bytes, int size, VARIANT* value) {
    const std::string_view utf8(static_cast<const char*>(bytes), size > 0 ? size : 0);
    BSTR text = nullptr;
    if (IsAscii(utf8)) {
        // Most text is plain ASCII: widen it straight into the string, with no copy between.
        text = SysAllocStringLen(nullptr, static_cast<UINT>(utf8.size()));
        if (text == nullptr)
            return OutOfMemory();
        for (std::size_t i = 0; i < utf8.size(); ++i)
            text[i] = static_cast<wchar_t>(utf8[i]);
    } else {
        const std::wstring wide = com::FromUtf8(utf8);
        text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (text == nullptr)
            return OutOfMemory();
    }
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
}
}  // namespace

HRESULT ReadColumn(sqlite3_stmt* statement, int column, VARIANT* value) {
    VariantInit(value);
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 number = sqlite3_column_int64(statement, column);
            if (number >= std::numeric_limits<LONG>::min() &&
                number <= std::numeric_limits<LONG>::max()) {
                value->vt = VT_I4;
                value->lVal = static_cast<LONG>(number);
            } else {
                value->vt = VT_R8;
                value->dblVal = static_cast<double>(number);
            }
            return S_OK;
        }
        case SQLITE_FLOAT:
            value->vt = VT_R8;
            value->dblVal = sqlite3_column_double(statement, column);
            return S_OK;
        case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            return Text(text, sqlite3_column_bytes(statement, column), value);
        }
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_column_blob(statement, column);
            return Text(bytes, sqlite3_column_bytes(statement, column), value);
        }
        default:
            value->vt = VT_NULL;
            return S_OK;
    }
}

}  // namespace ado::sqlite
