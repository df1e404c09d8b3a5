/*
 * Turns SQLite results into the component's HRESULTs and leaves the explanation with the thread.
 * Fail picks a message, lets CodeFor choose the code from result and message together, then
 * records both, so a caller can return its answer directly.
 */
#include "platform/ado/sqlite/Errors.h"

#include <string>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/com/ErrorInfo.h"

namespace ado::sqlite {

HRESULT CodeFor(int result, std::string_view message) {
    // The low byte is the primary code; extended codes add detail above it. SQLITE_BUSY_SNAPSHOT
    // is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
    switch (result & 0xFF) {
        case SQLITE_ERROR:
            // SQLite has one code for every rejected statement; its message tells them apart.
            if (message.find("no such table") != std::string_view::npos)
                return DB_E_NOTABLE;
            if (message.find("already exists") != std::string_view::npos) {
                return DB_E_DUPLICATETABLEID;
            }
            return DB_E_ERRORSINCOMMAND;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ADO_E_RESOURCELOCKED;
        case SQLITE_READONLY:
            return DB_E_READONLY;
        case SQLITE_NOTADB:
            return ADO_E_OPENINGFILE;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return DB_E_CANNOTCONNECT;
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
            return DB_E_INTEGRITYVIOLATION;
        case SQLITE_INTERRUPT:
            return ADO_E_OPERATIONCANCELLED;
        case SQLITE_NOMEM:
            return E_OUTOFMEMORY;
        case SQLITE_FULL:
            return STG_E_MEDIUMFULL;
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
            return DB_E_ERRORSINCOMMAND;
        // SQLITE_OK and SQLITE_DONE would land here too and come out as a failure.
        default:
            return E_FAIL;
    }
}

HRESULT Fail(sqlite3* db, int result, std::string_view context) {
    // Copied at once, because the next call on the connection may overwrite SQLite's buffer.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    const HRESULT code = CodeFor(result, message);
    std::string text = "SQLite: " + message;
    if (!context.empty())
        text += " (" + std::string(context) + ")";
    com::SetErrorInfo(code, std::move(text));
    return code;
}

}  // namespace ado::sqlite
