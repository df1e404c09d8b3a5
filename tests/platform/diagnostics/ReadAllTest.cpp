// Reading a file to its end: what a pipe gives in pieces, the limit, and a failed read.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/diagnostics/ReadAll.h"

namespace {

TEST(ReadAll, ReadsEveryPieceAndStopsPastTheLimit) {
    const std::string sent(100000, 'x');
    for (const std::size_t limit : {sent.size(), sent.size() - 1}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // Written in pieces while the other end reads, so one read never sees all of it.
        std::thread writer([&] {
            for (std::size_t at = 0; at < sent.size(); at += 1000)
                ASSERT_EQ(::write(ends[1], sent.data() + at, 1000), 1000);
            ::close(ends[1]);
        });
        std::string got = "kept:";
        const int error = diag::ReadAll(ends[0], got, limit + 5);
        ::close(ends[0]);
        writer.join();
        if (limit == sent.size()) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(got, "kept:" + sent);
        } else {
            EXPECT_EQ(error, EFBIG);
            EXPECT_GT(got.size(), limit + 5);
        }
    }
}

TEST(ReadAll, AnswersTheFailedReadsError) {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string got;
    EXPECT_EQ(diag::ReadAll(fd, got), EISDIR);
    ::close(fd);
}

}  // namespace
