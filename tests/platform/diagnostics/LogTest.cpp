// The diagnostics log file: private, never through a planted link, bounded in size, and
// a run of one entry written once with its count.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/diagnostics/Log.h"
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"
#include "tests/support/Variable.h"

namespace {

// lstat describes a link itself rather than its target. If it fails, the zeroed struct gives mode
// 0, which matches none of the modes expected here.
unsigned Mode(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// A state folder of its own, and the log file written for real (no capture).
class LogFileTest : public testing::Test {
  protected:
    // The members are built before this body runs and destroyed after the destructor's body, so
    // both flushes happen while the temporary folder exists.
    LogFileTest() { diag::Flush(); }
    ~LogFileTest() override { diag::Flush(); }
    std::filesystem::path Log() const { return m_dir.Path() / "state/quendrix/diagnostics.log"; }

    // Must stay declared before m_state, whose initializer reads this path.
    testing_support::TempDir m_dir;
    testing_support::Variable m_state{"XDG_STATE_HOME", (m_dir.Path() / "state").string()};
};

TEST_F(LogFileTest, PrivateFolderAndFile) {
    diag::Write("test", "first entry");
    EXPECT_EQ(Mode(Log().parent_path()), 0700u);
    EXPECT_EQ(Mode(Log()), 0600u);
    EXPECT_NE(testing_support::FileText(Log()).find("test: first entry"), std::string::npos);

    // The mode is loosened by hand, so the next write has to tighten an existing file too, not
    // just create new ones privately.
    std::filesystem::permissions(Log(), std::filesystem::perms(0644));
    diag::Write("test", "second entry");
    EXPECT_EQ(Mode(Log()), 0600u);
}

TEST_F(LogFileTest, APlantedLinkIsNotFollowed) {
    std::filesystem::create_directories(Log().parent_path());
    const std::filesystem::path victim = m_dir.Path() / "someone-elses-file";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the log is written.
    std::ofstream(victim) << "theirs\n";
    std::filesystem::create_symlink(victim, Log());
    diag::Write("test", "through the link");
    EXPECT_EQ(testing_support::FileText(victim), "theirs\n");
}

// Nothing reads the FIFO: opening it to write would wait for a reader for ever.
TEST_F(LogFileTest, AFifoAtThePathIsRefusedWithoutWaiting) {
    std::filesystem::create_directories(Log().parent_path());
    ASSERT_EQ(::mkfifo(Log().c_str(), 0600), 0);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        diag::Write("test", "into the fifo");
        written = true;
    });
    // Waits at most 1000 times 10 ms, about ten seconds, and stops early once the write returns.
    for (int i = 0; i < 1000 && !written; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Noted before the rescue below, which would let a stuck writer finish and set the flag after
    // all.
    const bool wasWritten = written;
    if (!wasWritten) {
        // Let the stuck writer go: a reader opens and goes.
        ::close(::open(Log().c_str(), O_RDONLY));
    }
    // Joined before any check, since destroying a thread that is still joinable ends the whole
    // process.
    writer.join();
    EXPECT_TRUE(wasWritten) << "the log waited for a reader of the FIFO";
    // The log must not have replaced the FIFO with a file of its own either.
    EXPECT_TRUE(std::filesystem::is_fifo(Log()));
}

TEST_F(LogFileTest, RotatesAtTheLimitKeepingOneOlderFile) {
    const std::string text(1000, 'x');
    // The number in front makes each entry differ from the last. Equal ones would be folded into a
    // single line with a count, and the file would never grow to its limit. Together they come to
    // over 2.5 million bytes.
    for (int i = 0; i < 2500; ++i)
        diag::Write("test", std::to_string(i) + text);
    const std::filesystem::path older = Log().string() + ".1";
    ASSERT_TRUE(std::filesystem::exists(older));
    EXPECT_LE(std::filesystem::file_size(Log()), diag::kLogLimitBytes);
    EXPECT_LE(std::filesystem::file_size(older), diag::kLogLimitBytes);
    EXPECT_FALSE(std::filesystem::exists(Log().string() + ".2"));
    EXPECT_EQ(Mode(older), 0600u);
    // The newest entry must be in the current file, not in the one moved aside.
    EXPECT_NE(testing_support::FileText(Log()).find("test: 2499x"), std::string::npos);
}

TEST_F(LogFileTest, ARunOfOneEntryIsWrittenOnceWithItsCount) {
    for (int i = 0; i < 100000; ++i)
        diag::Write("server", "the same notice");
    // A different entry ends the run and brings out its count: the first of the 100000 was written
    // in full, so 99999 more are reported. The size check shows that the repeats took no room.
    diag::Write("test", "something else");
    const std::string all = testing_support::FileText(Log());
    EXPECT_LT(all.size(), 400u) << all;
    EXPECT_NE(all.find("server: the same notice\n"), std::string::npos) << all;
    EXPECT_NE(all.find("the entry above came 99999 more times\n"), std::string::npos) << all;
    EXPECT_NE(all.find("test: something else"), std::string::npos) << all;
}

}  // namespace
