/*
 * Runs a server command as a child process joined by two pipes: one brings back a line of
 * settings, the other keeps the child alive. The constructor blocks until that line or end of file
 * arrives, and reports failure only through Running(). Stop() closes the second pipe, which ends
 * the child's `read`, and then waits for the exit.
 */
#include "tests/platform/ado/postgres/PrivateServer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "platform/text/Utf8.h"

extern char** environ;

namespace pg_test {

PrivateServer::PrivateServer(const std::vector<std::string>& environment) {
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0)
        return;
    std::vector<std::string> variables = environment;
    for (char** at = environ; *at != nullptr; ++at)
        variables.emplace_back(*at);
    // These pointers refer into `variables`, so that vector must be complete before the first one
    // is taken.
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // If the child kept this write end, its own `read` would never see end of file.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const char* script =
        "printf '%s %s %s\\n' \"$QUENDRIX_TEST_PG_SERVER\" \"$QUENDRIX_TEST_PG_USER\" "
        "\"$QUENDRIX_TEST_PG_PASSWORD\"; read line || true";
    const char* argv[] = {QUENDRIX_WITH_POSTGRES, "sh", "-c", script, nullptr};
    const int spawned = posix_spawn(&m_pid, QUENDRIX_WITH_POSTGRES, &actions, nullptr,
                                    const_cast<char**>(argv), env.data());
    // The parent drops the child's ends too; otherwise fgets would wait forever on a child that
    // exits without printing.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = ::fdopen(input[1], "w");
    FILE* from = ::fdopen(output[0], "r");
    if (spawned != 0) {
        m_pid = -1;
    } else {
        char line[512] = {};
        if (std::fgets(line, sizeof line, from) != nullptr) {
            std::istringstream fields(line);
            fields >> m_server >> m_user >> m_password;
        }
    }
    std::fclose(from);
}

std::wstring PrivateServer::ConnectionStringFor(const std::string& server) const {
    return L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" +
           text::FromUtf8(server) + L"; Data Source=(local); Initial Catalog=test; User ID=" +
           text::FromUtf8(m_user) + L"; Password=" + text::FromUtf8(m_password);
}

// Closing comes before waiting, or both processes would wait on each other. The result is the raw
// waitpid status, so exit code 1 reads as 256; a repeated call returns -1.
int PrivateServer::Stop() {
    if (m_input != nullptr) {
        std::fclose(m_input);
        m_input = nullptr;
    }
    int status = -1;
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
        m_pid = -1;
    return status;
}

}  // namespace pg_test
