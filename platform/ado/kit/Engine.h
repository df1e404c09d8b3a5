#pragma once
// The one narrow interface between the data-access component and a database engine.
// An engine lives in its own folder (sqlite/, postgres/) and registers itself under the
// schemes of the server values it serves (EngineRegistry.h). Statements reach the engine
// exactly as the program wrote them (T-SQL); each engine adapts that dialect itself.
//
// Every call answers an HRESULT. On failure the engine records its own error text with
// com::SetErrorInfo (never a password) and answers the most specific code of
// FailureCodes.h.

#include <memory>
#include <string>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

namespace ado {

struct ConnectionInfo {
    std::wstring server;   // "ViaDB Remote Server", unchanged
    std::wstring catalog;  // "Initial Catalog"
    std::wstring userId;
    std::wstring password;
};

// The rows of one query. A new cursor stands before the first row; Next() moves onto it.
// Stepping back must work from any position without the engine holding every row.
class Cursor {
  public:
    virtual ~Cursor() = default;
    // Moves one row forward; `onRow` false once past the last row (and then stays there).
    virtual HRESULT Next(bool& onRow) = 0;
    // Moves one row back; `onRow` false once before the first row.
    virtual HRESULT Previous(bool& onRow) = 0;
    virtual int ColumnCount() const = 0;
    // The current row's column as VT_BSTR or VT_UTF8, VT_I4, VT_R8 or VT_NULL (the caller
    // clears it); DB_S_ERRORSOCCURRED when the value is not exactly what is stored.
    virtual HRESULT Column(int index, VARIANT* value) = 0;
    // Deletes the table row the cursor stands on, by the engine's own row identity, and only
    // while that row still holds every value the cursor read; DB_E_DELETEDROW when it does
    // not (another program changed or removed it). Rows that are not one table's rows (a
    // join, a computed column) cannot be deleted this way: E_NOTIMPL.
    virtual HRESULT DeleteCurrent() { return E_NOTIMPL; }
};

// The component destroys every cursor of a session before it closes or destroys it.
class Session {
  public:
    virtual ~Session() = default;
    // Runs one statement. A statement that returns rows gives a cursor; any other leaves
    // `rows` empty.
    virtual HRESULT Execute(const std::wstring& statement, std::unique_ptr<Cursor>& rows) = 0;
    // The program's own transaction. The component calls Begin only when none is open and
    // Commit or Rollback only after a successful Begin. Cursors opened before Begin may be
    // ended by it; cursors opened inside the transaction keep working until it ends.
    // Adds `rowCount` rows to `table`'s `columns` (plain names) inside the program's open
    // transaction, by one statement prepared for them all. `values` holds each row's values
    // in column order: VT_BSTR, VT_I4, VT_R8 or VT_NULL. After a failure some of the rows
    // may stand in the transaction: the caller rolls it back. An engine without such a way
    // answers E_NOTIMPL before writing anything.
    virtual HRESULT AddRows(const std::wstring& table, const std::vector<std::wstring>& columns,
                            const VARIANT* values, std::size_t rowCount) {
        (void)table, (void)columns, (void)values, (void)rowCount;
        return E_NOTIMPL;
    }
    virtual HRESULT Begin() = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Rollback() = 0;
    virtual HRESULT Close() = 0;
};

class Engine {
  public:
    virtual ~Engine() = default;
    virtual HRESULT Open(const ConnectionInfo& info, std::unique_ptr<Session>& session) = 0;
};

}  // namespace ado
