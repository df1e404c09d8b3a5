// import and copy onto a SQLite catalogue whose filesystem fills up during the work: a
// tmpfs of a few MiB, mounted by the test (as root), at sizes that make the failure fall at
// different rows. Whatever the row, the command fails and the catalogue holds exactly what
// it held before, as the sqlite3 program reads it afterwards.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"
#include "tests/transfer/TransferRun.h"

namespace {
using testing_support::TempDir;
using transfer_test::Program;

// Both tests mount a small tmpfs where the catalogue to be written lies, push kRows long rows at
// it through the program, then read the database back with Sqlite3. LargeCsv and the copy's source
// catalogue both take their text from Description, so the two tests write the same 100000 movies.
// GetParam gives the disk size, which has to stay below what those rows need, or the command would
// succeed. The disk must be mounted before the target is first written.
constexpr int kRows = 100000;
const int kSizesMiB[] = {2, 3, 5};

// A tmpfs of `mib` MiB on `dir` for the life of the object.
class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& dir, int mib) : m_dir(dir) {
        std::filesystem::create_directories(dir);
        const std::string size = "size=" + std::to_string(mib) + "m";
        // A size of 2 becomes the option "size=2m". A refused mount is no failure here: errno is
        // turned into text at once, before another call can change it, and the test skips with
        // that text.
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0)
            m_mounted = true;
        else
            m_why = std::strerror(errno);
    }
    // MNT_DETACH takes the mount away even while a file on it is still open. The tests declare the
    // disk after their TempDir, so it is destroyed first and the folder is no longer a mount point
    // when it is removed.
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }

  private:
    std::filesystem::path m_dir;
    bool m_mounted = false;
    std::string m_why;
};

std::string Sqlite3(const std::filesystem::path& file, const std::string& sql) {
    testing_support::ChildOptions options;
    options.input = sql;
    return testing_support::RunChild({"sqlite3", "-bail", file.string()}, options).output;
}

// Long enough that the largest disk fills about half-way through the rows.
std::string Description(int row) {
    // The fixed text has 95 characters, so row 99999 gets 100 and all the rows together just under
    // 10 MB.
    return "A description long enough to fill the pages of the catalogue soon as a real "
           "synopsis does: row " +
           std::to_string(row);
}

const std::filesystem::path& LargeCsv() {
    // Built on the first call and shared by the later sizes, so it lies in TestHome, which
    // outlives each test's own TempDir.
    static const std::filesystem::path file = [] {
        const std::filesystem::path path = testing_support::TestHome() / "full-disk.csv";
        std::string text = "title,description,hours,minutes,rating\n";
        for (int i = 0; i < kRows; ++i) {
            // The fields go unquoted, which holds only while Description contains no comma, quote
            // or line break.
            text += "Movie " + std::to_string(i) + "," + Description(i) + ",1,30,5\n";
        }
        transfer_test::WriteFile(path, text);
        return path;
    }();
    return file;
}

class FullDiskTest : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small filesystem needs root";
    }
};

TEST_P(FullDiskTest, AnImportThatFillsTheDiskLeavesTheCatalogueAsItWas) {
    TempDir home;
    SmallDisk disk(home.Path() / "db", GetParam());
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << disk.Why();
    Program program(home.Path());
    {
        // The inner scope ends this object before the program opens the same catalogue.
        movie_file::MovieFile file(program.CatalogueFile());
        file.Reset({{"Already there", "before the import", 1, 30, 5}});
    }
    const transfer_test::Run run = program({"import", LargeCsv().string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    // One line proves both the count and which row survived: a single row makes min(sTitle) its
    // title.
    EXPECT_EQ(Sqlite3(program.CatalogueFile(), "SELECT count(*), min(sTitle) FROM Video;"),
              "1|Already there\n")
        << GetParam() << " MiB: " << run.err;
    EXPECT_EQ(Sqlite3(program.CatalogueFile(), "PRAGMA integrity_check;"), "ok\n");
}

TEST_P(FullDiskTest, ACopyOntoAFullDiskLeavesTheTargetAsItWas) {
    TempDir home;
    Program program(home.Path());
    {
        std::vector<movie_file::Movie> movies;
        for (int i = 0; i < kRows; ++i)
            movies.push_back({"Movie " + std::to_string(i), Description(i), 1, 30, 5});
        movie_file::MovieFile(program.CatalogueFile()).Reset(movies);
    }
    const std::filesystem::path target = home.Path() / "target";
    SmallDisk disk(target, GetParam());
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << disk.Why();
    const transfer_test::Run run = program({"copy", "--to=sqlite:" + target.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("nothing was copied"), std::string::npos) << run.err;
    // Only files ending in .db are opened, so a journal left beside the database is passed over.
    for (const auto& entry : std::filesystem::directory_iterator(target)) {
        if (entry.path().extension() != ".db")
            continue;
        EXPECT_EQ(Sqlite3(entry.path(), "SELECT count(*) FROM Video;"), "0\n")
            << GetParam() << " MiB: " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullDiskTest, testing::ValuesIn(kSizesMiB),
                         [](const testing::TestParamInfo<int>& size) {
                             return std::to_string(size.param) + "MiB";
                         });

}  // namespace
