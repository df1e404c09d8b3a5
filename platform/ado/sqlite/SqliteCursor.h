#pragma once
// The rows of one SQLite query, walked without holding them in memory.
//
// For `SELECT * FROM <table>` the query runs as `SELECT rowid, * FROM <table>` (the rowid
// hidden) and the cursor keeps the rowid of every row it has passed, 8 bytes a row. A
// step forward is one sqlite3_step; a step back only moves the position. A column is
// read when it is asked for: from the running query when the cursor stands on its row,
// otherwise from a prepared lookup by rowid. A row that another program deleted after the
// cursor passed it keeps its place; reading its columns answers DB_E_DELETEDROW. Such a
// cursor also deletes its current row, by rowid and only while the row holds every value
// read from it; a cursor over a table or view without rowids deletes by the values alone.
//
// Any other query has no lookup: going back to an earlier row runs it again and steps
// forward to that position. Rows that other programs added or deleted meanwhile shift
// what stands at a position; a position past the query's new end answers DB_E_DELETEDROW.

#include <cstdint>
#include <vector>

#include "platform/ado/kit/Engine.h"
#include "platform/ado/sqlite/Handles.h"

namespace ado::sqlite {

class SqliteCursor final : public Cursor {
  public:
    // With a `lookup`, the first column of `query` is the rowid and `lookup` answers the
    // rest of the row for the rowid bound to its parameter 1; `remove` then deletes the row
    // of the rowid bound to parameter 1 while its columns are the values bound after it.
    // Without a lookup, `remove` deletes the rows whose columns are the values bound.
    SqliteCursor(Database db, Statement query, Statement lookup, Statement remove = {});

    HRESULT Next(bool& onRow) override;
    HRESULT Previous(bool& onRow) override;
    int ColumnCount() const override { return m_columns; }
    HRESULT Column(int index, VARIANT* value) override;
    HRESULT DeleteCurrent() override;

  private:
    bool Keyed() const { return m_lookup != nullptr; }
    HRESULT StepQuery(bool& gotRow);
    // Puts the query back on row `row` (rerun mode).
    HRESULT SeekQuery(std::int64_t row);
    HRESULT LookUp();

    Database m_db;
    Statement m_query;
    Statement m_lookup;
    Statement m_remove;
    int m_columns;
    std::int64_t m_position = -1;   // -1 before the first row, m_seen past the last
    std::int64_t m_seen = 0;        // rows the query has delivered so far
    bool m_finished = false;        // the query has delivered its last row
    std::int64_t m_queryRow = -1;   // the row the query stands on, -1 when on none
    std::int64_t m_lookupRow = -1;  // the row the lookup stands on, -1 when on none
    // Rows deleted through this cursor, all among those seen: the query, run again, has
    // that many fewer rows before the one it stands on.
    std::int64_t m_removed = 0;
    std::vector<sqlite3_int64> m_rowids;
};

}  // namespace ado::sqlite
