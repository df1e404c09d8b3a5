#pragma once
// The one way the fault tests plant a fault, make a run and read its outcome:
//   FaultyCatalogue  a catalogue reached through the faulty engine, named by
//                    QUENDRIX_SERVER while it lives (the store connects from that);
//   FaultRun         one run with engine call N failing: arms the call, then answers
//                    the fault that fired and what the user and the log got meanwhile;
//   NextStart        the table as the next program to start lists it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/diagnostics/Log.h"
#include "tests/support/FaultyEngine.h"
#include "tests/support/Variable.h"

namespace faults {

struct RunResult {
    std::optional<testing_support::InjectedFault> fault;
    int calls = 0;                     // engine calls the action made
    std::vector<std::wstring> boxes;   // message boxes shown during the action
    std::vector<std::string> entries;  // diagnostics entries written during the action
    std::string table;                 // what the file holds afterwards, in words
    std::string next = "next action ok";
};

class FaultyCatalogue {
  public:
    // SQLite on dir/test.db.
    explicit FaultyCatalogue(const std::filesystem::path& dir);
    // Whatever engine `server` chooses (a PostgreSQL server), signed in as `user`.
    FaultyCatalogue(const std::string& server, const std::string& user,
                    const std::string& password);
    ~FaultyCatalogue();
    FaultyCatalogue(const FaultyCatalogue&) = delete;
    FaultyCatalogue& operator=(const FaultyCatalogue&) = delete;

    const std::string& Server() const { return m_server; }
    // The SQLite file (empty for a server).
    const std::filesystem::path& File() const { return m_file; }
    // What the program shows when it cannot connect to the catalogue.
    std::wstring ConnectionMessage() const;

  private:
    std::string m_server;
    std::filesystem::path m_file;
    testing_support::Variable m_serverVariable;
    std::optional<testing_support::Variable> m_user;
    std::optional<testing_support::Variable> m_password;
};

class FaultRun {
  public:
    // Call n from now fails; `boxes` is every box shown so far (the run's own come after).
    void Arm(int n, const std::vector<std::wstring>& boxes = {});
    // Disarms, and answers the fault that fired (if any), the calls made, and the boxes and
    // diagnostics entries since Arm.
    RunResult Finish(const std::vector<std::wstring>& boxes);

  private:
    diag::Capture m_capture;
    std::size_t m_boxesBefore = 0;
};

// The next start of the program: a store of its own lists the whole table.
struct Listing {
    std::vector<std::string> titles;
    std::vector<std::wstring> boxes;  // what that start showed the user
};
Listing NextStart();

}  // namespace faults
