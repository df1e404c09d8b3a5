/*
 * Drives ADO connections and recordsets through raw COM calls for the tests and turns what comes
 * back into text or plain values. A fixture starts COM and creates its Connection and Recordset; a
 * test then connects, runs a statement and reads the state, the row ends or a column. The free
 * functions do the same work on objects the caller holds, and the fixture's methods forward to
 * them. Connecting comes before running a statement, since the recordset is opened on that
 * connection.
 */
#include "tests/platform/ado/AdoFixture.h"

#include <cstdio>
#include <sstream>

#include "platform/text/Utf8.h"
#include "tests/support/ChildProcess.h"

namespace ado_test {

// The type prefix keeps equal-looking values apart: the integer 1 gives "i4:1", the text 1 gives
// "bstr:1".
std::wstring Describe(const VARIANT& value) {
    std::wostringstream out;
    switch (value.vt) {
        case VT_EMPTY:
            return L"empty";
        case VT_NULL:
            return L"null";
        case VT_I4:
            out << L"i4:" << value.lVal;
            break;
        case VT_R8:
            // Seventeen significant digits tell any two doubles apart, so 0.1 shows as
            // "r8:0.10000000000000001".
            out.precision(17);
            out << L"r8:" << value.dblVal;
            break;
        // Text is text, whether the engine handed it decoded or not.
        case VT_BSTR:
        case VT_UTF8:
            out << L"bstr:" << com::VariantText(value);
            break;
        default:
            out << L"vt" << value.vt;
    }
    return out.str();
}

// The SQL goes in on standard input, and -bail stops at the first error. A failed ASSERT_TRUE
// returns from this function only, so the calling test runs on unless it checks for the failure.
void RunCli(const std::filesystem::path& file, const std::string& sql) {
    testing_support::ChildOptions options;
    options.input = sql;
    const testing_support::ChildResult ran =
        testing_support::RunChild({"sqlite3", "-bail", file.string()}, options);
    ASSERT_TRUE(ran.Succeeded()) << "sqlite3 " << ran.Describe() << " on: " << sql << "\n"
                                 << ran.output;
}

HRESULT CreateObjects(Connection*& connection, Recordset*& recordset) {
    constexpr DWORD kContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
    const HRESULT made = CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Connection,
                                          reinterpret_cast<void**>(&connection));
    EXPECT_EQ(made, S_OK) << "creating a Connection";
    const HRESULT hr = CoCreateInstance(CLSID_Recordset, nullptr, kContext, IID_Recordset,
                                        reinterpret_cast<void**>(&recordset));
    EXPECT_EQ(hr, S_OK) << "creating a Recordset";
    // Both creations are attempted; when both fail, the connection's error is the one returned.
    return FAILED(made) ? made : hr;
}

HRESULT OpenConnection(Connection* connection, std::wstring_view connectionString) {
    const Bstr text = MakeBstr(connectionString);
    const Bstr empty = MakeBstr(L"");
    return connection->Open(text.get(), empty.get(), empty.get(), adConnectUnspecified);
}

HRESULT OpenRows(Recordset* recordset, Connection* connection, std::wstring_view statement) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // The length is passed because a string_view need not end in a null.
    source.bstrVal = SysAllocStringLen(statement.data(), static_cast<UINT>(statement.size()));
    VARIANT active;
    VariantInit(&active);
    active.vt = VT_DISPATCH;
    // The pointer is lent without AddRef, so only source is cleared below; clearing active would
    // release a reference the caller still owns.
    active.pdispVal = connection;
    const HRESULT hr =
        recordset->Open(source, active, adOpenDynamic, adLockOptimistic, adCmdUnknown);
    VariantClear(&source);
    return hr;
}

AdoFixture::AdoFixture() {
    // SUCCEEDED also accepts S_FALSE, the answer when the thread has already initialised COM; that
    // call needs its CoUninitialize too.
    EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    CreateObjects(m_connection, m_recordset);
}

AdoFixture::~AdoFixture() {
    if (m_recordset != nullptr)
        m_recordset->Release();
    if (m_connection != nullptr)
        m_connection->Release();
    // Comes last, as the objects must be released while COM is still up.
    CoUninitialize();
}

std::wstring AdoFixture::Server() const {
    return L"sqlite:" + m_dir.Path().wstring();
}

HRESULT AdoFixture::Connect(std::wstring_view connectionString) {
    return OpenConnection(m_connection, connectionString);
}

HRESULT AdoFixture::Connect() {
    return Connect(L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" +
                   Server() + L"; Data Source=(local); Initial Catalog=test; User ID=; Password=");
}

HRESULT AdoFixture::Run(std::wstring_view statement) {
    return OpenRows(m_recordset, m_connection, statement);
}

bool AdoFixture::Eof() {
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(m_recordset->get_EOF(&answer), S_OK);
    return answer != VARIANT_FALSE;
}

bool AdoFixture::Bof() {
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(m_recordset->get_BOF(&answer), S_OK);
    return answer != VARIANT_FALSE;
}

LONG AdoFixture::State() {
    // No ADO state is negative, so -1 marks a call that left the value unset.
    LONG state = -1;
    EXPECT_EQ(m_recordset->get_State(&state), S_OK);
    return state;
}

HRESULT AdoFixture::Column(LONG index, VARIANT* value) {
    Fields* fields = nullptr;
    HRESULT hr = m_recordset->get_Fields(&fields);
    if (FAILED(hr))
        return hr;
    VARIANT position;
    VariantInit(&position);
    position.vt = VT_I4;
    position.lVal = index;
    Field* field = nullptr;
    hr = fields->get_Item(position, &field);
    if (SUCCEEDED(hr)) {
        hr = field->get_Value(value);
        field->Release();
    }
    // Reached whether or not the item was found, so the collection is released on both paths.
    fields->Release();
    return hr;
}

std::wstring AdoFixture::Describe(LONG index) {
    Value value;
    const HRESULT hr = Column(index, value.Out());
    if (FAILED(hr))
        return L"failed";
    // Qualified because the member of the same name hides the free function.
    return ado_test::Describe(*value);
}

}  // namespace ado_test
