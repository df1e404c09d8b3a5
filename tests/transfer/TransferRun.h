#pragma once
// The real binary's commands (import, export, copy) run as a user runs them: no
// terminal, a private home, a catalogue chosen by QUENDRIX_SERVER.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
    pid_t Spawn(std::vector<std::string> args, const std::string& input, int out, int err) const;

    std::filesystem::path m_home;
    std::map<std::string, std::string> m_env;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);

}  // namespace transfer_test
