// The store on SQLite files that cannot be used as asked: read-only, not a database,
// locked by another program, in a folder that cannot be made. Each failure is shown as
// the code or the connection message, the answer says it failed, nothing is lost.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/diagnostics/Log.h"
#include "tests/store/Movies.h"
#include "tests/store/Recorders.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::Movie;
using testing_support::Recorders;
using testing_support::TempDir;
using testing_support::Titles;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Joined(const std::vector<std::wstring>& texts) {
    std::string all;
    for (const std::wstring& text : texts)
        all += (all.empty() ? "" : ", ") + text::ToUtf8(text);
    return "[" + all + "]";
}

bool Sqlite(const std::filesystem::path& db, const std::string& sql) {
    testing_support::ChildOptions options;
    options.input = sql;
    return testing_support::RunChild({"sqlite3", "-bail", db.string()}, options).Succeeded();
}

// Runs `body` in a child process without root's right to write any file, and answers what
// it printed. Root would write a read-only file anyway.
std::string WithoutRoot(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string out;
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            out = "could not drop root";
        } else {
            out = body();
        }
        const ssize_t written = ::write(pipeEnds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : out + " (child failed)";
}

class StoreFaultTest : public testing::Test {
  protected:
    StoreFaultTest() : m_file(m_dir.Path() / "data" / "test.db") {
        std::filesystem::create_directories(m_file.parent_path());
        Use("sqlite:" + m_file.parent_path().string());
    }
    ~StoreFaultTest() override {
        for (const char* name : {"QUENDRIX_SERVER", "QUENDRIX_PASSWORD"})
            ::unsetenv(name);
    }
    void Use(const std::string& server) {
        m_server = server;
        ::setenv("QUENDRIX_SERVER", server.c_str(), 1);
    }
    std::wstring ConnectionMessage() const {
        return L"Could not connect to " + text::FromUtf8(m_server) +
               L".  Please contact the author.";
    }

    TempDir m_dir;
    std::filesystem::path m_file;
    std::string m_server;
};

TEST_F(StoreFaultTest, ReadOnlyFileRefusesTheInsertOnce) {
    ASSERT_TRUE(Sqlite(m_file,
                       "CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute "
                       "int, fRating float);"
                       "INSERT INTO Video VALUES ('Kept', 'd', 1, 2, 3);"));
    using std::filesystem::perms;
    std::filesystem::permissions(m_file,
                                 perms::owner_read | perms::group_read | perms::others_read);
    std::filesystem::permissions(m_file.parent_path(), perms::owner_read | perms::owner_exec |
                                                           perms::group_read | perms::group_exec |
                                                           perms::others_read | perms::others_exec);
    std::filesystem::permissions(m_dir.Path(), perms::others_exec | perms::group_exec,
                                 std::filesystem::perm_options::add);
    const std::string before = ReadAll(m_file);

    const std::string result = WithoutRoot([] {
        Recorders recorders;
        std::ostringstream out;
        CMovieDatabase db;
        out << "connected " << recorders.boxes.empty();
        out << "; titles before " << Titles(db).size();
        const bool added = db.AddMovie(Movie(L"New"));
        out << "; added " << added << "; boxes " << Joined(recorders.boxes);
        const std::vector<std::wstring> titles = Titles(db);
        out << "; titles " << Joined(titles);
        return out.str();
    });
    EXPECT_EQ(result, "connected 1; titles before 1; added 0; boxes [80040e94]; titles [Kept]");
    EXPECT_EQ(ReadAll(m_file), before);
}

TEST_F(StoreFaultTest, FileThatIsNotADatabaseIsLeftAlone) {
    const std::string junk(8192, 'x');
    std::ofstream(m_file, std::ios::binary) << junk;
    Recorders recorders;
    {
        CMovieDatabase db;
        ASSERT_EQ(recorders.boxes.size(), 1u);
        EXPECT_EQ(recorders.boxes[0], ConnectionMessage());
        ASSERT_EQ(recorders.asserts.size(), 1u);
        EXPECT_NE(recorders.asserts[0].errorText.find("not a database"), std::string::npos)
            << recorders.asserts[0].errorText;
        EXPECT_FALSE(db.Navigate(NAV_OPEN, 0));
        EXPECT_FALSE(db.AddMovie(Movie(L"New")));
        EXPECT_FALSE(db.DeleteMovie(0));
        // The query of each positioning and the insert show their code.
        EXPECT_EQ(recorders.boxes.size(), 4u) << Joined(recorders.boxes);
    }
    EXPECT_EQ(ReadAll(m_file), junk);
}

TEST_F(StoreFaultTest, LockedDatabaseFailsAfterTheWaitThenWorks) {
    Recorders recorders;
    CMovieDatabase db;
    ASSERT_FALSE(db.Navigate(NAV_OPEN, 0));
    ASSERT_TRUE(recorders.boxes.empty());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(db.AddMovie(Movie(L"Blocked")));
    EXPECT_EQ(Joined(recorders.boxes), "[800a0e92]");
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_TRUE(db.AddMovie(Movie(L"Later")));
    EXPECT_EQ(Titles(db), std::vector<std::wstring>{L"Later"});
    EXPECT_EQ(recorders.boxes.size(), 1u);
}

// A server with a password inside is refused before anything connects, and the password
// appears in no box and no entry.
TEST_F(StoreFaultTest, APasswordInTheServerIsRefusedAndShownNowhere) {
    Use("postgresql://bob:pw-in-uri@127.0.0.1:1");
    diag::Capture log;
    Recorders recorders;
    {
        CMovieDatabase db;
        ASSERT_EQ(recorders.boxes.size(), 1u);
        EXPECT_NE(recorders.boxes[0].find(L"put the password in the password setting"),
                  std::wstring::npos)
            << text::ToUtf8(recorders.boxes[0]);
        EXPECT_EQ(recorders.asserts.size(), 1u);
        EXPECT_FALSE(db.Navigate(NAV_OPEN, 0));
    }
    // So is a catalogue opened on settings given whole (the target of a copy).
    {
        CMovieDatabase target(store::ConnectionSettings{L"postgres://u:pw-in-uri@db", L"", L""});
        EXPECT_FALSE(target.IsConnected());
        EXPECT_NE(recorders.boxes.back().find(L"password setting"), std::wstring::npos);
    }
    for (const std::wstring& box : recorders.boxes)
        EXPECT_EQ(box.find(L"pw-in-uri"), std::wstring::npos) << text::ToUtf8(box);
    EXPECT_EQ(log.All().find("pw-in-uri"), std::string::npos) << log.All();
}

TEST_F(StoreFaultTest, UncreatableFolderNamesTheServerAndGoesOn) {
    std::ofstream(m_dir.Path() / "plain-file") << "not a folder";
    Use("sqlite:" + (m_dir.Path() / "plain-file" / "sub").string());
    const char* password = "hunter2-'quoted;secret";
    ::setenv("QUENDRIX_PASSWORD", password, 1);
    diag::Capture log;
    Recorders recorders;
    {
        CMovieDatabase db;
        ASSERT_EQ(recorders.boxes.size(), 1u);
        EXPECT_EQ(recorders.boxes[0], ConnectionMessage());
        ASSERT_EQ(recorders.asserts.size(), 1u);
        EXPECT_NE(recorders.asserts[0].errorText.find("cannot create the data folder"),
                  std::string::npos)
            << recorders.asserts[0].errorText;
        EXPECT_FALSE(db.Navigate(NAV_OPEN, 0));
        EXPECT_FALSE(db.Navigate(NAV_MOVE, 1));
        CMovieRecord rec;
        EXPECT_FALSE(db.GetCurrentMovie(rec));
        EXPECT_FALSE(db.AddMovie(Movie(L"New")));
        EXPECT_FALSE(db.DeleteMovie(0));
    }
    EXPECT_GE(recorders.boxes.size(), 3u);
    for (const std::wstring& box : recorders.boxes) {
        EXPECT_EQ(box.find(L"hunter2"), std::wstring::npos) << text::ToUtf8(box);
    }
    EXPECT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.All().find("hunter2"), std::string::npos) << log.All();
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "plain-file" / "sub"));
}

}  // namespace
