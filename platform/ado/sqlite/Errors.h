#pragma once
// libsqlite3 result codes as the component's failure codes, with SQLite's own message
// recorded as the thread's error info.

#include <string_view>

#include <sqlite3.h>

#include "platform/com/HResult.h"

namespace ado::sqlite {

// The code for a failed call on `db` (its last error message is used; `db` may be null).
HRESULT CodeFor(int result, std::string_view message);

// Maps `result`, records "<message>" (with `context` in front when given) and answers the code.
HRESULT Fail(sqlite3* db, int result, std::string_view context = {});

}  // namespace ado::sqlite
