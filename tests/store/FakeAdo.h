#pragma once
// A recording stand-in for the data-access component: every call the store makes is
// appended to one log, and any call can be made to fail by naming its log entry.

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ado/Ado.h"

namespace fake {

// A cell as the fake delivers it: NULL, text, a 32-bit integer or a double.
using Cell = std::variant<std::monostate, std::wstring, int, double>;

struct Script {
    // "create Connection", "Connection.Open", "Recordset.Open SELECT", "State", "EOF", ...
    std::vector<std::string> log;
    // A log entry that fails, with its code: "Name" fails every time, "Name#k" the k-th time.
    std::map<std::string, HRESULT> failures;
    // The rows the query delivers; cells not given read as the row's number.
    std::vector<std::vector<Cell>> rows;
    // The statement texts Recordset.Open received, in order, and the connection string.
    std::vector<std::wstring> statements;
    std::wstring connectionString;
    // The rows Recordset.Delete removed, by their position in the query.
    std::vector<int> deleted;
    // Fields and Field objects not yet released.
    int liveItems = 0;

    std::map<std::string, int> m_counts;
    // Logs the call and answers the scripted failure code, or S_OK.
    HRESULT Call(const std::string& entry);
};

// Registers the fake classes under CLSID_Connection and CLSID_Recordset for the life of
// the object and puts the previous ones back after.
class Registration {
  public:
    explicit Registration(std::shared_ptr<Script> script);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

  private:
    com::ClassFactory m_connection;
    com::ClassFactory m_recordset;
};

// The short name the log uses for a statement: CREATE, SELECT, INSERT, DELETE or OTHER.
std::string StatementTag(const std::wstring& statement);

}  // namespace fake
