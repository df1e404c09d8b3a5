/*
 * Holds one engine session and lends it to the recordsets that run statements on it. Open reads
 * the connection string, has ChooseEngine pick an engine and keeps the session that engine opens;
 * from then on a non-null m_session marks the connection as open. Open recordsets are listed in
 * m_recordsets through Attach and Detach, so that closing can end them before the session goes.
 * One transaction at most runs at a time, tracked in m_inTransaction, and AddRows is refused
 * outside it.
 */
#include "platform/ado/ConnectionObject.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/EngineChoice.h"
#include "platform/ado/Failure.h"
#include "platform/ado/RecordsetObject.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"

namespace ado {
namespace {
// The server as the log may show it: user information before an `@` (where a password
// could be written) is left out.
std::string ShownServer(std::wstring_view server) {
    const std::size_t scheme = server.find(L"://");
    const std::size_t start = scheme == std::wstring_view::npos ? 0 : scheme + 3;
    const std::size_t at = server.rfind(L'@');
    if (at != std::wstring_view::npos && at >= start) {
        return text::ToPrintable(text::ToUtf8(server.substr(0, start))) +
               "(user information left out)@" +
               text::ToPrintable(text::ToUtf8(server.substr(at + 1)));
    }
    return text::ToPrintable(text::ToUtf8(server));
}

HRESULT ClosedFailure(const char* call) {
    return ComponentFailure(call, ADO_E_OBJECTCLOSED,
                            "operation is not allowed when the connection is closed");
}
}  // namespace

HRESULT ConnectionObject::Create(IUnknown** created) {
    *created = new ConnectionObject();
    return S_OK;
}

// An attached recordset holds a reference to this object, so by the time the last reference is
// gone the list is empty and only the session and engine are left to end.
ConnectionObject::~ConnectionObject() {
    CloseSession();
}

HRESULT ConnectionObject::QueryInterface(REFIID iid, void** object) {
    return AnswerQuery(iid, object, {IID_IDispatch, IID_Connection});
}

HRESULT ConnectionObject::Open(BSTR connectionString, BSTR userId, BSTR password,
                               LONG /*options*/) {
    // EngineFailure keeps a text that is already recorded, so one left over from an earlier call
    // would be reported as the reason for this failure.
    com::ClearErrorInfo();
    if (m_session)
        return ComponentFailure("Connection.Open", DB_E_OBJECTOPEN,
                                "the connection is already open");
    ConnectionString parsed;
    std::size_t errorAt = 0;
    if (FAILED(ParseConnectionString(com::View(connectionString), parsed, errorAt))) {
        // The string holds the password: say where it went wrong, never what it says.
        return ComponentFailure(
            "Connection.Open", DB_E_BADINITSTRING,
            "malformed connection string at character " + std::to_string(errorAt + 1));
    }
    // A key missing from the string gives an empty value here, not a failure; what an empty server
    // means is decided in ChooseEngine.
    ConnectionInfo info{parsed.Get(L"ViaDB Remote Server"), parsed.Get(L"Initial Catalog"),
                        parsed.Get(L"User ID"), parsed.Get(L"Password")};
    // The separate arguments win over the string's own values, but only when they have text: a
    // null BSTR has length 0, so null and empty both leave the string's value in place.
    if (SysStringLen(userId) > 0)
        info.userId = com::View(userId);
    if (SysStringLen(password) > 0)
        info.password = com::View(password);
    const std::string call = "Connection.Open of server \"" + ShownServer(info.server) + "\"";
    // Engine and session stay in locals until both steps have succeeded, so a failed Open leaves
    // the connection closed and it can be tried again.
    std::unique_ptr<Engine> engine;
    if (const HRESULT hr = ChooseEngine(info.server, engine); FAILED(hr))
        return EngineFailure(call, hr);
    std::unique_ptr<Session> session;
    if (const HRESULT hr = engine->Open(info, session); FAILED(hr))
        return EngineFailure(call, hr);
    // Storing a null session would make Open answer success on a connection that every later call
    // takes for closed.
    if (!session)
        return ComponentFailure(call, E_UNEXPECTED, "the engine opened no session");
    m_engine = std::move(engine);
    m_session = std::move(session);
    return S_OK;
}

// The order matters: recordsets drop their cursors while the session is still there, then the
// session closes, then the engine goes. Abandon calls back into Detach, which shortens
// m_recordsets; that is what ends the loop, and why it takes the back element anew instead of
// iterating.
void ConnectionObject::CloseSession() {
    // Every open recordset holds a reference, and the caller of Close holds one, so
    // abandoning them cannot delete this object.
    while (!m_recordsets.empty())
        m_recordsets.back()->Abandon();
    if (m_session) {
        // A failing close is recorded and logged but does not stop the teardown; Close still
        // answers S_OK and the connection counts as closed.
        if (const HRESULT hr = m_session->Close(); FAILED(hr))
            EngineFailure("Connection.Close", hr);
    }
    m_session.reset();
    m_engine.reset();
    m_inTransaction = false;
}

HRESULT ConnectionObject::Close() {
    com::ClearErrorInfo();
    if (!m_session)
        return ClosedFailure("Connection.Close");
    CloseSession();
    return S_OK;
}

HRESULT ConnectionObject::get_State(LONG* state) {
    com::ClearErrorInfo();
    if (state == nullptr)
        return ComponentFailure("Connection.State", E_POINTER, "no place for the state");
    *state = m_session ? adStateOpen : adStateClosed;
    return S_OK;
}

HRESULT ConnectionObject::BeginTrans(LONG* level) {
    com::ClearErrorInfo();
    if (!m_session)
        return ClosedFailure("Connection.BeginTrans");
    // Transactions do not nest: a second BeginTrans is refused, which is why the level given back
    // below is 1 whenever a begin succeeds.
    if (m_inTransaction) {
        return ComponentFailure("Connection.BeginTrans", XACT_E_XTIONEXISTS,
                                "a transaction is already open on this connection");
    }
    if (const HRESULT hr = m_session->Begin(); FAILED(hr))
        return EngineFailure("Connection.BeginTrans", hr);
    // Set only after the engine has begun, so a failed begin leaves nothing to commit or roll
    // back.
    m_inTransaction = true;
    if (level != nullptr)
        *level = 1;
    return S_OK;
}

HRESULT ConnectionObject::CommitTrans() {
    return EndTransaction("Connection.CommitTrans", true);
}

HRESULT ConnectionObject::RollbackTrans() {
    return EndTransaction("Connection.RollbackTrans", false);
}

// Whatever the engine answers, the transaction is over: a failed commit has rolled back.
HRESULT ConnectionObject::EndTransaction(const char* call, bool commit) {
    com::ClearErrorInfo();
    if (!m_session)
        return ClosedFailure(call);
    if (!m_inTransaction)
        return ComponentFailure(call, XACT_E_NOTRANSACTION,
                                "no transaction is open on this connection");
    // Cleared before the engine is asked, so that after a failed commit BeginTrans works again,
    // while a further RollbackTrans answers XACT_E_NOTRANSACTION.
    m_inTransaction = false;
    const HRESULT hr = commit ? m_session->Commit() : m_session->Rollback();
    return FAILED(hr) ? EngineFailure(call, hr) : S_OK;
}

namespace {
// Names go into the statement as they stand, so only plain ones are taken.
bool IsPlainName(std::wstring_view name) {
    if (name.empty() || !(std::iswalpha(name.front()) || name.front() == L'_'))
        return false;
    // The 0x80 limit keeps letters of the current locale out. "item_2" passes; "2item" fails on
    // its first character and "a.b" on the dot.
    return std::all_of(name.begin(), name.end(),
                       [](wchar_t c) { return c < 0x80 && (std::iswalnum(c) || c == L'_'); });
}
}  // namespace

HRESULT ConnectionObject::AddRows(BSTR table, BSTR columns, const VARIANT* values, LONG rowCount) {
    const char* call = "Connection.AddRows";
    com::ClearErrorInfo();
    if (!m_session)
        return ClosedFailure(call);
    if (!m_inTransaction)
        return ComponentFailure(call, XACT_E_NOTRANSACTION,
                                "rows are added in bulk only inside a transaction");
    const std::wstring_view tableName = table != nullptr ? table : L"";
    std::vector<std::wstring> names;
    for (std::wstring_view rest = columns != nullptr ? columns : L"";;) {
        // With "id, name" the first turn takes "id" and leaves " name", which is trimmed; no comma
        // is left then, so substr takes the whole rest and the loop ends. An empty list or a
        // trailing comma yields an empty name, which IsPlainName refuses.
        const std::size_t comma = rest.find(L',');
        std::wstring_view name = rest.substr(0, comma);
        while (!name.empty() && name.front() == L' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == L' ')
            name.remove_suffix(1);
        if (!IsPlainName(name))
            return ComponentFailure(call, E_INVALIDARG, "a column name is not a plain name");
        names.emplace_back(name);
        if (comma == std::wstring_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (!IsPlainName(tableName))
        return ComponentFailure(call, E_INVALIDARG, "the table name is not a plain name");
    if (rowCount < 0 || (rowCount > 0 && values == nullptr))
        return ComponentFailure(call, E_INVALIDARG, "no values for the rows");
    // Tested after the names, so a bad name is reported even when there are no rows to add.
    if (rowCount == 0)
        return S_OK;
    const HRESULT hr = m_session->AddRows(std::wstring(tableName), names, values,
                                          static_cast<std::size_t>(rowCount));
    // Handed back bare, without the text and log entry EngineFailure would add, so the caller can
    // tell an engine without bulk adding from one that failed at it.
    if (hr == E_NOTIMPL)
        return hr;
    return FAILED(hr) ? EngineFailure(call, hr) : S_OK;
}

// The list holds plain pointers and no references, so a recordset has to detach before it is
// destroyed; its Abandon does that.
void ConnectionObject::Attach(RecordsetObject* recordset) {
    m_recordsets.push_back(recordset);
}

void ConnectionObject::Detach(RecordsetObject* recordset) {
    std::erase(m_recordsets, recordset);
}

}  // namespace ado
