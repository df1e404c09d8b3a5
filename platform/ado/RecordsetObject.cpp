/*
 * Runs a statement on a connection's session and walks the rows through the engine's cursor. A
 * non-null m_cursor means open; m_bof and m_eof say whether the position is before the first row
 * or past the last, and a row is current only when both are false. Close, the connection's own
 * closing and the destructor all end the rows through Abandon. Each successful opening gets a new
 * number in m_opening, by which field collections of earlier openings are told apart.
 */
#include "platform/ado/RecordsetObject.h"

#include "platform/ado/Failure.h"
#include "platform/ado/FieldObjects.h"
#include "platform/ado/kit/Cancel.h"
#include "platform/com/ErrorInfo.h"

namespace ado {
namespace {
HRESULT Closed(std::string_view call) {
    return ComponentFailure(call, ADO_E_OBJECTCLOSED,
                            "operation is not allowed when the recordset is closed");
}
HRESULT Cancelled(std::string_view call) {
    return ComponentFailure(call, ADO_E_OPERATIONCANCELLED,
                            "stopped: the user asked to close the program");
}
HRESULT NoRecord(std::string_view call) {
    return ComponentFailure(call, ADO_E_NOCURRENTRECORD,
                            "either BOF or EOF is true: there is no current row");
}
}  // namespace

HRESULT RecordsetObject::Create(IUnknown** created) {
    *created = new RecordsetObject();
    return S_OK;
}

// A held collection holds a reference to this recordset, so the one found here is unheld and
// ForgetFields deletes it. This can run inside that collection's own Release, which for this
// reason touches no member afterwards.
RecordsetObject::~RecordsetObject() {
    Abandon();
    if (m_fields != nullptr)
        ForgetFields();
}

// A held collection belongs to an earlier opening and now looks after itself.
void RecordsetObject::ForgetFields() {
    if (m_fields->Held())
        m_fields->Disown();
    else
        delete m_fields;
    m_fields = nullptr;
}

HRESULT RecordsetObject::QueryInterface(REFIID iid, void** object) {
    return AnswerQuery(iid, object, {IID_IDispatch, IID_Recordset});
}

HRESULT RecordsetObject::Open(VARIANT source, VARIANT activeConnection,
                              CursorTypeEnum /*cursorType*/, LockTypeEnum lockType,
                              LONG /*options*/) {
    constexpr std::string_view call = "Recordset.Open";
    com::ClearErrorInfo();
    if (m_cursor)
        return ComponentFailure(call, DB_E_OBJECTOPEN, "the recordset is already open");
    if (source.vt != VT_BSTR) {
        return ComponentFailure(call, ADO_E_INVALIDARGUMENT,
                                "the source must be the statement text");
    }
    // Only a Connection of this component can run statements; anything else (another
    // class registered under the id, a connection string) is refused.
    ConnectionObject* connection = nullptr;
    if (activeConnection.vt == VT_DISPATCH && activeConnection.pdispVal != nullptr) {
        connection = dynamic_cast<ConnectionObject*>(activeConnection.pdispVal);
    }
    // A connection that exists but is closed has no session and is refused with the same code as a
    // wrong object.
    if (connection == nullptr || connection->OpenSession() == nullptr) {
        return ComponentFailure(
            call, ADO_E_INVALIDCONNECTION,
            "the active connection is not an open connection of this component");
    }
    // The rows stay in a local until the first one has been fetched; a failure up to there leaves
    // the recordset closed and unattached.
    std::unique_ptr<Cursor> rows;
    const std::wstring statement(com::View(source.bstrVal));
    if (const HRESULT hr = connection->OpenSession()->Execute(statement, rows); FAILED(hr)) {
        return EngineFailure(call, hr);
    }
    if (!rows)
        return S_OK;  // not a query: the recordset stays closed
    bool onRow = false;
    // The cursor is moved to the first row at once, because callers expect a current row straight
    // after Open. An empty result shows here and sets both flags below.
    if (const HRESULT hr = rows->Next(onRow); FAILED(hr))
        return EngineFailure(call, hr);
    // This reference keeps the connection alive while the rows are open; Abandon gives it up.
    connection->AddRef();
    m_connection = com::Ptr<ConnectionObject>(connection);
    m_cursor = std::move(rows);
    m_columns = m_cursor->ColumnCount();
    // From here on, closing the connection abandons this recordset too.
    connection->Attach(this);
    // A Fields object made in opening 1 stays stale once opening 2 begins, even though the
    // recordset is open again.
    ++m_opening;
    m_bof = !onRow;
    m_eof = !onRow;
    m_readOnly = lockType == adLockReadOnly;
    return S_OK;
}

// m_connection is set just while the recordset is open, so a repeated call does nothing. The
// cursor is dropped before the connection reference, since the session it reads from could go with
// that reference. Field collections are left alone: they answer as closed until get_Fields or the
// destructor sorts them out.
void RecordsetObject::Abandon() {
    if (!m_connection)
        return;
    m_connection->Detach(this);
    m_cursor.reset();
    // Last: this may release the last reference to the connection.
    m_connection = {};
}

HRESULT RecordsetObject::Close() {
    com::ClearErrorInfo();
    if (!m_cursor)
        return Closed("Recordset.Close");
    Abandon();
    return S_OK;
}

HRESULT RecordsetObject::MoveNext() {
    constexpr std::string_view call = "Recordset.MoveNext";
    com::ClearErrorInfo();
    if (!m_cursor)
        return Closed(call);
    // Tested before the cursor moves, so a cancelled call leaves the position as it was. A loop
    // over many rows is thereby stopped at its next step.
    if (CancelRequested())
        return Cancelled(call);
    // Only the far end refuses: from before the first row MoveNext is allowed and leads to the
    // first row.
    if (m_eof)
        return NoRecord(call);
    bool onRow = false;
    if (const HRESULT hr = m_cursor->Next(onRow); FAILED(hr))
        return EngineFailure(call, hr);
    // With one row, Open leaves both flags false. MoveNext then finds no row and sets m_eof, with
    // m_bof still false; MovePrevious finds the row again and clears m_eof. The old m_bof survives
    // only if no row was found, so both flags stay true on rows that turn out empty.
    m_bof = m_bof && !onRow;
    m_eof = !onRow;
    return S_OK;
}

HRESULT RecordsetObject::MovePrevious() {
    constexpr std::string_view call = "Recordset.MovePrevious";
    com::ClearErrorInfo();
    if (!m_cursor)
        return Closed(call);
    if (CancelRequested())
        return Cancelled(call);
    if (m_bof)
        return NoRecord(call);
    bool onRow = false;
    if (const HRESULT hr = m_cursor->Previous(onRow); FAILED(hr))
        return EngineFailure(call, hr);
    // The mirror of MoveNext: reaching a row clears m_eof, and running off the front sets m_bof.
    m_eof = m_eof && !onRow;
    m_bof = !onRow;
    return S_OK;
}

HRESULT RecordsetObject::get_EOF(VARIANT_BOOL* atEnd) {
    com::ClearErrorInfo();
    if (atEnd == nullptr)
        return ComponentFailure("Recordset.EOF", E_POINTER, "no place for the answer");
    // A closed recordset is a failure, not an end of rows: `atEnd` is left unwritten, so a loop
    // has to test the result before it reads the flag.
    if (!m_cursor)
        return Closed("Recordset.EOF");
    *atEnd = m_eof ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT RecordsetObject::get_BOF(VARIANT_BOOL* atStart) {
    com::ClearErrorInfo();
    if (atStart == nullptr)
        return ComponentFailure("Recordset.BOF", E_POINTER, "no place for the answer");
    if (!m_cursor)
        return Closed("Recordset.BOF");
    *atStart = m_bof ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT RecordsetObject::get_State(LONG* state) {
    com::ClearErrorInfo();
    if (state == nullptr)
        return ComponentFailure("Recordset.State", E_POINTER, "no place for the state");
    *state = m_cursor ? adStateOpen : adStateClosed;
    return S_OK;
}

HRESULT RecordsetObject::Delete(AffectEnum affect) {
    constexpr std::string_view call = "Recordset.Delete";
    com::ClearErrorInfo();
    if (affect != adAffectCurrent)
        return ComponentFailure(call, ADO_E_INVALIDARGUMENT, "only the current row is deleted");
    if (!m_cursor)
        return Closed(call);
    if (m_readOnly)
        return ComponentFailure(call, DB_E_READONLY, "the recordset was opened read-only");
    if (CancelRequested())
        return Cancelled(call);
    if (m_bof || m_eof)
        return NoRecord(call);
    // The flags are not changed by a deletion, so the caller moves on with MoveNext or
    // MovePrevious itself.
    const HRESULT hr = m_cursor->DeleteCurrent();
    // The cursor's E_NOTIMPL is given a text that tells the user which statements allow deleting.
    if (hr == E_NOTIMPL) {
        return ComponentFailure(call, hr,
                                "the rows are not those of one table (only the rows of "
                                "SELECT * FROM a table can be deleted here)");
    }
    if (FAILED(hr))
        return EngineFailure(call, hr);
    return S_OK;
}

HRESULT RecordsetObject::get_Fields(Fields** fields) {
    com::ClearErrorInfo();
    if (fields == nullptr)
        return ComponentFailure("Recordset.Fields", E_POINTER, "no place for the fields");
    *fields = nullptr;
    if (!m_cursor)
        return Closed("Recordset.Fields");
    // Within one opening every call answers the same collection. One from an earlier opening is
    // let go first, since its number no longer matches and it would answer as closed.
    if (m_fields != nullptr && m_fields->Opening() != m_opening)
        ForgetFields();
    if (m_fields == nullptr)
        m_fields = new FieldsObject(*this);
    // A new collection starts unheld; this first reference makes it hold the recordset, which
    // therefore outlives any Fields or Field a caller keeps.
    m_fields->AddRef();
    *fields = m_fields;
    return S_OK;
}

// `index` is handed to the cursor unchecked here; FieldsObject::ItemChecked has tested it against
// the column count before making the Field.
HRESULT RecordsetObject::ReadColumn(int index, VARIANT* value) {
    constexpr std::string_view call = "Field.Value";
    if (!m_cursor)
        return Closed(call);
    if (m_bof || m_eof)
        return NoRecord(call);
    // A success other than S_OK marks a value not delivered exactly as stored.
    const HRESULT hr = m_cursor->Column(index, value);
    // Success codes other than S_OK pass through unchanged, so the caller of Field.Value can see
    // them.
    return FAILED(hr) ? EngineFailure(call, hr) : hr;
}

}  // namespace ado
