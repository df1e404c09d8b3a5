// Connection.Open and Close: the connection string, the engine each server value picks,
// where the database file goes, and what failures answer and log.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/EngineChoice.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/support/Variable.h"

namespace {
using ado_test::AdoFixture;
using testing_support::Variable;

// Takes the path's bytes as UTF-8, so names such as "Été" reach the connection string intact.
std::wstring Wide(const std::filesystem::path& path) {
    return text::FromUtf8(path.string());
}

class ConnectionTest : public AdoFixture {
  protected:
    // Asks the Connection; the inherited State() asks the Recordset.
    LONG ConnectionState() {
        LONG state = -1;
        EXPECT_EQ(m_connection->get_State(&state), S_OK);
        return state;
    }
    // The parts are joined without quotes, so a semicolon in `server` or `catalog` would start a
    // new pair. The user and password are fixed, since the file engine's tests do not depend on
    // them.
    HRESULT ConnectTo(const std::wstring& server, const std::wstring& catalog = L"test") {
        return Connect(L"Provider=ViaDB; ViaDB Remote Server=" + server + L"; Initial Catalog=" +
                       catalog + L"; User ID=tester; Password=a password for tests");
    }
};

TEST_F(ConnectionTest, CloseWithoutOpenAnswersObjectClosed) {
    EXPECT_EQ(ConnectionState(), adStateClosed);
    // Starts capturing before the call, so the single entry expected below comes from this Close.
    diag::Capture log;
    EXPECT_EQ(m_connection->Close(), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(com::LastErrorCode(), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(ConnectionTest, OpensOnceAndClosesOnce) {
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(ConnectionState(), adStateOpen);
    EXPECT_TRUE(std::filesystem::exists(File()));
    // The refused second Open must leave the first one in place, which the successful Close after
    // it proves. The last Connect shows that a closed object can be opened again.
    EXPECT_EQ(Connect(), DB_E_OBJECTOPEN);
    EXPECT_EQ(m_connection->Close(), S_OK);
    EXPECT_EQ(ConnectionState(), adStateClosed);
    EXPECT_EQ(m_connection->Close(), ADO_E_OBJECTCLOSED);
    EXPECT_EQ(Connect(), S_OK);
}

TEST_F(ConnectionTest, TheLocalServerUsesThePrivateDataFolder) {
    testing_support::TempDir home;
    struct Case {
        const char* dataHome;  // null: unset
        std::wstring server;
        std::filesystem::path expected;
    };
    // Both the local name, in any case, and an empty server lead to the private folder. "/DATA" is
    // a marker for the xdg folder below the temporary home, whose path is known only at run time.
    const std::vector<Case> cases = {
        {"/DATA", L"(local)", home.Path() / "xdg/quendrix/test.db"},
        {"/DATA", L"(LOCAL)", home.Path() / "xdg/quendrix/test.db"},
        {"/DATA", L"", home.Path() / "xdg/quendrix/test.db"},
        {nullptr, L"(local)", home.Path() / ".local/share/quendrix/test.db"},
        // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
        {"relative", L"(local)", home.Path() / ".local/share/quendrix/test.db"},
    };
    // Set before any case connects, so the files land in the temporary home and not in that of the
    // user running the tests.
    const Variable homeVariable("HOME", home.Path().string());
    for (const Case& c : cases) {
        // Stays empty for a null entry, which means an unset variable; "relative" is passed on as
        // it is.
        std::optional<std::string> dataHome;
        if (c.dataHome != nullptr)
            dataHome =
                std::string(c.dataHome) == "/DATA" ? (home.Path() / "xdg").string() : c.dataHome;
        const Variable data("XDG_DATA_HOME", dataHome);
        // Both candidate folders go first, so a file found afterwards was created by this case and
        // its permissions are those of a new folder.
        std::filesystem::remove_all(home.Path() / "xdg");
        std::filesystem::remove_all(home.Path() / ".local");
        ASSERT_EQ(ConnectTo(c.server), S_OK) << c.expected;
        EXPECT_TRUE(std::filesystem::exists(c.expected)) << c.expected;
        struct stat info {};
        ASSERT_EQ(::stat(c.expected.parent_path().c_str(), &info), 0);
        // The mask drops the file type bits; 0700 leaves access to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.expected;
        // Needed for the next case: an Open on an open connection would answer DB_E_OBJECTOPEN.
        ASSERT_EQ(m_connection->Close(), S_OK);
    }
}

TEST_F(ConnectionTest, ASqliteServerNamesItsFolderAndCreatesIt) {
    // Two levels are missing, so creating just the last one would not be enough.
    const std::filesystem::path folder = Folder() / "new" / "place";
    ASSERT_EQ(ConnectTo(L"sqlite:" + Wide(folder), L"movies"), S_OK);
    EXPECT_TRUE(std::filesystem::exists(folder / "movies.db"));
    ASSERT_EQ(m_connection->Close(), S_OK);
    // A server value with nothing after its colon names no folder and counts as a malformed
    // string, not as a failure to connect.
    EXPECT_EQ(ConnectTo(L"sqlite:"), DB_E_BADINITSTRING);
}

TEST_F(ConnectionTest, AFolderThatCannotBeCreatedFailsToConnect) {
    // A regular file cannot have a folder below it, so creating "file/sub" fails whatever rights
    // the test runs with.
    std::ofstream(Folder() / "file") << "in the way";
    diag::Capture log;
    EXPECT_EQ(ConnectTo(L"sqlite:" + Wide(Folder() / "file" / "sub")), DB_E_CANNOTCONNECT);
    EXPECT_NE(com::LastErrorText().find("file/sub"), std::string::npos) << com::LastErrorText();
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].find("cannot create the data folder"), std::string::npos)
        << log.Entries()[0];
    EXPECT_EQ(ConnectionState(), adStateClosed);
}

TEST_F(ConnectionTest, AFileThatIsNotADatabaseFailsToConnect) {
    // SQLite reads the header only when the file is first used, so this failure appears after a
    // successful sqlite3_open and has its own code, unlike the directory in the next test.
    std::ofstream(File()) << std::string(4096, 'x');
    EXPECT_EQ(Connect(), ADO_E_OPENINGFILE);
    EXPECT_NE(com::LastErrorText().find("file is not a database"), std::string::npos)
        << com::LastErrorText();
    EXPECT_EQ(ConnectionState(), adStateClosed);
}

TEST_F(ConnectionTest, ADatabaseThatCannotBeOpenedFailsToConnect) {
    // A directory under the database's name makes the open itself fail.
    std::filesystem::create_directory(Folder() / "test.db");
    EXPECT_EQ(Connect(), DB_E_CANNOTCONNECT);
    EXPECT_NE(com::LastErrorText().find("unable to open"), std::string::npos)
        << com::LastErrorText();
}

TEST_F(ConnectionTest, TheCatalogMustBeAPlainName) {
    // The catalog becomes the file name, so an empty name, both kinds of slash and two dots in a
    // row are refused, even in the middle as in "x..y". Blanks and letters beyond ASCII are
    // allowed, as the name after the loop shows.
    for (const wchar_t* catalog : {L"", L"..", L"../escape", L"a/b", L"a\\b", L"x..y"}) {
        EXPECT_EQ(ConnectTo(Server(), catalog), E_INVALIDARG) << text::ToUtf8(catalog);
    }
    EXPECT_EQ(ConnectTo(Server(), L"Été 2"), S_OK);
    EXPECT_TRUE(std::filesystem::exists(Folder() / "Été 2.db"));
}

TEST_F(ConnectionTest, AnyOtherServerGoesToPostgres) {
    diag::Capture log;
    // No server listens on port 1: the refusal is libpq's own, with its own words.
    EXPECT_EQ(ConnectTo(L"127.0.0.1:1"), DB_E_CANNOTCONNECT) << com::LastErrorText();
    EXPECT_NE(com::LastErrorText().find("port 1 failed"), std::string::npos)
        << com::LastErrorText();
    EXPECT_EQ(ConnectionState(), adStateClosed);
    // The log has to name the server that was tried.
    EXPECT_NE(log.All().find("127.0.0.1:1"), std::string::npos) << log.All();
}

TEST_F(ConnectionTest, AServerNoEngineServesIsRefused) {
    // An empty factory takes away the engine that serves all remaining server names. The call
    // returns the one it replaces, which goes back right after the attempt so that other tests
    // find it again.
    const ado::EngineFactory previous = ado::RegisterEngine(std::wstring(ado::kAnyServer), {});
    diag::Capture log;
    EXPECT_EQ(ConnectTo(L"db.example:5432"), ADO_E_PROVIDERNOTFOUND);
    ado::RegisterEngine(std::wstring(ado::kAnyServer), previous);
    EXPECT_EQ(ConnectionState(), adStateClosed);
    EXPECT_NE(log.All().find("no engine serves"), std::string::npos) << log.All();
}

// A test engine that records what it was given and opens nothing.
class RecordingEngine final : public ado::Engine {
  public:
    // Keeps a reference, so the vector has to outlive the engine.
    explicit RecordingEngine(std::vector<ado::ConnectionInfo>& seen) : m_seen(seen) {}
    HRESULT Open(const ado::ConnectionInfo& info, std::unique_ptr<ado::Session>&) override {
        m_seen.push_back(info);
        com::SetErrorInfo(E_ABORT, "recorded");
        // A failing answer leaves the connection closed, so one test can call Open several times
        // without a Close between.
        return E_ABORT;
    }

  private:
    std::vector<ado::ConnectionInfo>& m_seen;
};

TEST_F(ConnectionTest, PassesTheStringsValuesAndLetsTheArgumentsOverride) {
    std::vector<ado::ConnectionInfo> seen;
    std::vector<std::wstring> locations;
    const ado::EngineFactory previous = ado::RegisterEngine(
        L"Recording:", [&](std::wstring_view location, std::unique_ptr<ado::Engine>& engine) {
            // Receives what follows the first colon: "recording:db.example:5432" arrives as
            // "db.example:5432", with the port's colon untouched.
            locations.emplace_back(location);
            engine = std::make_unique<RecordingEngine>(seen);
            return S_OK;
        });
    // Mixes key case, blanks around the equals sign and both kinds of quotes, so the values
    // checked below have passed through the whole parser.
    const ado_test::Bstr text = ado_test::MakeBstr(
        L"Provider=ViaDB; VIADB REMOTE SERVER = recording:db.example:5432 ; initial "
        L"catalog='te''st';"
        L"User ID=\"from; string\"; Password=stringpw");
    const ado_test::Bstr empty = ado_test::MakeBstr(L"");
    const ado_test::Bstr user = ado_test::MakeBstr(L"argument user");
    const ado_test::Bstr password = ado_test::MakeBstr(L"argument pw");
    // Three ways to pass the user and password: empty strings and null pointers both fall back to
    // the connection string, and non-empty arguments win over it.
    EXPECT_EQ(m_connection->Open(text.get(), empty.get(), empty.get(), adConnectUnspecified),
              E_ABORT);
    EXPECT_EQ(m_connection->Open(text.get(), user.get(), password.get(), adConnectUnspecified),
              E_ABORT);
    EXPECT_EQ(m_connection->Open(text.get(), nullptr, nullptr, adConnectUnspecified), E_ABORT);
    // Comes before the ASSERT, which could leave the test early, because the factory refers to
    // local variables of this test.
    ado::RegisterEngine(L"recording", previous);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(locations[0], L"db.example:5432");
    EXPECT_EQ(seen[0].server, L"recording:db.example:5432");
    EXPECT_EQ(seen[0].catalog, L"te'st");
    EXPECT_EQ(seen[0].userId, L"from; string");
    EXPECT_EQ(seen[0].password, L"stringpw");
    EXPECT_EQ(seen[1].userId, L"argument user");
    EXPECT_EQ(seen[1].password, L"argument pw");
    EXPECT_EQ(seen[2].userId, L"from; string");
    EXPECT_EQ(seen[2].password, L"stringpw");
    EXPECT_EQ(ConnectionState(), adStateClosed);
}

// The password travels in the connection string; no failure may put it in a log entry
// or in the recorded error text.
TEST_F(ConnectionTest, NoFailureLogsOrRecordsThePassword) {
    std::ofstream(File()) << "a file, not a folder";
    // The semicolon and the apostrophe force the quotes. The search below is for "Pa55" alone, so
    // a password cut off at its semicolon would be found as well.
    const std::wstring quoted = L"\"Pa55;w'rd\"";
    // Each string fails at another stage: text after a closing quote stops the parser, "../x" is
    // no valid catalog, port 1 refuses the connection, and a folder cannot be made below a regular
    // file.
    const std::vector<std::wstring> strings = {
        L"ViaDB Remote Server=" + Server() + L"; Initial Catalog=test; Password=" + quoted +
            L" trailing",
        L"Password=" + quoted + L"; ViaDB Remote Server=" + Server() + L"; Initial Catalog=../x",
        L"Password=" + quoted + L"; ViaDB Remote Server=127.0.0.1:1; Initial Catalog=test",
        L"Password=" + quoted + L"; ViaDB Remote Server=sqlite:" + Wide(File()) +
            L"/x; Initial Catalog=test",
    };
    for (const std::wstring& text : strings) {
        diag::Capture log;
        EXPECT_TRUE(FAILED(Connect(text))) << text::ToUtf8(text);
        // Without an entry, the search for the password would pass on an empty log and prove
        // nothing.
        EXPECT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.All().find("Pa55"), std::string::npos) << log.All();
        EXPECT_EQ(com::LastErrorText().find("Pa55"), std::string::npos) << com::LastErrorText();
    }
}

}  // namespace
