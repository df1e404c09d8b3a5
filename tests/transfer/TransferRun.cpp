/*
 * Runs the program under test as a child process and collects its exit status and output. A
 * Program holds a home folder and an environment map. Its call operator spawns, waits and reads
 * the output back, while Start and Finish split that work so that a test can act while the child
 * runs. Both ways go through Spawn, which builds the argument and environment arrays. Output goes
 * to fixed file names in the home, so one home serves one started child at a time.
 */
#include "tests/transfer/TransferRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace transfer_test {
namespace {
// Folds a wait status into one number as a shell does: exit code 3 stays 3, and death by signal 9
// gives 128 + 9 = 137.
int Status(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
}  // namespace

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

Program::Program(const std::filesystem::path& home, std::string server) : m_home(home) {
    m_env["HOME"] = home.string();
    m_env["XDG_CONFIG_HOME"] = (home / "config").string();
    m_env["XDG_DATA_HOME"] = (home / "data").string();
    m_env["XDG_STATE_HOME"] = (home / "state").string();
    m_env["QUENDRIX_SERVER"] = server.empty() ? "sqlite:" + (home / "db").string() : server;
    std::filesystem::create_directories(home / "db");
}

pid_t Program::Spawn(std::vector<std::string> args, const std::string& input, int out,
                     int err) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens its input itself. The dup2 copies do not inherit O_CLOEXEC, so the output
    // files stay open in it only as descriptors 1 and 2.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    // The path goes in before any pointer is taken, since inserting moves the strings that argv
    // points into.
    args.insert(args.begin(), QUENDRIX_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> variables = m_env;
    // The test's schema on the server (TestSchema sets it) and the sanitizers' options,
    // as they are now.
    for (const char* name : {"PGOPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // emplace keeps an entry that exists, so a value given through Set wins over the inherited
        // one.
        if (const char* value = std::getenv(name))
            variables.emplace(name, value);
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : variables)
        env.push_back(name + "=" + value);
    // Pointers are taken only once env is complete, because a growing vector may move its strings.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
        return -1;
    }
    return pid;
}

Run Program::operator()(std::vector<std::string> args, const std::string& input) const {
    // Output into files: a large export would fill a pipe read only at the end.
    const std::filesystem::path outFile = m_home / "run.out";
    const std::filesystem::path errFile = m_home / "run.err";
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Spawn(std::move(args), input, out, err);
    ::close(out);
    ::close(err);
    Run run;
    // The status stays -1. Waiting on -1 would mean waiting for any child at all.
    if (pid < 0)
        return run;
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    run.status = Status(raw);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    return run;
}

pid_t Program::Start(std::vector<std::string> args) const {
    const int out =
        ::open((m_home / "started.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err =
        ::open((m_home / "started.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Spawn(std::move(args), "/dev/null", out, err);
    ::close(out);
    ::close(err);
    return pid;
}

Run Program::Finish(pid_t pid) const {
    Run run;
    int raw = 0;
    // The files are read after the wait, when the child has finished writing.
    if (::waitpid(pid, &raw, 0) == pid)
        run.status = Status(raw);
    run.out = ReadFile(m_home / "started.out");
    run.err = ReadFile(m_home / "started.err");
    return run;
}

}  // namespace transfer_test
