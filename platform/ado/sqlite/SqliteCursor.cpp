#include "platform/ado/sqlite/SqliteCursor.h"

#include <string>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/sqlite/Errors.h"
#include "platform/ado/sqlite/Values.h"
#include "platform/com/ErrorInfo.h"

namespace ado::sqlite {
namespace {
HRESULT RowVanished() {
    com::SetErrorInfo(DB_E_DELETEDROW, "the row is no longer in the table (deleted meanwhile)");
    return DB_E_DELETEDROW;
}

// Out of the way of every column read, which never fails these checks.
[[gnu::noinline, gnu::cold]] HRESULT NoCurrentRow() {
    com::SetErrorInfo(ADO_E_NOCURRENTRECORD, "no current row");
    return ADO_E_NOCURRENTRECORD;
}

[[gnu::noinline, gnu::cold]] HRESULT NoColumn(int index) {
    com::SetErrorInfo(ADO_E_ITEMNOTFOUND, "no column " + std::to_string(index));
    return ADO_E_ITEMNOTFOUND;
}
}  // namespace

SqliteCursor::SqliteCursor(Database db, Statement query, Statement lookup, Statement remove)
    : m_db(std::move(db)),
      m_query(std::move(query)),
      m_lookup(std::move(lookup)),
      m_remove(std::move(remove)),
      m_columns(sqlite3_column_count(m_query.get()) - (Keyed() ? 1 : 0)) {}

HRESULT SqliteCursor::StepQuery(bool& gotRow) {
    const int result = sqlite3_step(m_query.get());
    if (result == SQLITE_ROW) {
        ++m_queryRow;
        gotRow = true;
        return S_OK;
    }
    gotRow = false;
    // Reset also after the last row, so the query holds no read lock while the user looks.
    sqlite3_reset(m_query.get());
    m_queryRow = -1;
    if (result == SQLITE_DONE)
        return S_OK;
    return Fail(m_db.get(), result);
}

HRESULT SqliteCursor::SeekQuery(std::int64_t row) {
    // SQLite steps only forward, so going from row 7 to row 3 means a reset to -1 and four steps.
    if (m_queryRow > row) {
        sqlite3_reset(m_query.get());
        m_queryRow = -1;
    }
    while (m_queryRow < row) {
        bool gotRow = false;
        if (const HRESULT hr = StepQuery(gotRow); FAILED(hr))
            return hr;
        if (!gotRow)
            return RowVanished();
    }
    return S_OK;
}

HRESULT SqliteCursor::Next(bool& onRow) {
    onRow = false;
    const std::int64_t target = m_position + 1;
    if (target < m_seen) {
        m_position = target;
        onRow = true;
        return S_OK;
    }
    if (m_finished) {
        m_position = m_seen;
        return S_OK;
    }
    if (m_queryRow != m_seen - 1 - m_removed) {
        if (const HRESULT hr = SeekQuery(m_seen - 1 - m_removed); FAILED(hr))
            return hr;
    }
    bool gotRow = false;
    if (const HRESULT hr = StepQuery(gotRow); FAILED(hr))
        return hr;
    if (gotRow) {
        if (Keyed())
            m_rowids.push_back(sqlite3_column_int64(m_query.get(), 0));
        ++m_seen;
    } else {
        m_finished = true;
    }
    m_position = target;
    onRow = gotRow;
    return S_OK;
}

HRESULT SqliteCursor::Previous(bool& onRow) {
    if (m_position >= 0)
        --m_position;
    onRow = m_position >= 0;
    return S_OK;
}

HRESULT SqliteCursor::LookUp() {
    if (m_lookupRow == m_position)
        return S_OK;
    // SQLite rejects a bind on a statement that is still on a row, so the reset comes first.
    sqlite3_reset(m_lookup.get());
    m_lookupRow = -1;
    sqlite3_bind_int64(m_lookup.get(), 1, m_rowids[static_cast<std::size_t>(m_position)]);
    const int result = sqlite3_step(m_lookup.get());
    if (result == SQLITE_ROW) {
        m_lookupRow = m_position;
        return S_OK;
    }
    sqlite3_reset(m_lookup.get());
    return result == SQLITE_DONE ? RowVanished() : Fail(m_db.get(), result);
}

HRESULT SqliteCursor::Column(int index, VARIANT* value) {
    if (value == nullptr)
        return E_POINTER;
    VariantInit(value);
    if (m_position < 0 || m_position >= m_seen)
        return NoCurrentRow();
    if (index < 0 || index >= ColumnCount())
        return NoColumn(index);
    if (!Keyed()) {
        if (const HRESULT hr = SeekQuery(m_position); FAILED(hr))
            return hr;
        return ReadColumn(m_query.get(), index, value);
    }
    if (m_removed == 0 && m_position == m_queryRow)
        return ReadColumn(m_query.get(), index + 1, value);
    if (const HRESULT hr = LookUp(); FAILED(hr))
        return hr;
    return ReadColumn(m_lookup.get(), index, value);
}

HRESULT SqliteCursor::DeleteCurrent() {
    if (!m_remove)
        return E_NOTIMPL;
    if (m_position < 0 || m_position >= m_seen)
        return NoCurrentRow();
    sqlite3_stmt* row = m_query.get();
    int first = Keyed() ? 1 : 0;
    if (!Keyed()) {
        if (const HRESULT hr = SeekQuery(m_position); FAILED(hr))
            return hr;
    } else if (m_removed > 0 || m_position != m_queryRow) {
        if (const HRESULT hr = LookUp(); FAILED(hr))
            return hr;
        row = m_lookup.get();
        first = 0;
    }
    sqlite3_stmt* remove = m_remove.get();
    sqlite3_reset(remove);
    sqlite3_clear_bindings(remove);
    const int values = Keyed() ? 2 : 1;
    if (Keyed())
        sqlite3_bind_int64(remove, 1, m_rowids[static_cast<std::size_t>(m_position)]);
    // Bound as the values themselves, so a NULL, a BLOB or text that is not valid UTF-8
    // compares exactly as stored.
    for (int i = 0; i < m_columns; ++i)
        sqlite3_bind_value(remove, i + values, sqlite3_column_value(row, i + first));
    // The lookup's row is about to change. A statement still reading would keep this
    // connection in a read transaction, and SQLite does not wait for another writer to
    // finish when a reader asks to write (the two could wait for each other): the query
    // lets go too, and is run again up to where it stood when more rows are wanted.
    if (m_lookup) {
        sqlite3_reset(m_lookup.get());
        m_lookupRow = -1;
        sqlite3_reset(m_query.get());
        m_queryRow = -1;
    }
    // A view's own trigger does the deleting, which only the total count sees.
    const sqlite3_int64 before = sqlite3_total_changes64(m_db.get());
    const int result = sqlite3_step(remove);
    sqlite3_reset(remove);
    if (result != SQLITE_DONE)
        return Fail(m_db.get(), result);
    const bool gone =
        Keyed() ? sqlite3_changes64(m_db.get()) == 1 : sqlite3_total_changes64(m_db.get()) > before;
    if (!gone)
        return RowVanished();
    if (Keyed())
        ++m_removed;
    return S_OK;
}

}  // namespace ado::sqlite
