#pragma once
// The real binary's commands (import, export, copy) run as a user runs them: no
// terminal, a private home, a catalogue chosen by QUENDRIX_SERVER.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace transfer_test {

struct Run {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

class Program {
  public:
    // The SQLite catalogue in `home`/db, or the server given.
    explicit Program(const std::filesystem::path& home, std::string server = {});

    std::filesystem::path Home() const { return m_home; }
    std::filesystem::path CatalogueFile() const { return m_home / "db" / "test.db"; }
    void Set(const std::string& name, const std::string& value) { m_env[name] = value; }

    // Runs to the end; standard input from `input` (default /dev/null).
    Run operator()(std::vector<std::string> args, const std::string& input = "/dev/null") const;
    // Starts without waiting; output goes to files in the home (see Finish).
    pid_t Start(std::vector<std::string> args) const;
    Run Finish(pid_t pid) const;

  private:
    // Output in `files`.out and errors in `files`.err in the home.
    testing_support::Child Spawn(std::vector<std::string> args, const std::string& input,
                                 const std::string& files) const;
    Run Result(const testing_support::ChildResult& child, const std::string& files) const;

    std::filesystem::path m_home;
    std::map<std::string, std::string> m_env;
    mutable std::map<pid_t, testing_support::Child> m_started;
};

// Gives `program` the test server's login, for a catalogue on that server.
void SignIn(Program& program);
// A program on the test server's catalogue, or on the SQLite catalogue in `home`.
Program Catalogue(const std::filesystem::path& home, bool postgres);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);

}  // namespace transfer_test
