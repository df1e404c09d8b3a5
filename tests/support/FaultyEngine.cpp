/*
 * Wraps a real database engine in three layers, engine, session and cursor, each owning its real
 * counterpart and handing out wrapped objects in turn. Before passing on a call that counts, a
 * layer asks the one shared FaultInjector, which numbers the call and answers either S_OK or the
 * failure to return instead. Transaction calls go straight through and take no number. The scheme
 * has to be registered before a connection names it, and a test then arms the injector, runs its
 * action and asks whether the fault fired. The injector's state sits behind one mutex and lasts
 * for the whole process, so settings carry over from test to test.
 */
#include "tests/support/FaultyEngine.h"

#include <sqlite3.h>

#include <memory>
#include <utility>

#include "platform/ado/EngineChoice.h"
#include "platform/ado/kit/Engine.h"
#include "platform/ado/sqlite/Errors.h"
#include "platform/ado/sqlite/SqliteEngine.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf8.h"

namespace testing_support {
namespace {

class FaultyCursor final : public ado::Cursor {
  public:
    explicit FaultyCursor(std::unique_ptr<ado::Cursor> real) : m_real(std::move(real)) {}

    HRESULT Next(bool& onRow) override { return Step(onRow, true); }
    HRESULT Previous(bool& onRow) override { return Step(onRow, false); }
    int ColumnCount() const override { return m_real->ColumnCount(); }
    // On an injected failure the caller's value is set to empty, so clearing it afterwards is well
    // defined. The real cursor is not asked at all.
    HRESULT Column(int index, VARIANT* value) override {
        if (const HRESULT hr =
                FaultInjector::Instance().Count(EngineCall::Column, nullptr, 0, index);
            FAILED(hr)) {
            if (value != nullptr)
                VariantInit(value);
            return hr;
        }
        return m_real->Column(index, value);
    }
    // The title is read before the delete, while the row is still there, and logged only once the
    // delete has succeeded. The read goes to the real cursor directly, so it takes no call number
    // and cannot be the one that fails by injection. If it fails, the delete still goes ahead and
    // the entry has no title.
    HRESULT DeleteCurrent() override {
        if (const HRESULT hr = FaultInjector::Instance().Count(EngineCall::Delete); FAILED(hr))
            return hr;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): Column initialises it
        VARIANT title;
        const HRESULT read = m_real->Column(0, &title);
        const std::wstring named = SUCCEEDED(read) ? com::VariantText(title) : L"";
        VariantClear(&title);
        const HRESULT hr = m_real->DeleteCurrent();
        if (SUCCEEDED(hr))
            FaultInjector::Instance().Record(L"DELETE ROW " + named);
        return hr;
    }

  private:
    // Both directions share one count, raised before the injector is asked: Next, Next, Previous
    // are steps 1, 2 and 3. A step that fails by injection keeps its number, but the real cursor
    // does not move.
    HRESULT Step(bool& onRow, bool forward) {
        ++m_steps;
        if (const HRESULT hr = FaultInjector::Instance().Count(EngineCall::Step, nullptr, m_steps);
            FAILED(hr)) {
            onRow = false;
            return hr;
        }
        return forward ? m_real->Next(onRow) : m_real->Previous(onRow);
    }

    std::unique_ptr<ado::Cursor> m_real;
    int m_steps = 0;
};

class FaultySession final : public ado::Session {
  public:
    explicit FaultySession(std::unique_ptr<ado::Session> real) : m_real(std::move(real)) {}

    // The result is emptied first, so a failed call leaves no old cursor behind. A real cursor is
    // wrapped whenever one comes back, and rows stays null when there is none.
    HRESULT Execute(const std::wstring& statement, std::unique_ptr<ado::Cursor>& rows) override {
        rows.reset();
        if (const HRESULT hr = FaultInjector::Instance().Count(EngineCall::Execute, &statement);
            FAILED(hr)) {
            return hr;
        }
        std::unique_ptr<ado::Cursor> real;
        const HRESULT hr = m_real->Execute(statement, real);
        if (real)
            rows = std::make_unique<FaultyCursor>(std::move(real));
        return hr;
    }
    // These three are not counted, so an armed number never lands on them.
    HRESULT Begin() override { return m_real->Begin(); }
    HRESULT Commit() override { return m_real->Commit(); }
    HRESULT Rollback() override { return m_real->Rollback(); }
    // A failed close leaves the real session to its destructor, which closes the file.
    HRESULT Close() override {
        if (const HRESULT hr = FaultInjector::Instance().Count(EngineCall::Close); FAILED(hr))
            return hr;
        return m_real->Close();
    }

  private:
    std::unique_ptr<ado::Session> m_real;
};

class FaultyEngine final : public ado::Engine {
  public:
    FaultyEngine(std::unique_ptr<ado::Engine> real, std::wstring_view location)
        : m_real(std::move(real)), m_location(location) {}

    // The caller's connection info stays as it was; only the copy given to the real engine has its
    // server value replaced.
    HRESULT Open(const ado::ConnectionInfo& info, std::unique_ptr<ado::Session>& session) override {
        session.reset();
        if (const HRESULT hr = FaultInjector::Instance().Count(EngineCall::Open); FAILED(hr))
            return hr;
        // The real engine reads its own server value, without the scheme in front.
        ado::ConnectionInfo inner = info;
        inner.server = m_location;
        std::unique_ptr<ado::Session> real;
        const HRESULT hr = m_real->Open(inner, real);
        if (real)
            session = std::make_unique<FaultySession>(std::move(real));
        return hr;
    }

  private:
    std::unique_ptr<ado::Engine> m_real;
    std::wstring m_location;
};

// A location that starts with a slash is a folder for SQLite, and anything else, an empty one
// included, goes to the usual engine choice. When that choice fails, its code is returned and the
// caller's engine is left untouched.
HRESULT MakeFaultyEngine(std::wstring_view location, std::unique_ptr<ado::Engine>& engine) {
    std::unique_ptr<ado::Engine> real;
    if (!location.empty() && location.front() == L'/') {
        real = ado::sqlite::MakeEngine(std::filesystem::path(text::ToUtf8(location)));
    } else if (const HRESULT hr = ado::ChooseEngine(location, real); FAILED(hr)) {
        return hr;
    }
    engine = std::make_unique<FaultyEngine>(std::move(real), location);
    return S_OK;
}

}  // namespace

std::string_view CallName(EngineCall call) {
    switch (call) {
        case EngineCall::Open:
            return "open";
        case EngineCall::Execute:
            return "execute";
        case EngineCall::Step:
            return "step";
        case EngineCall::Column:
            return "column";
        case EngineCall::Close:
            return "close";
        case EngineCall::Delete:
            return "delete";
    }
    return "?";
}

// Only the detail that belongs to the kind of call is added. A statement is cut after 24 bytes of
// UTF-8: "SELECT * FROM Video" has 19 and is shown whole, a longer one ends in "...".
std::string InjectedFault::Describe() const {
    std::string text(CallName(call));
    if (call == EngineCall::Execute) {
        const std::string sql = text::ToUtf8(statement);
        text += " " + (sql.size() > 24 ? sql.substr(0, 24) + "..." : sql);
    } else if (call == EngineCall::Step) {
        text += " " + std::to_string(cursorStep);
    } else if (call == EngineCall::Column) {
        text += " " + std::to_string(column);
    }
    return text;
}

// Built on first use and shared by the wrappers and the tests, which is how a test reaches engines
// it did not create itself.
FaultInjector& FaultInjector::Instance() {
    static FaultInjector injector;
    return injector;
}

// One result per EngineCall, in the order of its enumerators, since the enumerator's value is the
// index. A new kind of call needs an entry here and a larger array.
FaultInjector::FaultInjector()
    : m_results{SQLITE_CANTOPEN, SQLITE_BUSY,  SQLITE_IOERR,
                SQLITE_NOMEM,    SQLITE_IOERR, SQLITE_BUSY} {}

// Forgets the earlier fault, but keeps the result codes and the recorded statements. Arm(0)
// restarts the count with no failure to come.
void FaultInjector::Arm(int n) {
    std::lock_guard guard(m_lock);
    m_armed = n;
    m_calls = 0;
    m_fault.reset();
}

// The fault stays, so Fired and Fault still answer for the run just ended.
void FaultInjector::Disarm() {
    std::lock_guard guard(m_lock);
    m_armed = 0;
}

int FaultInjector::Calls() const {
    std::lock_guard guard(m_lock);
    return m_calls;
}

bool FaultInjector::Fired() const {
    std::lock_guard guard(m_lock);
    return m_fault.has_value();
}

std::optional<InjectedFault> FaultInjector::Fault() const {
    std::lock_guard guard(m_lock);
    return m_fault;
}

// Holds until it is set again; neither Arm nor Disarm brings the default back.
void FaultInjector::SetResult(EngineCall call, int sqliteResult) {
    std::lock_guard guard(m_lock);
    m_results[static_cast<int>(call)] = sqliteResult;
}

// The list is cleared when switching off as well as on, so Statements must be read first.
void FaultInjector::RecordStatements(bool on) {
    std::lock_guard guard(m_lock);
    m_recording = on;
    m_statements.clear();
}

void FaultInjector::Record(std::wstring entry) {
    std::lock_guard guard(m_lock);
    if (m_recording)
        m_statements.push_back(std::move(entry));
}

std::vector<std::wstring> FaultInjector::Statements() const {
    std::lock_guard guard(m_lock);
    return m_statements;
}

// Numbers the call and decides its fate in one locked step, so two threads cannot get the same
// number. After Arm(3), calls 1 and 2 pass, 3 fails and 4 passes again: the count has gone by, so
// a fault fires once per Arm.
HRESULT FaultInjector::Count(EngineCall call, const std::wstring* statement, int cursorStep,
                             int column) {
    std::lock_guard guard(m_lock);
    ++m_calls;
    // Only statements that pass are kept; the failing one goes into the fault instead. The list is
    // appended to directly because Record would lock the same mutex again.
    if (m_armed == 0 || m_calls != m_armed) {
        if (m_recording && statement != nullptr)
            m_statements.push_back(*statement);
        return S_OK;
    }
    InjectedFault fault;
    fault.number = m_calls;
    fault.call = call;
    fault.statement = statement != nullptr ? *statement : std::wstring();
    fault.cursorStep = cursorStep;
    fault.column = column;
    // The real engine's mapping and message, so the fault looks like SQLite's own.
    fault.code = ado::sqlite::Fail(nullptr, m_results[static_cast<int>(call)],
                                   "injected fault, call " + std::to_string(m_calls));
    m_fault = fault;
    return fault.code;
}

void RegisterFaultyEngine() {
    ado::RegisterEngine(L"faulty", MakeFaultyEngine);
}

// The folder should be absolute: without a leading slash the location would go to the usual engine
// choice rather than to SQLite.
std::string FaultyServer(const std::filesystem::path& dir) {
    return "faulty:" + dir.string();
}

}  // namespace testing_support
