#pragma once
// A test engine under the scheme "faulty:" that passes every call through to a real
// engine and makes one chosen call fail, as SQLite's own fault simulation does: a test
// arms call number N, runs an action, and raises N until a run completes with no fault
// fired. Every engine call counts, of every kind: opening a session, executing a
// statement (prepare and run), stepping a cursor either way, reading a column, closing a
// session. The failing call does nothing and answers the code the SQLite engine gives for
// a realistic failure of that kind, with SQLite's message recorded as error info:
//   open     SQLITE_CANTOPEN  DB_E_CANNOTCONNECT  "unable to open database file"
//   execute  SQLITE_BUSY      ADO_E_RESOURCELOCKED       "database is locked"
//   step     SQLITE_IOERR     E_FAIL            "disk I/O error"
//   column   SQLITE_NOMEM     E_OUTOFMEMORY     "out of memory"
//   close    SQLITE_IOERR     E_FAIL            "disk I/O error"
//   delete   SQLITE_BUSY      ADO_E_RESOURCELOCKED       "database is locked"
//
// Server values: "faulty:/DIR" is SQLite on DIR/<catalog>.db; "faulty:<server>" wraps
// whatever engine <server> chooses (for example "faulty:postgresql://127.0.0.1:5432").
// The injector also keeps, on request, every statement that reached the engine, and for
// each positioned delete that landed "DELETE ROW " and the title of the row.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"

namespace testing_support {

enum class EngineCall { Open, Execute, Step, Column, Close, Delete };
std::string_view CallName(EngineCall call);

// The call that failed.
struct InjectedFault {
    int number = 0;  // counted from the last Arm
    EngineCall call = EngineCall::Open;
    HRESULT code = S_OK;
    std::wstring statement;  // execute: the statement as the component sent it
    int cursorStep = 0;      // step: 1 for a cursor's first step (inside Recordset.Open)
    int column = -1;         // column: its index
    // "execute SELECT * FROM Video", "step 3", "column 0", ...
    std::string Describe() const;
};

class FaultInjector {
  public:
    static FaultInjector& Instance();

    // Call number n from now fails (n >= 1); the count starts again at 0.
    void Arm(int n);
    // No call fails from now on; the count goes on.
    void Disarm();
    int Calls() const;
    bool Fired() const;
    std::optional<InjectedFault> Fault() const;
    // The SQLite result code a failing call of this kind stands for.
    void SetResult(EngineCall call, int sqliteResult);

    void RecordStatements(bool on);
    std::vector<std::wstring> Statements() const;
    // Keeps an entry of the engine's own among the statements, when they are kept.
    void Record(std::wstring entry);

    // For the engine: counts one call and answers the failure to give, or S_OK to pass
    // the call through (the failure's error info is already recorded then).
    HRESULT Count(EngineCall call, const std::wstring* statement = nullptr, int cursorStep = 0,
                  int column = -1);

  private:
    FaultInjector();

    mutable std::mutex m_lock;
    int m_armed = 0;
    int m_calls = 0;
    std::optional<InjectedFault> m_fault;
    int m_results[6];
    bool m_recording = false;
    std::vector<std::wstring> m_statements;
};

// Registers the scheme "faulty" (idempotent).
void RegisterFaultyEngine();
// "faulty:" followed by the folder: SQLite on <dir>/test.db through the injector.
std::string FaultyServer(const std::filesystem::path& dir);

}  // namespace testing_support
