#pragma once
// A private cluster of a test's own: tools/with-postgres running `sh`, which prints the
// server's settings and waits for its input to close. `environment` holds extra
// NAME=VALUE settings for with-postgres (an extra listen address, TLS files).

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace pg_test {

class PrivateServer {
  public:
    explicit PrivateServer(const std::vector<std::string>& environment = {});
    ~PrivateServer() { Stop(); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Running() const { return m_shell.Started() && !m_password.empty(); }
    // postgresql://127.0.0.1:PORT, or the same port on `host`.
    std::string Server() const { return m_server; }
    std::string Port() const { return m_server.substr(m_server.rfind(':') + 1); }
    std::wstring ConnectionString() const { return ConnectionStringFor(m_server); }
    std::wstring ConnectionStringFor(const std::string& server) const;
    // Ends the command; with-postgres then stops the cluster and removes its folder.
    int Stop();

  private:
    testing_support::Child m_shell;
    std::string m_server, m_user, m_password;
};

}  // namespace pg_test
