#include "tests/store/FakeAdo.h"

#include <utility>

namespace fake {
namespace {

const wchar_t kCreate[] =
    L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, "
    L"fRating float)";

class FakeField : public com::Object<Field> {
  public:
    FakeField(std::shared_ptr<Script> script, Cell cell, int column)
        : m_script(std::move(script)), m_cell(std::move(cell)), m_column(column) {
        ++m_script->liveItems;
    }
    ~FakeField() override { --m_script->liveItems; }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQuery(iid, object, {IID_IDispatch, IID_Field});
    }
    HRESULT get_Value(VARIANT* value) override {
        const HRESULT hr = m_script->Call("Value " + std::to_string(m_column));
        if (FAILED(hr))
            return hr;
        VariantInit(value);
        if (const auto* text = std::get_if<std::wstring>(&m_cell)) {
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
        } else if (const auto* number = std::get_if<int>(&m_cell)) {
            value->vt = VT_I4;
            value->lVal = *number;
        } else if (const auto* real = std::get_if<double>(&m_cell)) {
            value->vt = VT_R8;
            value->dblVal = *real;
        } else {
            value->vt = VT_NULL;
        }
        return hr;  // a scripted success code marks the value as not exact
    }

  private:
    std::shared_ptr<Script> m_script;
    Cell m_cell;
    int m_column;
};

class FakeFields : public com::Object<Fields> {
  public:
    FakeFields(std::shared_ptr<Script> script, int row) : m_script(std::move(script)), m_row(row) {
        ++m_script->liveItems;
    }
    ~FakeFields() override { --m_script->liveItems; }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQuery(iid, object, {IID_IDispatch, IID_Fields});
    }
    HRESULT get_Count(LONG* count) override {
        *count = 5;
        return m_script->Call("Count");
    }
    HRESULT get_Item(VARIANT index, Field** field) override {
        *field = nullptr;
        if (index.vt != VT_I4)
            return m_script->Call("Item BADARGS");
        const HRESULT hr = m_script->Call("Item " + std::to_string(index.lVal));
        if (FAILED(hr))
            return hr;
        const int column = index.lVal;
        Cell cell = column < 2   ? Cell(std::to_wstring(m_row))
                    : column < 4 ? Cell(m_row)
                                 : Cell(m_row + 0.5);
        const auto& row = m_script->rows.at(static_cast<std::size_t>(m_row));
        if (static_cast<std::size_t>(column) < row.size())
            cell = row[static_cast<std::size_t>(column)];
        *field = new FakeField(m_script, cell, column);
        return S_OK;
    }

  private:
    std::shared_ptr<Script> m_script;
    int m_row;
};

class FakeConnection : public com::Object<Connection> {
  public:
    explicit FakeConnection(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    ~FakeConnection() override {
        m_script->log.push_back(com::IsInitialized() ? "release Connection"
                                                     : "release Connection after CoUninitialize");
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQuery(iid, object, {IID_IDispatch, IID_Connection});
    }
    HRESULT Open(BSTR connectionString, BSTR userId, BSTR password, LONG options) override {
        const bool argsOk = SysStringLen(userId) == 0 && SysStringLen(password) == 0 &&
                            options == adConnectUnspecified;
        m_script->connectionString = com::View(connectionString);
        return m_script->Call(argsOk ? "Connection.Open" : "Connection.Open BADARGS");
    }
    HRESULT Close() override { return m_script->Call("Connection.Close"); }
    HRESULT get_State(LONG* state) override {
        *state = adStateClosed;
        return m_script->Call("Connection.State");
    }
    HRESULT BeginTrans(LONG* level) override {
        if (level != nullptr)
            *level = 1;
        return m_script->Call("Connection.BeginTrans");
    }
    HRESULT CommitTrans() override { return m_script->Call("Connection.CommitTrans"); }
    HRESULT RollbackTrans() override { return m_script->Call("Connection.RollbackTrans"); }
    HRESULT AddRows(BSTR, BSTR, const VARIANT*, LONG) override {
        return m_script->Call("Connection.AddRows");
    }

  private:
    std::shared_ptr<Script> m_script;
};

class FakeRecordset : public com::Object<Recordset> {
  public:
    explicit FakeRecordset(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    ~FakeRecordset() override {
        m_script->log.push_back(com::IsInitialized() ? "release Recordset"
                                                     : "release Recordset after CoUninitialize");
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQuery(iid, object, {IID_IDispatch, IID_Recordset});
    }
    HRESULT Open(VARIANT source, VARIANT activeConnection, CursorTypeEnum cursorType,
                 LockTypeEnum lockType, LONG options) override {
        const bool argsOk = source.vt == VT_BSTR && activeConnection.vt == VT_DISPATCH &&
                            activeConnection.pdispVal != nullptr && cursorType == adOpenDynamic &&
                            lockType == adLockOptimistic && options == adCmdUnknown;
        const std::wstring statement(source.vt == VT_BSTR ? com::View(source.bstrVal) : L"");
        m_script->statements.push_back(statement);
        const std::string tag = StatementTag(statement);
        HRESULT hr = m_script->Call("Recordset.Open " + tag + (argsOk ? "" : " BADARGS"));
        if (FAILED(hr))
            return hr;
        if (m_open)
            return DB_E_OBJECTOPEN;
        if (tag == "SELECT") {
            m_open = true;
            m_row = 0;
        }
        return S_OK;
    }
    HRESULT Close() override {
        const HRESULT hr = m_script->Call("Close");
        if (FAILED(hr))
            return hr;
        if (!m_open)
            return ADO_E_OBJECTCLOSED;
        m_open = false;
        return S_OK;
    }
    HRESULT MoveNext() override {
        const HRESULT hr = m_script->Call("MoveNext");
        if (FAILED(hr))
            return hr;
        if (!m_open || m_row >= Rows())
            return ADO_E_NOCURRENTRECORD;
        ++m_row;
        return S_OK;
    }
    HRESULT MovePrevious() override {
        const HRESULT hr = m_script->Call("MovePrevious");
        if (FAILED(hr))
            return hr;
        if (!m_open || m_row < 0)
            return ADO_E_NOCURRENTRECORD;
        --m_row;
        return S_OK;
    }
    HRESULT get_EOF(VARIANT_BOOL* atEnd) override {
        const HRESULT hr = m_script->Call("EOF");
        if (FAILED(hr))
            return hr;
        if (!m_open)
            return ADO_E_OBJECTCLOSED;
        *atEnd = m_row >= Rows() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_BOF(VARIANT_BOOL* atStart) override {
        const HRESULT hr = m_script->Call("BOF");
        if (FAILED(hr))
            return hr;
        if (!m_open)
            return ADO_E_OBJECTCLOSED;
        *atStart = m_row < 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_State(LONG* state) override {
        const HRESULT hr = m_script->Call("State");
        if (FAILED(hr))
            return hr;
        *state = m_open ? adStateOpen : adStateClosed;
        return S_OK;
    }
    HRESULT get_Fields(Fields** fields) override {
        *fields = nullptr;
        const HRESULT hr = m_script->Call("Fields");
        if (FAILED(hr))
            return hr;
        if (!m_open)
            return ADO_E_OBJECTCLOSED;
        if (m_row < 0 || m_row >= Rows())
            return ADO_E_NOCURRENTRECORD;
        *fields = new FakeFields(m_script, m_row);
        return S_OK;
    }
    HRESULT Delete(AffectEnum affect) override {
        const HRESULT hr = m_script->Call(affect == adAffectCurrent ? "Delete" : "Delete BADARGS");
        if (FAILED(hr))
            return hr;
        if (!m_open)
            return ADO_E_OBJECTCLOSED;
        if (m_row < 0 || m_row >= Rows())
            return ADO_E_NOCURRENTRECORD;
        m_script->deleted.push_back(m_row);
        return S_OK;
    }

  private:
    int Rows() const { return static_cast<int>(m_script->rows.size()); }

    std::shared_ptr<Script> m_script;
    bool m_open = false;
    int m_row = 0;
};

template <class Made>
com::ClassFactory FactoryOf(std::shared_ptr<Script> script, std::string name) {
    return [script, name](IUnknown** created) -> HRESULT {
        const HRESULT hr = script->Call("create " + name);
        if (FAILED(hr))
            return hr;
        *created = new Made(script);
        return S_OK;
    };
}

}  // namespace

HRESULT Script::Call(const std::string& entry) {
    log.push_back(entry);
    const int count = ++m_counts[entry];
    auto found = failures.find(entry + "#" + std::to_string(count));
    if (found == failures.end())
        found = failures.find(entry);
    return found == failures.end() ? S_OK : found->second;
}

Registration::Registration(std::shared_ptr<Script> script)
    : m_connection(
          com::RegisterClass(CLSID_Connection, FactoryOf<FakeConnection>(script, "Connection"))),
      m_recordset(
          com::RegisterClass(CLSID_Recordset, FactoryOf<FakeRecordset>(script, "Recordset"))) {}

Registration::~Registration() {
    com::RegisterClass(CLSID_Connection, std::move(m_connection));
    com::RegisterClass(CLSID_Recordset, std::move(m_recordset));
}

std::string StatementTag(const std::wstring& statement) {
    if (statement == kCreate)
        return "CREATE";
    if (statement == L"SELECT * FROM Video")
        return "SELECT";
    if (statement.starts_with(L"INSERT INTO Video "))
        return "INSERT";
    if (statement.starts_with(L"DELETE Video WHERE "))
        return "DELETE";
    return "OTHER";
}

}  // namespace fake
