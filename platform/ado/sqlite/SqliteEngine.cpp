#include "platform/ado/sqlite/SqliteEngine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/ado/kit/Cancel.h"
#include "platform/ado/kit/CreateNothing.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/sqlite/Errors.h"
#include "platform/ado/sqlite/SqliteSession.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/diagnostics/UserFolders.h"
#include "platform/text/Utf8.h"

namespace ado::sqlite {
namespace {
HRESULT CannotOpen(const std::string& what) {
    com::SetErrorInfo(DB_E_CANNOTCONNECT, what);
    return DB_E_CANNOTCONNECT;
}

// Reading the journal mode makes SQLite read the file's header, so a file that is not a
// database fails here rather than at the first statement. Write-ahead logging lets other
// programs write while a recordset stands on a row and this one reads.
HRESULT Prepare(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    int result = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &raw, nullptr);
    Statement mode(raw);
    if (result == SQLITE_OK)
        result = sqlite3_step(mode.get());
    if (result != SQLITE_ROW)
        return Fail(db, result);
    const unsigned char* current = sqlite3_column_text(mode.get(), 0);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libsqlite3's text is unsigned
    const auto* name = reinterpret_cast<const char*>(current);
    const bool wal = name != nullptr && std::strcmp(name, "wal") == 0;
    mode.reset();
    if (wal || sqlite3_db_readonly(db, "main") == 1)
        return S_OK;
    char* error = nullptr;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &error) != SQLITE_OK) {
        diag::Write("ado.sqlite", std::string("write-ahead log not enabled: ") +
                                      (error != nullptr ? error : "unknown error"));
    }
    sqlite3_free(error);
    return S_OK;
}

class SqliteEngine final : public Engine {
  public:
    explicit SqliteEngine(std::filesystem::path directory) : m_directory(std::move(directory)) {}

    HRESULT Open(const ConnectionInfo& info, std::unique_ptr<Session>& session) override {
        session.reset();
        if (!IsPlainName(info.catalog)) {
            com::SetErrorInfo(
                E_INVALIDARG,
                "the Initial Catalog must be a plain name: it names the database file");
            return E_INVALIDARG;
        }
        if (m_directory.empty())
            return CannotOpen("no folder for the database (HOME is not set)");
        std::filesystem::path file = m_directory / (text::ToUtf8(info.catalog) + ".db");
        // Only a file plainly not there is taken for an empty catalogue; one that cannot be
        // looked at, or a folder that could never be made, is opened as usual so its own
        // error is told.
        struct stat found {};
        const bool inMemory =
            CreateNothing() && ::stat(file.c_str(), &found) != 0 && errno == ENOENT;
        if (inMemory) {
            file = ":memory:";
        } else if (const std::error_code error = diag::MakePrivateFolders(m_directory)) {
            return CannotOpen("cannot create the data folder " + m_directory.string() + ": " +
                              error.message());
        }
        sqlite3* raw = nullptr;
        // A connection is used by one thread at a time, so SQLite need not lock each call.
        const int result = sqlite3_open_v2(file.c_str(), &raw,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                               SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
                                           nullptr);
        Database db = AdoptDatabase(raw);
        if (result != SQLITE_OK)
            return Fail(raw, result, file.string());
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        // A single step may run without end (a view whose next row never comes): SQLite
        // asks now and then whether the user wants to stop, and is interrupted if so.
        sqlite3_progress_handler(
            raw, kProgressOps, [](void*) { return ado::CancelRequested() ? 1 : 0; }, nullptr);
        if (const HRESULT hr = Prepare(raw); FAILED(hr)) {
            com::SetErrorInfo(hr, com::LastErrorText() + " (" + file.string() + ")");
            return hr;
        }
        session = std::make_unique<SqliteSession>(std::move(db));
        return S_OK;
    }

  private:
    std::filesystem::path m_directory;
};
}  // namespace

bool IsPlainName(std::wstring_view catalog) {
    if (catalog.empty() || catalog.find(L"..") != std::wstring_view::npos)
        return false;
    for (const wchar_t c : catalog) {
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::unique_ptr<Engine> MakeEngine(std::filesystem::path directory) {
    return std::make_unique<SqliteEngine>(std::move(directory));
}

}  // namespace ado::sqlite
