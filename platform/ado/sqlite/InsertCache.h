#pragma once
// INSERT statements that differ only in their literals (an import sends one per row)
// share one prepared statement: the literals become bound values, so SQLite parses the
// statement once instead of once per row. Anything this cannot bind exactly as the
// literal stands, and every failure, goes back to the ordinary path, which prepares the
// text itself and reports as it always does.

#include <map>
#include <string>
#include <string_view>

#include "platform/ado/sqlite/Handles.h"

namespace ado::sqlite {

class InsertCache {
  public:
    // True when `adapted` (the statement in SQLite's dialect) ran here and succeeded.
    bool Run(sqlite3* db, std::wstring_view adapted);
    void Clear() { m_shapes.clear(); }

  private:
    // The statement with its literals as parameters, by its text; a handful at most.
    std::map<std::string, Statement> m_shapes;
};

}  // namespace ado::sqlite
