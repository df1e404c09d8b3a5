#pragma once
// One open SQLite database file.

#include <string>
#include <vector>

#include "platform/ado/kit/Engine.h"
#include "platform/ado/sqlite/Handles.h"
#include "platform/ado/sqlite/InsertCache.h"

namespace ado::sqlite {

class SqliteSession final : public Session {
  public:
    explicit SqliteSession(Database db) : m_db(std::move(db)) {}

    HRESULT Execute(const std::wstring& statement, std::unique_ptr<Cursor>& rows) override;
    HRESULT AddRows(const std::wstring& table, const std::vector<std::wstring>& columns,
                    const VARIANT* values, std::size_t rowCount) override;
    HRESULT Begin() override;
    HRESULT Commit() override;
    HRESULT Rollback() override;
    HRESULT Close() override;

  private:
    // The database open, and the program's transaction not ended by SQLite itself.
    HRESULT Writable();
    HRESULT RunOwn(const char* sql);
    // Prepares without recording a failure; for statements of our own that may not apply.
    bool Prepare(const std::string& sql, Statement& prepared);
    HRESULT Run(sqlite3_stmt* statement);
    std::unique_ptr<Cursor> MakeCursor(const std::wstring& adapted, Statement query);
    Statement Removal(std::string head, sqlite3_stmt* query, int first);

    Database m_db;
    // Inside the program's own transaction (Begin succeeded, no Commit or Rollback yet).
    bool m_work = false;
    // Destroyed before m_db: its statements are finalized first.
    InsertCache m_inserts;
    // The last bulk insert, kept for the next batch of the same table and columns.
    std::string m_bulkText;
    Statement m_bulk;
    std::vector<std::string> m_bulkTexts;  // AddRows' texts of one row, in UTF-8
};

}  // namespace ado::sqlite
