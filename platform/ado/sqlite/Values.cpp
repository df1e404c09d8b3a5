#include "platform/ado/sqlite/Values.h"

#include <string_view>

#include "platform/ado/kit/ColumnValue.h"
#include "platform/com/ErrorInfo.h"

namespace ado::sqlite {
namespace {
HRESULT OutOfMemory() {
    com::SetErrorInfo(E_OUTOFMEMORY, "out of memory for a column value");
    return E_OUTOFMEMORY;
}

HRESULT Text(const void* bytes, int size, VARIANT* value) {
    const std::string_view utf8(static_cast<const char*>(bytes), size > 0 ? size : 0);
    return TextValue(utf8, value) == E_OUTOFMEMORY ? OutOfMemory() : S_OK;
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
            const void* bytes = sqlite3_column_blob(statement, column);
            return Text(bytes, sqlite3_column_bytes(statement, column), value);
        }
        default:
            value->vt = VT_NULL;
            return S_OK;
    }
}

}  // namespace ado::sqlite
