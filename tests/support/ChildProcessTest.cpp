// The process helper the tests and benchmarks run programs with: a child started and
// waited for later, its pipes kept open meanwhile, its output in files, its peak memory,
// and a child still running when its owner ends.

#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace testing_support {
namespace {

// The shell prints its first line and then blocks in read, which gives the test a point where the
// child is surely alive and idle. Wait then supplies the answer that lets it finish.
TEST(ChildProcessTest, AStartedChildKeepsItsPipesUntilItIsWaitedFor) {
    Child child({"sh", "-c", "echo ready; read answer; echo \"got $answer\"; echo late >&2"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(), "ready");
    // Blocked on its input, which is still open.
    EXPECT_FALSE(child.TryWait());
    const ChildResult result = child.Wait("yes\n");
    EXPECT_TRUE(result.Succeeded()) << result.Describe();
    // The line ReadLine took is not given again. The text sent to standard error is here too,
    // because separateErrors is false by default.
    EXPECT_EQ(result.output, "got yes\nlate\n");
    EXPECT_FALSE(child.Started());
}

TEST(ChildProcessTest, TryWaitAnswersOnceTheChildHasEnded) {
    Child child({"sh", "-c", "read answer; echo \"$answer\"; exit 3"});
    EXPECT_FALSE(child.TryWait());
    // Five bytes are the four letters and the newline that completes the shell's read.
    ASSERT_GE(::write(child.Input(), "done\n", 5), 0);
    child.CloseInput();
    std::optional<ChildResult> result;
    while (!(result = child.TryWait()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(result->ExitCode(), 3);
    EXPECT_EQ(result->output, "done\n");
}

TEST(ChildProcessTest, OutputAndErrorsGoToTheirFilesAndInputComesFromOne) {
    TempDir dir;
    const auto input = dir.Path() / "in", out = dir.Path() / "out", err = dir.Path() / "err";
    std::ofstream(input) << "from the file\n";
    // The old text is longer than what either run writes, so a file opened without being emptied
    // would keep a visible tail.
    std::ofstream(out) << "an older, longer text that must not survive\n";
    struct Case {
        bool separate;
        std::string expectedOut;
    };
    // Both runs write the same output file, so the second must also replace the first one's text.
    // Without an errorFile the errors join the output, after it, since cat has ended before echo
    // runs.
    for (const Case& c : {Case{true, "from the file\n"}, Case{false, "from the file\nerror\n"}}) {
        ChildOptions options;
        options.inputFile = input.string();
        options.outputFile = out.string();
        if (c.separate)
            options.errorFile = err.string();
        const ChildResult result = RunChild({"sh", "-c", "cat; echo error >&2"}, options);
        EXPECT_TRUE(result.Succeeded()) << result.Describe();
        EXPECT_EQ(result.output, "") << "output in a file is not read back";
        EXPECT_EQ(FileText(out), c.expectedOut);
        if (c.separate) {
            EXPECT_EQ(FileText(err), "error\n");
        }
    }
}

TEST(ChildProcessTest, PeakMemoryIsTheChildsOwn) {
    const ChildResult small = RunChild({"true"});
    // 256 << 20 is 268,435,456 bytes, or 262,144 KiB, the 256 * 1024 compared below. Writing one
    // byte in every 4096 touches the pages, as memory merely reserved need not be resident.
    const ChildResult large =
        RunChild({"python3", "-c", "b = bytearray(256 << 20)\nb[::4096] = b'x' * len(b[::4096])"});
    ASSERT_TRUE(small.Succeeded() && large.Succeeded()) << large.output;
    EXPECT_GT(small.peakKiB, 0);
    EXPECT_GE(large.peakKiB, 256 * 1024);
    EXPECT_LT(small.peakKiB, 256 * 1024);
}

TEST(ChildProcessTest, AChildStillRunningEndsWithItsOwner) {
    // Kept outside the block, because the Child is gone when the number is checked.
    pid_t pid = -1;
    {
        Child child({"sleep", "1000"});
        ASSERT_TRUE(child.Started());
        pid = child.Pid();
    }
    // Killed and waited for: no such process, not even a zombie.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(ChildProcessTest, AProgramThatCannotStartSaysSo) {
    Child child({"/nonexistent/program"});
    EXPECT_FALSE(child.Started());
    // Wait may be called on a child that never started: the result keeps the status -1 and carries
    // the reason in its output.
    const ChildResult result = child.Wait();
    EXPECT_EQ(result.Describe(), "not started");
    EXPECT_NE(result.output.find("cannot run /nonexistent/program"), std::string::npos);
}

}  // namespace
}  // namespace testing_support
