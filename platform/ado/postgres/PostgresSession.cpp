#include "platform/ado/postgres/PostgresSession.h"

#include <algorithm>
#include <cstdio>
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

PostgresSession::~PostgresSession() {
    m_link->Close();
}

namespace {
// The protocol counts a statement's parameters in 16 bits.
constexpr std::size_t kMostParameters = 65535;

// A value as the server reads its text form; false for a type rows cannot hold.
bool ValueText(const VARIANT& value, std::string& text, bool& null) {
    null = false;
    switch (value.vt) {
        case VT_BSTR:
            text = text::ToUtf8(com::View(value.bstrVal));
            return true;
        case VT_I4:
            text = std::to_string(value.lVal);
            return true;
        case VT_R8: {
            // Enough digits that the server reads back the very same double.
            char digits[32];
            std::snprintf(digits, sizeof digits, "%.17g", value.dblVal);
            text = digits;
            return true;
        }
        case VT_NULL:
            null = true;
            return true;
        default:
            return false;
    }
}
}  // namespace

// One multi-row INSERT per batch, its values as parameters: the server parses it once for
// hundreds of rows, and no named statement outlives the call (a pooler in transaction
// mode may hand the next transaction another server connection).
HRESULT PostgresSession::AddRows(const std::wstring& table,
                                 const std::vector<std::wstring>& columns, const VARIANT* values,
                                 std::size_t rowCount) {
    if (columns.empty() || columns.size() > kMostParameters)
        return E_INVALIDARG;
    // The names are plain (the component takes no other), unquoted like the table's own
    // statements, so the server folds them the same way.
    std::string head = "INSERT INTO " + text::ToUtf8(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        head += (i == 0 ? "" : ", ") + text::ToUtf8(columns[i]);
    head += ") VALUES ";
    const std::size_t perStatement = kMostParameters / columns.size();
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    for (std::size_t first = 0; first < rowCount; first += perStatement) {
        const std::size_t rows = std::min(perStatement, rowCount - first);
        std::string sql = head;
        texts.assign(rows * columns.size(), std::string());
        pointers.assign(rows * columns.size(), nullptr);
        std::size_t parameter = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            sql += row == 0 ? "(" : ", (";
            for (std::size_t column = 0; column < columns.size(); ++column, ++parameter) {
                bool null = false;
                if (!ValueText(values[(first + row) * columns.size() + column], texts[parameter],
                               null)) {
                    com::SetErrorInfo(DISP_E_TYPEMISMATCH, "a value of a type rows cannot hold");
                    return DISP_E_TYPEMISMATCH;
                }
                if (!null)
                    pointers[parameter] = texts[parameter].c_str();
                sql += (column == 0 ? "$" : ", $") + std::to_string(parameter + 1);
            }
            sql += ")";
        }
        Result result;
        if (const HRESULT hr = m_link->RunOwnWith(sql, pointers, result); FAILED(hr))
            return hr;
    }
    return S_OK;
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
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK)
        rows = std::make_unique<ResultCursor>(std::move(result));
    return S_OK;
}

HRESULT PostgresSession::Close() {
    m_link->Close();
    return S_OK;
}

}  // namespace ado::postgres
