#include "tests/transfer/TransferRun.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/FileText.h"

namespace transfer_test {

void SignIn(Program& program) {
    program.Set("QUENDRIX_USER", text::ToUtf8(pg_test::User()));
    program.Set("QUENDRIX_PASSWORD", text::ToUtf8(pg_test::Password()));
}

Program Catalogue(const std::filesystem::path& home, bool postgres) {
    if (!postgres)
        return Program(home);
    Program program(home, text::ToUtf8(pg_test::Server()));
    SignIn(program);
    return program;
}

std::string ReadFile(const std::filesystem::path& file) {
    return testing_support::FileText(file);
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

testing_support::Child Program::Spawn(std::vector<std::string> args, const std::string& input,
                                      const std::string& files) const {
    args.insert(args.begin(), QUENDRIX_BINARY);
    testing_support::ChildOptions options;
    options.inheritEnv = false;
    options.inputFile = input;
    // Output into files: a large export would fill a pipe read only at the end.
    options.outputFile = (m_home / (files + ".out")).string();
    options.errorFile = (m_home / (files + ".err")).string();
    std::map<std::string, std::string> variables = m_env;
    // The test's schema on the server (TestSchema sets it) and the sanitizers' options,
    // as they are now.
    for (const char* name : {"PGOPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            variables.emplace(name, value);
    }
    for (const auto& [name, value] : variables)
        options.env.push_back(name + "=" + value);
    testing_support::Child child(args, options);
    if (!child.Started())
        ADD_FAILURE() << child.Wait().errors;
    return child;
}

Run Program::Result(const testing_support::ChildResult& child, const std::string& files) const {
    Run run;
    if (child.status >= 0) {
        run.status = child.ExitCode();
        run.out = ReadFile(m_home / (files + ".out"));
        run.err = ReadFile(m_home / (files + ".err"));
    }
    return run;
}

Run Program::operator()(std::vector<std::string> args, const std::string& input) const {
    return Result(Spawn(std::move(args), input, "run").Wait(), "run");
}

pid_t Program::Start(std::vector<std::string> args) const {
    testing_support::Child child = Spawn(std::move(args), "/dev/null", "started");
    const pid_t pid = child.Pid();
    if (child.Started())
        m_started.emplace(pid, std::move(child));
    return pid;
}

Run Program::Finish(pid_t pid) const {
    const auto started = m_started.find(pid);
    if (started == m_started.end())
        return {};
    const Run run = Result(started->second.Wait(), "started");
    m_started.erase(started);
    return run;
}

}  // namespace transfer_test
