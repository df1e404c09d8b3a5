#pragma once
// INSERT statements that differ only in their literals (an import sends one per row)
// share one prepared statement: the literals become bound values, so SQLite parses the
// statement once instead of once per row. Anything this cannot bind exactly as the
// literal stands goes back to the ordinary path, which prepares the text itself. A run
// that fails is answered as failed and never run again: the failure (a full disk, say)
// may have made SQLite roll the whole transaction back, and running it again would then
// commit it on its own.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/sqlite/Handles.h"

namespace ado::sqlite {

class InsertCache {
  public:
    // When `adapted` (the statement in SQLite's dialect) ran here: SQLITE_DONE, or the
    // result code of its failure; nothing when it is left to the ordinary path.
    std::optional<int> Run(sqlite3* db, std::wstring_view adapted);
    void Clear() { m_shapes.clear(); }

  private:
    // The statement with its literals as parameters, by its text; a handful at most.
    std::map<std::string, Statement> m_shapes;
};

}  // namespace ado::sqlite
