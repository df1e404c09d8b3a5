/*
 * Routes a statement down one of three paths: a query through a server-side cursor, a change sent
 * ahead without waiting for its answer, or a direct run whose rows are kept in memory. A path that
 * cannot take the statement lets it fall through to the direct run. The link, shared with the
 * cursors, keeps the transaction state.
 */
#include "platform/ado/postgres/PostgresSession.h"

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/Dialect.h"
#include "platform/ado/postgres/Errors.h"
#include "platform/ado/postgres/ResultCursor.h"
#include "platform/ado/postgres/ServerCursor.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/Utf8.h"

namespace ado::postgres {

// Closes the link instead of just releasing it, since cursors that still share it would keep it
// alive.
PostgresSession::~PostgresSession() {
    m_link->Close();
}

HRESULT PostgresSession::Execute(const std::wstring& statement, std::unique_ptr<Cursor>& rows) {
    rows.reset();
    if (const HRESULT hr = m_link->Usable(); FAILED(hr))
        return hr;
    // libpq takes the text up to its first NUL: the rest would be dropped unseen.
    if (statement.find(L'\0') != std::wstring::npos)
        return Record(DB_E_ERRORSINCOMMAND, "the statement contains a NUL character");
    const std::wstring adapted = AdaptStatement(statement);
    const std::string sql = text::ToUtf8(adapted);
    if (IsQuery(adapted)) {
        const HRESULT hr = ServerCursor::Open(m_link, sql, rows);
        // Cursors take no FOR UPDATE and no data-modifying WITH; run those as they are.
        const bool unsupported = hr == DB_E_ERRORSINCOMMAND &&
                                 com::LastErrorText().find("SQLSTATE 0A000") != std::string::npos;
        if (!unsupported)
            return hr;
    }
    if (const HRESULT hr = m_link->EndReads(); FAILED(hr))
        return hr;
    // S_FALSE means the change was not sent and must still run below; any other code, success or
    // failure, is final.
    if (IsChange(adapted)) {
        if (const HRESULT hr = m_link->SendChange(sql); hr != S_FALSE)
            return hr;
    }
    return RunDirect(sql, rows);
}

HRESULT PostgresSession::RunDirect(const std::string& sql, std::unique_ptr<Cursor>& rows) {
    Result result;
    if (const HRESULT hr = m_link->RunStatement(sql, result); FAILED(hr))
        return hr;
    // A statement without a row set leaves rows null, while a query that finds nothing still gets
    // a cursor, with zero rows.
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK)
        rows = std::make_unique<ResultCursor>(std::move(result));
    return S_OK;
}

HRESULT PostgresSession::Close() {
    m_link->Close();
    return S_OK;
}

}  // namespace ado::postgres
