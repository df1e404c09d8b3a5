// The process entry of the real binary: --help, --version, wrong arguments and a missing
// terminal are answered before the program starts, and nothing connects or is created.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the real binary as a child process without a terminal and checks its exit status, its two
// outputs and that it left no folders behind. RunQuendrix points all the program's folders into
// the test's temporary home, and ExpectNothingCreated looks for those same folders afterwards, so
// the names in the two must agree.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the binary with nothing on its standard input and both outputs apart.
Result RunQuendrix(const std::filesystem::path& home, std::vector<std::string> args) {
    args.insert(args.begin(), QUENDRIX_BINARY);
    testing_support::ChildOptions options;
    options.separateErrors = true;
    // The child sees only the variables listed here, so settings of the person running the tests
    // neither change the result nor get touched.
    options.inheritEnv = false;
    options.env = {"HOME=" + home.string(),
                   "XDG_CONFIG_HOME=" + (home / "config").string(),
                   "XDG_DATA_HOME=" + (home / "data").string(),
                   "XDG_STATE_HOME=" + (home / "state").string(),
                   "TERM=xterm",
                   "QUENDRIX_SERVER=sqlite:" + (home / "db").string()};
    // With the environment not inherited, the sanitizer options have to be handed on by name, or a
    // sanitized build would run with its defaults.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            options.env.push_back(std::string(name) + "=" + value);
    }
    const testing_support::ChildResult ran = testing_support::RunChild(args, options);
    Result result;
    // A negative status means there is no exit status to decode; the result keeps its -1, which
    // matches none of the expected values.
    if (ran.status < 0) {
        ADD_FAILURE() << ran.errors;
        return result;
    }
    result.out = ran.output;
    result.err = ran.errors;
    // A death by signal is mapped as shells do it, so signal 11 gives 139 and cannot be taken for
    // the expected 0 or 2.
    result.status = WIFEXITED(ran.status) ? WEXITSTATUS(ran.status) : 128 + WTERMSIG(ran.status);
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
    // One look is enough for both runs, as they share the same home.
    ExpectNothingCreated();
}

TEST_F(EntryTest, AWrongArgumentIsRefusedWithOneLine) {
    for (const char* arg : {"--bogus", "-x", "movies.db"}) {
        SCOPED_TRACE(arg);
        const Result result = RunQuendrix(Home(), {arg});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(arg), std::string::npos) << result.err;
        // The first line break must be the last character, which means exactly one line. An empty
        // text would also pass, since both sides would then be npos; the search for the argument
        // above rules that out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
    }
    ExpectNothingCreated();
}

TEST_F(EntryTest, WithoutATerminalItSaysSoAndTouchesNothing) {
    // No arguments at all, so the missing terminal is the only reason to stop.
    const Result result = RunQuendrix(Home(), {});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    // As above, this also proves that the text is not empty before its line break is judged.
    EXPECT_NE(result.err.find("needs a terminal"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
    ExpectNothingCreated();
}

}  // namespace
