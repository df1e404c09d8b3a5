#pragma once
// One connection to a PostgreSQL database. Statements run in autocommit; a query's rows
// are read through a server-side cursor (ServerCursor).

#include <memory>

#include "platform/ado/kit/Engine.h"
#include "platform/ado/postgres/Link.h"

namespace ado::postgres {

class PostgresSession final : public Session {
  public:
    explicit PostgresSession(std::shared_ptr<Link> link) : m_link(std::move(link)) {}
    ~PostgresSession() override;

    HRESULT Execute(const std::wstring& statement, std::unique_ptr<Cursor>& rows) override;
    HRESULT AddRows(const std::wstring& table, const std::vector<std::wstring>& columns,
                    const VARIANT* values, std::size_t rowCount) override;
    HRESULT Begin() override { return m_link->BeginWork(); }
    HRESULT Commit() override { return m_link->EndWork(true); }
    HRESULT Rollback() override { return m_link->EndWork(false); }
    HRESULT Close() override;

  private:
    HRESULT RunDirect(const std::string& sql, std::unique_ptr<Cursor>& rows);

    std::shared_ptr<Link> m_link;
};

}  // namespace ado::postgres
