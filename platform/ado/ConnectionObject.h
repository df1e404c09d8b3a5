#pragma once
// The component's Connection: parses the connection string, picks the engine and holds
// the open session that recordsets run their statements on.

#include <memory>
#include <vector>

#include "platform/ado/Ado.h"
#include "platform/ado/kit/Engine.h"

namespace ado {

class RecordsetObject;

class ConnectionObject final : public com::Object<::Connection> {
  public:
    static HRESULT Create(IUnknown** created);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT Open(BSTR connectionString, BSTR userId, BSTR password, LONG options) override;
    HRESULT Close() override;
    HRESULT get_State(LONG* state) override;
    HRESULT BeginTrans(LONG* level) override;
    HRESULT CommitTrans() override;
    HRESULT RollbackTrans() override;
    HRESULT AddRows(BSTR table, BSTR columns, const VARIANT* values, LONG rowCount) override;

    // For recordsets: the open session, or null.
    Session* OpenSession() const { return m_session.get(); }
    // An open recordset registers itself, so that Close can close it first.
    void Attach(RecordsetObject* recordset);
    void Detach(RecordsetObject* recordset);

  private:
    ConnectionObject() = default;
    ~ConnectionObject() override;
    void CloseSession();
    HRESULT EndTransaction(const char* call, bool commit);

    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<Session> m_session;
    std::vector<RecordsetObject*> m_recordsets;
    bool m_inTransaction = false;
};

}  // namespace ado
