// Long work on a terminal shows itself on standard error: after a second the progress
// line (rows, rows per second, a bar and the time left for a file of known size); Ctrl+C
// typed at the terminal stops the import, wipes the line and leaves the catalogue empty.

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/TerminalSession.h"
#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"

namespace {
using namespace std::chrono_literals;

TEST(ProgressTest, ATerminalSeesTheProgressLineAndCtrlCStopsTheImport) {
    testing_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "large.csv";
    std::FILE* out = std::fopen(file.c_str(), "w");
    std::fputs("title,description,hours,minutes,rating\n", out);
    for (int i = 0; i < 100000; ++i)
        std::fprintf(out, "\"Movie %d\",\"Description %d\",%d,%d,%d\n", i, i, i % 13, i % 60,
                     i % 11);
    std::fclose(out);

    e2e::SessionOptions options;
    options.argv = {QUENDRIX_BINARY, "import", file.string()};
    options.home = dir.Path();
    options.env["QUENDRIX_SERVER"] = "sqlite:" + (dir.Path() / "db").string();
    e2e::TerminalSession session(options);
    ASSERT_TRUE(session.WaitForText("rows/s", 120s)) << session.Text();
    EXPECT_TRUE(session.WaitForText(" left", 30s)) << session.Text();
    EXPECT_NE(session.Text().find("importing ["), std::string::npos) << session.Text();

    session.Send("\x03");
    const std::optional<int> status = session.WaitExit(60s);
    ASSERT_TRUE(status.has_value()) << session.Text();
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << e2e::DescribeStatus(status);
    session.Drain();
    EXPECT_NE(session.Text().find("interrupted; nothing was imported"), std::string::npos)
        << session.Text();
    EXPECT_EQ(session.Text().find("rows/s"), std::string::npos) << "the progress line stayed:\n"
                                                                << session.Text();
    movie_file::MovieFile catalogue(dir.Path() / "db" / "test.db");
    EXPECT_EQ(catalogue.HasTable() ? catalogue.Rows().size() : 0u, 0u);
}

}  // namespace
