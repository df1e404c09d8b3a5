#pragma once
// Owners of libsqlite3's handles. The database is shared: cursors keep it alive, so it
// closes when its session and its last statement are gone, in whatever order.

#include <memory>

#include <sqlite3.h>

namespace ado::sqlite {

using Database = std::shared_ptr<sqlite3>;

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

inline Database AdoptDatabase(sqlite3* db) {
    return Database(db, [](sqlite3* handle) { sqlite3_close_v2(handle); });
}

}  // namespace ado::sqlite
