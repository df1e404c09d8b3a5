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
    const HRESULT hr = TextValue(utf8, value);
    return hr == E_OUTOFMEMORY ? OutOfMemory() : hr;
}
}  // namespace

HRESULT ReadColumn(sqlite3_stmt* statement, int column, VARIANT* value) {
    VariantInit(value);
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: {
            WholeValue(sqlite3_column_int64(statement, column), value);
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
            // No text literal equals a BLOB, so its text is never what is stored.
            const void* bytes = sqlite3_column_blob(statement, column);
            const HRESULT hr = Text(bytes, sqlite3_column_bytes(statement, column), value);
            return FAILED(hr) ? hr : DB_S_ERRORSOCCURRED;
        }
        default:
            value->vt = VT_NULL;
            return S_OK;
    }
}

}  // namespace ado::sqlite
