#pragma once
// A real SQLite database in a fresh folder, reached through the component exactly as the
// store reaches it: CoCreateInstance, Connection.Open, Recordset.Open with a VT_BSTR
// statement and the connection as a VT_DISPATCH VARIANT.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "tests/support/TempDir.h"

namespace ado_test {

struct BstrFree {
    void operator()(wchar_t* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<wchar_t, BstrFree>;
inline Bstr MakeBstr(std::wstring_view text) {
    return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// A VARIANT that clears itself.
class Value {
  public:
    Value() { VariantInit(&m_value); }
    ~Value() { VariantClear(&m_value); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    VARIANT* Out() {
        VariantClear(&m_value);
        return &m_value;
    }
    const VARIANT& operator*() const { return m_value; }
    const VARIANT* operator->() const { return &m_value; }

  private:
    VARIANT m_value;
};

// A readable form of a value for comparisons: "null", "i4:12", "r8:7.5", "bstr:text".
std::wstring Describe(const VARIANT& value);

// Runs SQL through the sqlite3 command-line tool, as another program would.
void RunCli(const std::filesystem::path& file, const std::string& sql);

// The calls the store makes, for the tests that hold connections of their own:
// CoCreateInstance of a Connection and a Recordset (failures reported),
HRESULT CreateObjects(Connection*& connection, Recordset*& recordset);
// Connection.Open with no user and no password,
HRESULT OpenConnection(Connection* connection, std::wstring_view connectionString);
// Recordset.Open of a VT_BSTR statement on the connection as a VT_DISPATCH VARIANT.
HRESULT OpenRows(Recordset* recordset, Connection* connection, std::wstring_view statement);

class AdoFixture : public ::testing::Test {
  protected:
    AdoFixture();
    ~AdoFixture() override;

    std::wstring Server() const;
    std::filesystem::path File() const { return m_dir.Path() / "test.db"; }
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

    HRESULT Connect(std::wstring_view connectionString);
    // Opens the connection on this fixture's folder, catalog "test".
    HRESULT Connect();
    HRESULT Run(std::wstring_view statement);
    void Cli(const std::string& sql) { RunCli(File(), sql); }

    bool Eof();
    bool Bof();
    LONG State();
    // The current row's column through Fields.Item and Field.Value.
    HRESULT Column(LONG index, VARIANT* value);
    std::wstring Describe(LONG index);

    Connection* m_connection = nullptr;
    Recordset* m_recordset = nullptr;

  private:
    testing_support::TempDir m_dir;
};

}  // namespace ado_test
