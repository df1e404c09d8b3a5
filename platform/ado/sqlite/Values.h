#pragma once
// One column of a SQLite row as a VARIANT: TEXT and BLOB as VT_UTF8 (the bytes, which
// read as UTF-8 with invalid bytes as U+FFFD), INTEGER as VT_I4 when it fits 32 bits and VT_R8
// otherwise, REAL as VT_R8, NULL as VT_NULL. A BLOB, invalid text and text cut at the size bound
// answer DB_S_ERRORSOCCURRED: not exactly what is stored.

#include <sqlite3.h>

#include "platform/com/Variant.h"

namespace ado::sqlite {

HRESULT ReadColumn(sqlite3_stmt* statement, int column, VARIANT* value);

}  // namespace ado::sqlite
