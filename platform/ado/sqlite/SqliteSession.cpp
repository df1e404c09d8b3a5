#include "platform/ado/sqlite/SqliteSession.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/kit/SqlTokens.h"
#include "platform/ado/sqlite/Dialect.h"
#include "platform/ado/sqlite/Errors.h"
#include "platform/ado/sqlite/SqliteCursor.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"

namespace ado::sqlite {
namespace {
// True when nothing but blanks and semicolons follow the first statement.
bool NothingMore(std::string_view tail) {
    const std::wstring rest = text::FromUtf8(tail);
    for (const sql::Token& token : sql::Tokenize(rest)) {
        if (sql::IsBlank(token))
            continue;
        if (token.kind == sql::TokenKind::Symbol && rest[token.offset] == L';')
            continue;
        return false;
    }
    return true;
}

// True when the probe's one row holds "integer", or when there is no row.
bool IntegerOrNothing(sqlite3_stmt* probe) {
    const int result = sqlite3_step(probe);
    if (result == SQLITE_DONE)
        return true;
    if (result != SQLITE_ROW)
        return false;
    const unsigned char* type = sqlite3_column_text(probe, 0);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libsqlite3's text is unsigned
    const auto* name = reinterpret_cast<const char*>(type);
    return name != nullptr && std::string_view(name) == "integer";
}

std::string QuotedName(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts)
        out += part;
    return out;
}

bool SameName(const char* name, std::string_view alias) {
    return text::EqualsNoCase(name != nullptr ? name : "", alias);
}
}  // namespace

HRESULT SqliteSession::Run(sqlite3_stmt* statement) {
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW)
        result = sqlite3_step(statement);
    return result == SQLITE_DONE ? S_OK : Fail(m_db.get(), result);
}

HRESULT SqliteSession::AddRows(const std::wstring& table, const std::vector<std::wstring>& columns,
                               const VARIANT* values, std::size_t rowCount) {
    if (const HRESULT hr = Writable(); FAILED(hr))
        return hr;
    std::string sql = "INSERT INTO " + QuotedName(text::ToUtf8(table)) + " (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + QuotedName(text::ToUtf8(columns[i]));
        marks += i == 0 ? "?" : ", ?";
    }
    sql += ") VALUES (" + marks + ")";
    if (sql != m_bulkText || !m_bulk) {
        m_bulk.reset();
        m_bulkText.clear();
        sqlite3_stmt* raw = nullptr;
        const int result = sqlite3_prepare_v3(m_db.get(), sql.c_str(), static_cast<int>(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        m_bulk.reset(raw);
        if (result != SQLITE_OK)
            return Fail(m_db.get(), result);
        m_bulkText = sql;
    }
    sqlite3_stmt* insert = m_bulk.get();
    // A text of its own for each column, its room reused row after row; bound without a
    // copy, so no binding may outlive this call.
    m_bulkTexts.resize(columns.size());
    const auto unbind = [insert](HRESULT hr) {
        sqlite3_clear_bindings(insert);
        return hr;
    };
    for (std::size_t row = 0; row < rowCount; ++row) {
        sqlite3_reset(insert);
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const VARIANT& value = values[row * columns.size() + column];
            const int index = static_cast<int>(column) + 1;
            int bound = SQLITE_OK;
            std::string& utf8 = m_bulkTexts[column];
            switch (value.vt) {
                case VT_BSTR:
                    utf8.clear();
                    text::AppendUtf8(
                        utf8, std::wstring_view(value.bstrVal != nullptr ? value.bstrVal : L"",
                                                SysStringLen(value.bstrVal)));
                    bound = sqlite3_bind_text(insert, index, utf8.data(),
                                              static_cast<int>(utf8.size()), SQLITE_STATIC);
                    break;
                case VT_I4:
                    bound = sqlite3_bind_int(insert, index, value.lVal);
                    break;
                case VT_R8:
                    bound = sqlite3_bind_double(insert, index, value.dblVal);
                    break;
                case VT_NULL:
                    bound = sqlite3_bind_null(insert, index);
                    break;
                default:
                    com::SetErrorInfo(DISP_E_TYPEMISMATCH, "a value of a type rows cannot hold");
                    return unbind(DISP_E_TYPEMISMATCH);
            }
            if (bound != SQLITE_OK)
                return unbind(Fail(m_db.get(), bound));
        }
        int result = SQLITE_ROW;
        while (result == SQLITE_ROW)
            result = sqlite3_step(insert);
        if (result != SQLITE_DONE) {
            // Reset leaves the failure's message on the connection to be reported.
            sqlite3_reset(insert);
            return unbind(Fail(m_db.get(), result));
        }
    }
    sqlite3_reset(insert);
    return unbind(S_OK);
}

HRESULT SqliteSession::Execute(const std::wstring& statement, std::unique_ptr<Cursor>& rows) {
    rows.reset();
    if (const HRESULT hr = Writable(); FAILED(hr))
        return hr;
    const std::wstring adapted = AdaptStatement(statement);
    if (const std::optional<int> ran = m_inserts.Run(m_db.get(), adapted))
        return *ran == SQLITE_DONE ? S_OK : Fail(m_db.get(), *ran);
    const std::string sql = text::ToUtf8(adapted);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int result =
        sqlite3_prepare_v2(m_db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    Statement prepared(raw);
    if (result != SQLITE_OK)
        return Fail(m_db.get(), result);
    if (!prepared) {
        com::SetErrorInfo(DB_E_ERRORSINCOMMAND, "the statement is empty");
        return DB_E_ERRORSINCOMMAND;
    }
    // SQLite would run the first statement and silently drop the rest.
    if (tail != nullptr && !NothingMore(tail)) {
        com::SetErrorInfo(DB_E_ERRORSINCOMMAND, "only one statement can be run at a time");
        return DB_E_ERRORSINCOMMAND;
    }
    if (sqlite3_column_count(prepared.get()) == 0)
        return Run(prepared.get());
    rows = MakeCursor(adapted, std::move(prepared));
    return S_OK;
}

std::unique_ptr<Cursor> SqliteSession::MakeCursor(const std::wstring& adapted, Statement query) {
    const std::optional<std::wstring> table = SelectAllTable(adapted);
    if (!table)
        return std::make_unique<SqliteCursor>(m_db, std::move(query), Statement());
    const int columns = sqlite3_column_count(query.get());
    const std::string name = text::ToUtf8(*table);
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        // A table with a column of that name hides the real rowid under it.
        bool shadowed = false;
        for (int i = 0; i < columns; ++i) {
            shadowed = shadowed || SameName(sqlite3_column_name(query.get(), i), alias);
        }
        if (shadowed)
            continue;
        Statement keyed;
        Statement lookup;
        Statement probe;
        const std::string key(alias);
        if (Prepare(Joined({"SELECT ", key, ", * FROM ", name}), keyed) &&
            Prepare(Joined({"SELECT * FROM ", name, " WHERE ", key, " = ?1"}), lookup) &&
            sqlite3_column_count(keyed.get()) == columns + 1 &&
            Prepare(Joined({"SELECT typeof(", key, ") FROM ", name, " LIMIT 1"}), probe) &&
            IntegerOrNothing(probe.get())) {
            return std::make_unique<SqliteCursor>(
                m_db, std::move(keyed), std::move(lookup),
                Removal(Joined({"DELETE FROM ", name, " WHERE ", key, " = ?1"}), query.get(), 2));
        }
    }
    // WITHOUT ROWID tables have no rowid, and a view's (where SQLite allows one) is NULL:
    // their rows are deleted by their values alone (a view's rows equal in every value
    // all go; a WITHOUT ROWID table has a primary key, so no two are equal).
    Statement removal = Removal(Joined({"DELETE FROM ", name, " WHERE 1"}), query.get(), 1);
    return std::make_unique<SqliteCursor>(m_db, std::move(query), Statement(), std::move(removal));
}

// `head` and a condition per column of `query`: the column IS the value bound at
// parameter `first` on; empty when it cannot be prepared (a view nobody can delete from).
Statement SqliteSession::Removal(std::string head, sqlite3_stmt* query, int first) {
    for (int i = 0; i < sqlite3_column_count(query); ++i) {
        const char* column = sqlite3_column_name(query, i);
        head += Joined({" AND ", QuotedName(column != nullptr ? column : ""), " IS ?",
                        std::to_string(i + first)});
    }
    Statement removal;
    if (!Prepare(head, removal))
        removal.reset();
    return removal;
}

bool SqliteSession::Prepare(const std::string& sql, Statement& prepared) {
    sqlite3_stmt* raw = nullptr;
    const int result =
        sqlite3_prepare_v2(m_db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    prepared.reset(raw);
    return result == SQLITE_OK && raw != nullptr;
}

HRESULT SqliteSession::Writable() {
    if (!m_db) {
        com::SetErrorInfo(ADO_E_OBJECTCLOSED, "the database is closed");
        return ADO_E_OBJECTCLOSED;
    }
    // SQLite rolls the whole transaction back by itself on some failures (a full disk, out
    // of memory); what follows would then commit row by row, outside the work.
    if (m_work && sqlite3_get_autocommit(m_db.get())) {
        com::SetErrorInfo(XACT_E_NOTRANSACTION,
                          "the transaction was rolled back after an earlier failure; nothing "
                          "more runs until it is ended");
        return XACT_E_NOTRANSACTION;
    }
    return S_OK;
}

HRESULT SqliteSession::RunOwn(const char* sql) {
    if (!m_db) {
        com::SetErrorInfo(ADO_E_OBJECTCLOSED, "the database is closed");
        return ADO_E_OBJECTCLOSED;
    }
    const int result = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr);
    return result == SQLITE_OK ? S_OK : Fail(m_db.get(), result);
}

// IMMEDIATE takes the write lock now, so another writer makes Begin wait or fail rather
// than a statement half-way through the work.
HRESULT SqliteSession::Begin() {
    const HRESULT hr = RunOwn("BEGIN IMMEDIATE");
    m_work = SUCCEEDED(hr);
    return hr;
}

// A commit that fails (busy past the timeout, disk full) leaves the transaction open in
// SQLite; it is rolled back so that the connection is never left inside it.
HRESULT SqliteSession::Commit() {
    const bool ended = m_work && m_db && sqlite3_get_autocommit(m_db.get());
    m_work = false;
    if (ended) {
        com::SetErrorInfo(XACT_E_COMMITFAILED,
                          "the transaction was rolled back after a failure in it; nothing of "
                          "it is committed");
        return XACT_E_COMMITFAILED;
    }
    const HRESULT hr = RunOwn("COMMIT");
    if (FAILED(hr) && m_db && !sqlite3_get_autocommit(m_db.get())) {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the rollback overwrites it
        const std::string text = com::LastErrorText();
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        com::SetErrorInfo(hr, text);
    }
    return hr;
}

// Some failures (disk full, out of memory) make SQLite roll back by itself.
HRESULT SqliteSession::Rollback() {
    m_work = false;
    if (m_db && sqlite3_get_autocommit(m_db.get()))
        return S_OK;
    return RunOwn("ROLLBACK");
}

HRESULT SqliteSession::Close() {
    m_inserts.Clear();
    m_bulk.reset();
    m_db.reset();
    return S_OK;
}

}  // namespace ado::sqlite
