#include "platform/ado/sqlite/Values.h"

#include <string_view>

#include "platform/ado/kit/ColumnValue.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/com/ErrorInfo.h"

namespace ado::sqlite {
namespace {
HRESULT OutOfMemory() {
    com::SetErrorInfo(E_OUTOFMEMORY, "out of memory for a column value");
    return E_OUTOFMEMORY;
}

HRESULT Text(const void* bytes, int size, VARIANT* value) {
    const std::string_view utf8(static_cast<const char*>(bytes), size > 0 ? size : 0);
    const HRESULT hr = Utf8TextValue(utf8, value);
    return hr == E_OUTOFMEMORY ? OutOfMemory() : hr;
}
}  // namespace

// The column is fetched once and read through its value: each sqlite3_column_* call
// would look the column up again. A connection is used by one thread at a time, which
// is what reading the column's value directly needs.
HRESULT ReadColumn(sqlite3_stmt* statement, int column, VARIANT* value) {
    VariantInit(value);
    sqlite3_value* const stored = sqlite3_column_value(statement, column);
    switch (sqlite3_value_type(stored)) {
        case SQLITE_INTEGER: {
            WholeValue(sqlite3_value_int64(stored), value);
            return S_OK;
        }
        case SQLITE_FLOAT:
            value->vt = VT_R8;
            value->dblVal = sqlite3_value_double(stored);
            return S_OK;
        case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_value_text(stored);
            return Text(text, sqlite3_value_bytes(stored), value);
        }
        case SQLITE_BLOB: {
            // No text literal equals a BLOB, so its text is never what is stored.
            const void* bytes = sqlite3_value_blob(stored);
            const HRESULT hr = Text(bytes, sqlite3_value_bytes(stored), value);
            return FAILED(hr) ? hr : DB_S_ERRORSOCCURRED;
        }
        default:
            value->vt = VT_NULL;
            return S_OK;
    }
}

}  // namespace ado::sqlite
