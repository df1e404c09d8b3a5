#include "store/Database.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/framework/Assert.h"
#include "platform/framework/InitOrder.h"
#include "platform/shell/Shell.h"
#include "platform/text/Utf8.h"
#include "store/ConnectionString.h"
#include "store/FieldValue.h"
#include "store/MovieRules.h"
#include "store/Settings.h"

CMovieDatabase theDatabase AFX_INIT_SERVICES;

namespace {
const wchar_t kCreateTable[] =
    L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, "
    L"fRating float)";
const wchar_t kSelectAll[] = L"SELECT * FROM Video";
const DWORD kContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
// Rows of AddMovieInBatch per call of the connection: few enough to keep memory flat.
constexpr std::size_t kBatchRows = 512;

// The rating as AddMovie's statement writes it, "%g": six significant digits.
double AsStatementWrites(float rating) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<double>(rating),
                                       std::chars_format::general, 6);
    double value = 0;
    std::from_chars(text, written.ptr, value);
    return value;
}

// A string literal cannot carry a NUL through the statement text: it would end the text
// there and change what the statement means.
bool HoldsNul(const CString& str) {
    return str.View().find(L'\0') != std::wstring_view::npos;
}
}  // namespace

void ReportError(HRESULT hr) {
    // A call the user stopped by closing the program has nothing to tell them.
    if (SUCCEEDED(hr) || hr == ADO_E_OPERATIONCANCELLED)
        return;
    CString strError;
    strError.Format(L"%x", static_cast<unsigned>(hr));
    MessageBoxW(NULL, strError, NULL, MB_OK);
}

CMovieDatabase::Startup CMovieDatabase::ReadStartup() {
    Startup startup;
    startup.settings = store::ReadConnectionSettings(&startup.refused);
    return startup;
}

CMovieDatabase::CMovieDatabase() : CMovieDatabase(ReadStartup()) {}

CMovieDatabase::CMovieDatabase(const store::ConnectionSettings& settings)
    : CMovieDatabase(Startup{settings, store::RefusedServer(settings)}) {}

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): VariantInit sets m_varConnection
CMovieDatabase::CMovieDatabase(const Startup& startup) : m_pConnection(NULL), m_pRecordset(NULL) {
    HRESULT hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);

    // Both interface pointers come back through void**, as CoCreateInstance has it.
    hr = CoCreateInstance(CLSID_Connection, NULL, kContext, IID_Connection,
                          // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
                          reinterpret_cast<LPVOID*>(&m_pConnection));
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);

    hr = CoCreateInstance(CLSID_Recordset, NULL, kContext, IID_Recordset,
                          // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
                          reinterpret_cast<LPVOID*>(&m_pRecordset));
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);

    VariantInit(&m_varConnection);

    if (!startup.refused.empty()) {
        // Settings that may not be used are said so, instead of connecting somewhere else.
        diag::Write("store", "not connecting: " + text::ToUtf8(startup.refused));
        MessageBoxW(NULL, startup.refused.c_str(), NULL, MB_OK);
        AfxAssertFailedLine(__FILE__, __LINE__);
    } else {
        Connect(startup.settings);
    }

    m_varConnection.pdispVal = m_pConnection;
    m_varConnection.vt = VT_DISPATCH;
}

void CMovieDatabase::Connect(const store::ConnectionSettings& settings) {
    // The credentials travel only inside the connection string.
    BSTR bstrConnect = SysAllocString(store::BuildConnectionString(settings).c_str());
    BSTR bstrUser = SysAllocString(L"");
    BSTR bstrPassword = SysAllocString(L"");
    HRESULT hr = E_POINTER;
    if (HasInstances("connect"))
        hr = m_pConnection->Open(bstrConnect, bstrUser, bstrPassword, adConnectUnspecified);
    SysFreeString(bstrPassword);
    SysFreeString(bstrUser);
    SysFreeString(bstrConnect);
    m_bConnected = SUCCEEDED(hr);
    if (FAILED(hr)) {
        CString strMessage = CString(L"Could not connect to ") + CString(settings.server) +
                             CString(L".  Please contact the author.");
        MessageBoxW(NULL, strMessage, NULL, MB_OK);
        AfxAssertFailedLine(__FILE__, __LINE__);
    }
}

CMovieDatabase::~CMovieDatabase() {
    if (m_pRecordset != NULL)
        CloseIfOpen();
    if (m_pConnection != NULL) {
        HRESULT hr = m_pConnection->Close();
        if (FAILED(hr))
            AfxAssertFailedLine(__FILE__, __LINE__);
    }
    if (m_pRecordset == NULL || m_pConnection == NULL) {
        diag::Write("store", "teardown: a data-access instance was never created");
    }

    // m_varConnection only lends the connection pointer; the store's own reference goes below.
    VariantInit(&m_varConnection);
    if (m_pRecordset != NULL)
        m_pRecordset->Release();
    m_pRecordset = NULL;
    if (m_pConnection != NULL)
        m_pConnection->Release();
    m_pConnection = NULL;

    CoUninitialize();
}

bool CMovieDatabase::Navigate(int nMode, int n) {
    if (nMode == NAV_OPEN) {
        if (!HasInstances("Navigate") || !FlushMovies())
            return false;

        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): VariantInit follows
        VARIANT varSource;
        VariantInit(&varSource);
        varSource.vt = VT_BSTR;
        varSource.bstrVal = SysAllocString(kCreateTable);
        // The table usually exists already; whatever the outcome, nobody is told.
        m_pRecordset->Open(varSource, m_varConnection, adOpenDynamic, adLockOptimistic,
                           adCmdUnknown);
        SysFreeString(varSource.bstrVal);
        com::ClearErrorInfo();

        CloseIfOpen();
        SendStatement(kSelectAll);

        if (IsEOF())
            return false;
        for (int i = 0; i < n; i++) {
            if (!Step(true) || IsEOF())
                return false;
        }
        return true;
    }

    if (nMode == NAV_MOVE && n == 1) {
        if (!HasInstances("Navigate"))
            return false;
        return Step(true) && !IsEOF();
    }
    if (nMode == NAV_MOVE && n == -1) {
        if (!HasInstances("Navigate"))
            return false;
        return Step(false) && !IsBOF();
    }
    return true;
}

// A step past an end already reached fails with "no current record" and leaves the
// recordset where it was (EOF or BOF reads true): no fault, the next step the other way
// comes back. A step that fails while rows remain may have left the recordset on the row
// it started from, where EOF and BOF still read false: a caller would take that row for
// the next one (and delete it). Those rows are closed instead, so this and every later
// step answers false until the next NAV_OPEN.
bool CMovieDatabase::Step(bool bForward) {
    HRESULT hr = bForward ? m_pRecordset->MoveNext() : m_pRecordset->MovePrevious();
    com::ClearErrorInfo();
    if (SUCCEEDED(hr))
        return true;
    // Closed rows (a fault closed them before) have no row to claim and nothing to close.
    if (!IsOpen() || AtEnd(bForward))
        return false;
    CString strCode;
    strCode.Format(L"%x", static_cast<unsigned>(hr));
    diag::Write("store", std::string("Navigate: ") + (bForward ? "MoveNext" : "MovePrevious") +
                             " failed with " + text::ToUtf8(strCode.View()) +
                             " while rows remain; the rows are closed until the next NAV_OPEN");
    hr = m_pRecordset->Close();
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);
    return false;
}

// Whether the end a failed step went towards is already reached. Unlike IsEOF and IsBOF,
// a failed read counts as not reached, so the rows are closed rather than trusted.
bool CMovieDatabase::AtEnd(bool bForward) {
    VARIANT_BOOL bAtEnd = VARIANT_FALSE;
    HRESULT hr = bForward ? m_pRecordset->get_EOF(&bAtEnd) : m_pRecordset->get_BOF(&bAtEnd);
    if (FAILED(hr)) {
        AfxAssertFailedLine(__FILE__, __LINE__);
        return false;
    }
    return bAtEnd != VARIANT_FALSE;
}

bool CMovieDatabase::GetCurrentMovie(CMovieRecord& rec) {
    if (!HasInstances("GetCurrentMovie"))
        return false;
    if (!IsOpen())
        return false;

    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): VariantInit follows
    VARIANT varValue;
    VariantInit(&varValue);

    Fields* pFields = NULL;
    HRESULT hr = m_pRecordset->get_Fields(&pFields);
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);

    for (int nColumn = 0; nColumn < 5; nColumn++) {
        ReadValue(SUCCEEDED(hr) ? pFields : NULL, nColumn, &varValue);
        switch (nColumn) {
            case 0:
                AssignFieldText(rec.m_strTitle, varValue);
                break;
            case 1:
                AssignFieldText(rec.m_strDesc, varValue);
                break;
            case 2:
                rec.m_nHour = FieldValueAsInt(varValue);
                break;
            case 3:
                rec.m_nMinute = FieldValueAsInt(varValue);
                break;
            case 4:
                rec.m_fRating = FieldValueAsFloat(varValue);
                break;
        }
        VariantClear(&varValue);
    }

    if (SUCCEEDED(hr) && pFields != NULL)
        pFields->Release();
    return true;
}

bool CMovieDatabase::AddMovie(CMovieRecord rec) {
    if (!HasInstances("AddMovie") || !FlushMovies())
        return false;

    CloseIfOpen();

    if (HoldsNul(rec.m_strTitle) || HoldsNul(rec.m_strDesc)) {
        diag::Write("store", "AddMovie: a title or description holding a NUL is not stored");
        ReportError(E_INVALIDARG);
        return false;
    }
    rec.m_strTitle.Replace(L"'", L"''");
    rec.m_strDesc.Replace(L"'", L"''");

    CString strStatement;
    strStatement.Format(
        L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ('%s', '%s', %d, "
        L"%d, %g)",
        static_cast<LPCWSTR>(rec.m_strTitle), static_cast<LPCWSTR>(rec.m_strDesc), rec.m_nHour,
        rec.m_nMinute, static_cast<double>(rec.m_fRating));
    return SUCCEEDED(SendStatement(strStatement));
}

bool CMovieDatabase::AddMovieInBatch(const CMovieRecord& rec) {
    if (!HasInstances("AddMovieInBatch"))
        return false;
    if (const std::string broken = store::BrokenRule(rec); !broken.empty()) {
        diag::Write("store", "AddMovieInBatch: " + broken + "; not stored");
        ReportError(E_INVALIDARG);
        return false;
    }
    if (HoldsNul(rec.m_strTitle) || HoldsNul(rec.m_strDesc)) {
        diag::Write("store", "AddMovieInBatch: a title or description holding a NUL is not stored");
        ReportError(E_INVALIDARG);
        return false;
    }
    // The records of earlier batches are overwritten, their text's room reused.
    if (m_batchRows < m_batch.size())
        m_batch[m_batchRows] = rec;
    else
        m_batch.push_back(rec);
    return ++m_batchRows < kBatchRows || FlushMovies();
}

bool CMovieDatabase::FlushMovies() {
    if (m_batchRows == 0)
        return true;
    const HRESULT hr = SendBatch();
    m_batchRows = 0;
    return SUCCEEDED(hr);
}

// The values as AddMovie's statement gives them: the rating as its text %g, so a row
// stores the same number whichever way it came. An engine without a bulk way gets the
// rows one by one through AddMovie's own statement. A failure is shown once, here or by
// AddMovie.
HRESULT CMovieDatabase::SendBatch() {
    // As for AddMovie: rows listed before the batch would not show it.
    CloseIfOpen();
    std::vector<VARIANT> values(m_batchRows * 5);
    for (std::size_t row = 0; row < m_batchRows; ++row) {
        const CMovieRecord& rec = m_batch[row];
        VARIANT* cells = &values[row * 5];
        cells[0].vt = VT_BSTR;
        cells[0].bstrVal = SysAllocStringLen(rec.m_strTitle.View().data(),
                                             static_cast<UINT>(rec.m_strTitle.View().size()));
        cells[1].vt = VT_BSTR;
        cells[1].bstrVal = SysAllocStringLen(rec.m_strDesc.View().data(),
                                             static_cast<UINT>(rec.m_strDesc.View().size()));
        cells[2].vt = VT_I4;
        cells[2].lVal = rec.m_nHour;
        cells[3].vt = VT_I4;
        cells[3].lVal = rec.m_nMinute;
        cells[4].vt = VT_R8;
        cells[4].dblVal = AsStatementWrites(rec.m_fRating);
    }
    BSTR bstrTable = SysAllocString(L"Video");
    BSTR bstrColumns = SysAllocString(L"sTitle, sDesc, nHour, nMinute, fRating");
    HRESULT hr = m_pConnection->AddRows(bstrTable, bstrColumns, values.data(),
                                        static_cast<LONG>(m_batchRows));
    SysFreeString(bstrColumns);
    SysFreeString(bstrTable);
    for (VARIANT& value : values)
        VariantClear(&value);
    if (hr != E_NOTIMPL) {
        ReportError(hr);
        return hr;
    }
    com::ClearErrorInfo();
    std::vector<CMovieRecord> batch = std::move(m_batch);
    batch.resize(m_batchRows);
    m_batch.clear();
    m_batchRows = 0;
    for (const CMovieRecord& rec : batch) {
        if (!AddMovie(rec))
            return E_FAIL;
    }
    return S_OK;
}

bool CMovieDatabase::UpdateMovie(const CMovieRecord& current, const CMovieRecord& changed) {
    if (!HasInstances("UpdateMovie"))
        return false;
    if (!FlushMovies())
        return false;

    CloseIfOpen();

    if (const std::string broken = store::BrokenRule(changed); !broken.empty()) {
        diag::Write("store", "UpdateMovie: " + broken + "; nothing changed");
        ReportError(E_INVALIDARG);
        return false;
    }
    if (HoldsNul(current.m_strTitle) || HoldsNul(current.m_strDesc)) {
        diag::Write("store", "UpdateMovie: a title or description holding a NUL names no row");
        ReportError(E_INVALIDARG);
        return false;
    }
    CString strTitle = current.m_strTitle;
    CString strDesc = current.m_strDesc;
    strTitle.Replace(L"'", L"''");
    strDesc.Replace(L"'", L"''");

    CString strStatement;
    strStatement.Format(
        L"UPDATE Video SET nHour = %d, nMinute = %d, fRating = %g WHERE sTitle = '%s' AND "
        L"sDesc = '%s'",
        changed.m_nHour, changed.m_nMinute, static_cast<double>(changed.m_fRating),
        static_cast<LPCWSTR>(strTitle), static_cast<LPCWSTR>(strDesc));
    return SUCCEEDED(SendStatement(strStatement));
}

// The row itself is deleted, by the engine's identity of it, never every row that shares
// its title: remakes and series share titles, and a NULL, a BLOB or text that is not
// delivered exactly is then no obstacle either.
bool CMovieDatabase::DeleteMovie(int nIndex, LPCWSTR lpszTitle) {
    if (!Navigate(NAV_OPEN, nIndex))
        return false;

    // Another program may have added or deleted rows since the caller listed them: the
    // row at nIndex then holds another movie, which the user did not choose.
    if (lpszTitle != NULL) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): VariantInit follows
        VARIANT varValue;
        VariantInit(&varValue);
        Fields* pFields = NULL;
        HRESULT hr = m_pRecordset->get_Fields(&pFields);
        if (FAILED(hr))
            AfxAssertFailedLine(__FILE__, __LINE__);
        if (SUCCEEDED(hr)) {
            hr = ReadValue(pFields, 0, &varValue);
            if (pFields != NULL)
                pFields->Release();
        }
        // Compared as the list shows it, which is how the caller took it.
        CString strTitle;
        AssignFieldText(strTitle, varValue);
        VariantClear(&varValue);
        if (FAILED(hr)) {
            CloseIfOpen();
            // The read's code has been shown already.
            diag::Write("store", "DeleteMovie: the title of row " + std::to_string(nIndex) +
                                     " could not be read; nothing deleted");
            return false;
        }
        // The caller's text ends at its first NUL, so the title is compared up to its own.
        const std::wstring_view title = strTitle.View();
        if (title.substr(0, title.find(L'\0')) != std::wstring_view(lpszTitle)) {
            CloseIfOpen();
            diag::Write("store", "DeleteMovie: row " + std::to_string(nIndex) +
                                     " no longer holds the movie chosen (the table changed "
                                     "meanwhile); nothing deleted");
            ReportError(DB_E_DELETEDROW);
            return false;
        }
    }

    const HRESULT hr = m_pRecordset->Delete(adAffectCurrent);
    com::ClearErrorInfo();
    if (hr == DB_E_DELETEDROW) {
        diag::Write("store", "DeleteMovie: row " + std::to_string(nIndex) +
                                 " changed or went between its reading and the delete; "
                                 "nothing deleted");
    } else if (FAILED(hr)) {
        AfxAssertFailedLine(__FILE__, __LINE__);
    }
    ReportError(hr);
    CloseIfOpen();
    return SUCCEEDED(hr);
}

bool CMovieDatabase::ReachedEnd() {
    if (!HasInstances("ReachedEnd"))
        return false;
    return IsOpen() && IsEOF();
}

HRESULT CMovieDatabase::BeginTrans() {
    if (!HasInstances("BeginTrans"))
        return E_POINTER;
    // Rows left open from a read would otherwise be ended by the transaction's start.
    CloseIfOpen();
    LONG lLevel = 0;
    HRESULT hr = m_pConnection->BeginTrans(&lLevel);
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);
    return hr;
}

HRESULT CMovieDatabase::CommitTrans() {
    if (!HasInstances("CommitTrans"))
        return E_POINTER;
    // Nothing of a transaction whose last rows failed may land.
    if (m_batchRows > 0) {
        const HRESULT hrBatch = SendBatch();
        m_batchRows = 0;
        if (FAILED(hrBatch)) {
            RollbackTrans();
            return hrBatch;
        }
    }
    CloseIfOpen();
    HRESULT hr = m_pConnection->CommitTrans();
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);
    return hr;
}

HRESULT CMovieDatabase::RollbackTrans() {
    if (!HasInstances("RollbackTrans"))
        return E_POINTER;
    m_batchRows = 0;
    CloseIfOpen();
    HRESULT hr = m_pConnection->RollbackTrans();
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);
    return hr;
}

// Every operation goes through both instances; a failed creation is answered here.
bool CMovieDatabase::HasInstances(const char* operation) const {
    if (m_pConnection != NULL && m_pRecordset != NULL)
        return true;
    diag::Write("store", std::string(operation) +
                             ": no Connection or Recordset instance (its creation failed)");
    return false;
}

// A failed read counts as closed: nothing is read from or closed on it.
bool CMovieDatabase::IsOpen() {
    LONG lState = adStateClosed;
    HRESULT hr = m_pRecordset->get_State(&lState);
    if (FAILED(hr)) {
        AfxAssertFailedLine(__FILE__, __LINE__);
        return false;
    }
    return lState == adStateOpen;
}

// A failed read counts as EOF, so no row is claimed that was not reached.
bool CMovieDatabase::IsEOF() {
    VARIANT_BOOL bEOF = VARIANT_TRUE;
    HRESULT hr = m_pRecordset->get_EOF(&bEOF);
    if (FAILED(hr)) {
        AfxAssertFailedLine(__FILE__, __LINE__);
        return true;
    }
    return bEOF != VARIANT_FALSE;
}

bool CMovieDatabase::IsBOF() {
    VARIANT_BOOL bBOF = VARIANT_TRUE;
    HRESULT hr = m_pRecordset->get_BOF(&bBOF);
    if (FAILED(hr)) {
        AfxAssertFailedLine(__FILE__, __LINE__);
        return true;
    }
    return bBOF != VARIANT_FALSE;
}

void CMovieDatabase::CloseIfOpen() {
    if (!IsOpen())
        return;
    HRESULT hr = m_pRecordset->Close();
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);
}

// Reads one column of the current row into pValue, which stays empty when nothing was
// delivered. Only the title's read reaches the user.
HRESULT CMovieDatabase::ReadValue(Fields* pFields, int nColumn, VARIANT* pValue) {
    VariantInit(pValue);
    if (pFields == NULL)
        return E_POINTER;

    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): VariantInit follows
    VARIANT varIndex;
    VariantInit(&varIndex);
    varIndex.vt = VT_I4;
    varIndex.lVal = nColumn;

    Field* pField = NULL;
    HRESULT hr = pFields->get_Item(varIndex, &pField);
    if (FAILED(hr)) {
        AfxAssertFailedLine(__FILE__, __LINE__);
        return hr;
    }
    if (pField == NULL)
        return E_POINTER;

    hr = pField->get_Value(pValue);
    if (nColumn == 0)
        ReportError(hr);
    if (FAILED(hr)) {
        AfxAssertFailedLine(__FILE__, __LINE__);
        VariantInit(pValue);
    }
    pField->Release();
    return hr;
}

HRESULT CMovieDatabase::SendStatement(const CString& strStatement) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): VariantInit follows
    VARIANT varSource;
    VariantInit(&varSource);
    varSource.vt = VT_BSTR;
    varSource.bstrVal = SysAllocString(strStatement);

    HRESULT hr = m_pRecordset->Open(varSource, m_varConnection, adOpenDynamic, adLockOptimistic,
                                    adCmdUnknown);
    ReportError(hr);
    if (FAILED(hr))
        AfxAssertFailedLine(__FILE__, __LINE__);

    SysFreeString(varSource.bstrVal);
    return hr;
}
