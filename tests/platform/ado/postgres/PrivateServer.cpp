#include "tests/platform/ado/postgres/PrivateServer.h"

#include <sstream>

#include "platform/text/Utf8.h"

namespace pg_test {
namespace {

// Prints the server's settings on one line, then holds it until its input closes.
constexpr const char* kShell =
    "printf '%s %s %s\\n' \"$QUENDRIX_TEST_PG_SERVER\" \"$QUENDRIX_TEST_PG_USER\" "
    "\"$QUENDRIX_TEST_PG_PASSWORD\"; read line || true";

testing_support::ChildOptions ShellOptions(const std::vector<std::string>& environment) {
    testing_support::ChildOptions options;
    options.env = environment;
    // The server's own messages stay on this process's standard error.
    options.inheritErrors = true;
    return options;
}

}  // namespace

PrivateServer::PrivateServer(const std::vector<std::string>& environment)
    : m_shell({QUENDRIX_WITH_POSTGRES, "sh", "-c", kShell}, ShellOptions(environment)) {
    if (const std::optional<std::string> line = m_shell.ReadLine()) {
        std::istringstream fields(*line);
        fields >> m_server >> m_user >> m_password;
    }
}

std::wstring PrivateServer::ConnectionStringFor(const std::string& server) const {
    return L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" +
           text::FromUtf8(server) + L"; Data Source=(local); Initial Catalog=test; User ID=" +
           text::FromUtf8(m_user) + L"; Password=" + text::FromUtf8(m_password);
}

int PrivateServer::Stop() {
    return m_shell.Wait().status;
}

}  // namespace pg_test
