// The process entry of the real binary: --help, --version, wrong arguments and a missing
// terminal are answered before the program starts, and nothing connects or is created.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs the binary with standard input from /dev/null and both outputs into pipes.
Result RunQuendrix(const std::filesystem::path& home, std::vector<std::string> args) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    args.insert(args.begin(), QUENDRIX_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_STATE_HOME=" + (home / "state").string(),
                                    "TERM=xterm",
                                    "QUENDRIX_SERVER=sqlite:" + (home / "db").string()};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    Result result;
    if (rc != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    result.out = ReadAll(out[0]);
    result.err = ReadAll(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

class EntryTest : public ::testing::Test {
  protected:
    std::filesystem::path Home() const { return m_dir.Path(); }
    // Nothing was connected or written: no database, no log, no settings.
    void ExpectNothingCreated() const {
        for (const char* folder : {"db", "data", "state", "config"}) {
            EXPECT_FALSE(std::filesystem::exists(Home() / folder)) << folder << " was created";
        }
    }
    testing_support::TempDir m_dir;
};

TEST_F(EntryTest, VersionAndHelpAreAnsweredOnStandardOutput) {
    const Result version = RunQuendrix(Home(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Quendrix 1.0.0.1\n");
    EXPECT_EQ(version.err, "");

    const Result help = RunQuendrix(Home(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part :
         {"Usage: quendrix", "server", "password", "QUENDRIX_SERVER", "QUENDRIX_USER",
          "QUENDRIX_PASSWORD", "NO_COLOR", "XDG_DATA_HOME", "connection.conf", "diagnostics.log",
          "test.db", "Shift+F10", "Alt+1", "Ctrl+Q"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << "--help does not mention " << part;
    }
    ExpectNothingCreated();
}

TEST_F(EntryTest, AWrongArgumentIsRefusedWithOneLine) {
    for (const char* arg : {"--bogus", "-x", "movies.db"}) {
        SCOPED_TRACE(arg);
        const Result result = RunQuendrix(Home(), {arg});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(arg), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
    }
    ExpectNothingCreated();
}

TEST_F(EntryTest, WithoutATerminalItSaysSoAndTouchesNothing) {
    const Result result = RunQuendrix(Home(), {});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("needs a terminal"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
    ExpectNothingCreated();
}

}  // namespace
