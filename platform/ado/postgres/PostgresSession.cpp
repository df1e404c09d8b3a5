#include "platform/ado/postgres/PostgresSession.h"

#include <charconv>
#include <iterator>
#include <string>
#include <vector>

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

namespace {
// COPY's text form marks these with a backslash; its own NULL is \N.
constexpr std::string_view kMarked = "\\\t\n\r";

void AppendMarked(std::string& rows, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\\':
                rows += "\\\\";
                break;
            case '\t':
                rows += "\\t";
                break;
            case '\n':
                rows += "\\n";
                break;
            case '\r':
                rows += "\\r";
                break;
            default:
                rows += c;
        }
    }
}

// Adds `value` to `rows` in COPY's text form; on failure records why and answers the code.
HRESULT AppendValue(std::string& rows, const VARIANT& value, std::string& scratch) {
    switch (value.vt) {
        case VT_BSTR: {
            const std::wstring_view text = com::View(value.bstrVal);
            // The server's text cannot hold one: the value would be cut there.
            if (text.find(L'\0') != std::wstring_view::npos) {
                com::SetErrorInfo(ADO_E_CANTCONVERTVALUE, "a text value contains a NUL character");
                return ADO_E_CANTCONVERTVALUE;
            }
            const std::size_t start = rows.size();
            text::AppendUtf8(rows, text);
            if (rows.find_first_of(kMarked, start) != std::string::npos) {
                scratch.assign(rows, start);
                rows.resize(start);
                AppendMarked(rows, scratch);
            }
            return S_OK;
        }
        case VT_I4:
        case VT_R8: {
            // The shortest digits that read back as the very same number, in no locale.
            char digits[32];
            const std::to_chars_result written =
                value.vt == VT_I4 ? std::to_chars(digits, std::end(digits), value.lVal)
                                  : std::to_chars(digits, std::end(digits), value.dblVal);
            rows.append(digits, written.ptr);
            return S_OK;
        }
        case VT_NULL:
            rows += "\\N";
            return S_OK;
        default:
            com::SetErrorInfo(DISP_E_TYPEMISMATCH, "a value of a type rows cannot hold");
            return DISP_E_TYPEMISMATCH;
    }
}
}  // namespace

// The rows go as data of a COPY, which the server parses once and keeps taking while this
// side makes the next batch; no named statement outlives the transaction (a pooler in
// transaction mode may hand the next one another server connection). A batch is made
// whole before any of it is sent, so a value that cannot go sends nothing of it.
HRESULT PostgresSession::AddRows(const std::wstring& table,
                                 const std::vector<std::wstring>& columns, const VARIANT* values,
                                 std::size_t rowCount) {
    if (columns.empty())
        return E_INVALIDARG;
    // The names are plain (the component takes no other), unquoted like the table's own
    // statements, so the server folds them the same way.
    std::string copy = "COPY " + text::ToUtf8(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        copy += (i == 0 ? "" : ", ") + text::ToUtf8(columns[i]);
    copy += ") FROM STDIN";
    std::string rows;
    std::string scratch;
    for (std::size_t row = 0; row < rowCount; ++row) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (column > 0)
                rows += '\t';
            if (const HRESULT hr =
                    AppendValue(rows, values[row * columns.size() + column], scratch);
                FAILED(hr))
                return hr;
        }
        rows += '\n';
    }
    return m_link->CopyRows(copy, rows);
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
