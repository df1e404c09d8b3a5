// The connection settings: the file's text, the file's permissions, the environment, and
// the connection string built from them.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/ado/ConnectionString.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "store/ConnectionString.h"
#include "store/Settings.h"

namespace {

using std::nullopt;
using Opt = std::optional<std::wstring>;

struct TextCase {
    const char* text;
    Opt server, user, password;
    std::size_t notes;
};

std::string Show(const Opt& value) {
    return value ? '"' + text::ToUtf8(*value) + '"' : "unset";
}

TEST(StoreSettings, ParsesTheFileText) {
    const TextCase cases[] = {
        {"", nullopt, nullopt, nullopt, 0},
        {"server = db.example\nuser = bob\npassword = pw\n", L"db.example", L"bob", L"pw", 0},
        {"  SERVER=db  \r\nUser:bob", L"db", L"bob", nullopt, 0},
        {"password = a ;b # c", nullopt, nullopt, L"a ;b # c", 0},
        {"# comment\n; comment\n\nserver=x", L"x", nullopt, nullopt, 0},
        {"server=a\nserver=b", L"b", nullopt, nullopt, 0},
        {"\xEF\xBB\xBFserver=bom", L"bom", nullopt, nullopt, 0},
        {"user =", nullopt, L"", nullopt, 0},
        {"server=\xC3\xA9t\xC3\xA9 \xFF", L"\u00e9t\u00e9 \uFFFD", nullopt, nullopt, 0},
        {"colour = blue\npassword = kept", nullopt, nullopt, L"kept", 1},
        {"[db]\nserver = x", nullopt, nullopt, nullopt, 1},
        {"just words\nuser = u\nmore words", nullopt, L"u", nullopt, 1},
        {"password = one\n  two", nullopt, nullopt, L"one", 1},
    };
    for (const TextCase& c : cases) {
        const store::SettingsFile file = store::ParseSettingsText(c.text);
        EXPECT_EQ(Show(file.server), Show(c.server)) << "text: " << c.text;
        EXPECT_EQ(Show(file.user), Show(c.user)) << "text: " << c.text;
        EXPECT_EQ(Show(file.password), Show(c.password)) << "text: " << c.text;
        EXPECT_EQ(file.notes.size(), c.notes) << "text: " << c.text;
    }
}

TEST(StoreSettings, LongLinesNulsAndNotesWithoutValues) {
    const std::string longPassword(5000, 'p');
    EXPECT_EQ(Show(store::ParseSettingsText("password=" + longPassword).password),
              Show(text::FromUtf8(longPassword)));

    const std::string withNul("server=a\0password=hidden", 24);
    const store::SettingsFile cut = store::ParseSettingsText(withNul);
    EXPECT_EQ(Show(cut.server), "\"a\"");
    EXPECT_FALSE(cut.password);

    const store::SettingsFile typo = store::ParseSettingsText("pasword = topsecret\ntopsecret\n");
    ASSERT_EQ(typo.notes.size(), 2u);
    for (const std::string& note : typo.notes)
        EXPECT_EQ(note.find("topsecret"), std::string::npos) << note;
}

// Writes the settings file of the test's private home, and removes it again.
class SettingsFileTest : public testing::Test {
  protected:
    void Write(const std::string& text, std::filesystem::perms mode) {
        std::filesystem::create_directories(store::SettingsPath().parent_path());
        std::ofstream(store::SettingsPath()) << text;
        std::filesystem::permissions(store::SettingsPath(), mode);
    }
    void TearDown() override {
        std::filesystem::remove_all(store::SettingsPath());
        for (const char* name : {"QUENDRIX_SERVER", "QUENDRIX_USER", "QUENDRIX_PASSWORD"})
            ::unsetenv(name);
    }
    diag::Capture m_log;
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
    ASSERT_EQ(store::SettingsPath(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                                         "quendrix" / "connection.conf");
    const store::ConnectionSettings settings = store::ReadConnectionSettings();
    EXPECT_EQ(settings.server, L"(local)");
    EXPECT_EQ(settings.user, L"");
    EXPECT_EQ(settings.password, L"");
    EXPECT_TRUE(m_log.Entries().empty()) << m_log.All();
}

TEST_F(SettingsFileTest, PrivateFileGivesAllThree) {
    Write("server = pg.example:5433\nuser = carol\npassword = s3cret-file\n",
          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const store::ConnectionSettings settings = store::ReadConnectionSettings();
    EXPECT_EQ(settings.server, L"pg.example:5433");
    EXPECT_EQ(settings.user, L"carol");
    EXPECT_EQ(settings.password, L"s3cret-file");
    EXPECT_TRUE(m_log.Entries().empty()) << m_log.All();
}

TEST_F(SettingsFileTest, PasswordOfAFileOthersCanReadIsIgnored) {
    using std::filesystem::perms;
    for (perms mode :
         {perms::owner_read | perms::group_read, perms::owner_read | perms::others_read}) {
        m_log.Clear();
        Write("server = db\npassword = open-secret\n", mode);
        const store::ConnectionSettings settings = store::ReadConnectionSettings();
        EXPECT_EQ(settings.server, L"db");
        EXPECT_EQ(settings.password, L"") << "mode " << static_cast<int>(mode);
        ASSERT_EQ(m_log.Entries().size(), 1u) << m_log.All();
        EXPECT_NE(m_log.All().find("password is ignored"), std::string::npos) << m_log.All();
        EXPECT_EQ(m_log.All().find("open-secret"), std::string::npos) << m_log.All();
    }
}

TEST_F(SettingsFileTest, EnvironmentOverridesTheFile) {
    Write("server = file-db\nuser = file-user\npassword = file-pw\n",
          std::filesystem::perms::owner_read);
    ::setenv("QUENDRIX_SERVER", "env-db", 1);
    ::setenv("QUENDRIX_PASSWORD", "", 1);
    const store::ConnectionSettings settings = store::ReadConnectionSettings();
    EXPECT_EQ(settings.server, L"env-db");
    EXPECT_EQ(settings.user, L"file-user");
    EXPECT_EQ(settings.password, L"");
}

TEST_F(SettingsFileTest, AFolderInsteadOfAFileMeansDefaults) {
    std::filesystem::create_directories(store::SettingsPath());
    const store::ConnectionSettings settings = store::ReadConnectionSettings();
    EXPECT_EQ(settings.server, L"(local)");
    EXPECT_NE(m_log.All().find("not a regular file"), std::string::npos) << m_log.All();
}

// As ssh treats its configuration: a file someone else could have written, or one that is
// not a plain file, is not used at all, and the user is told why; so is a line too long to
// be a setting and a server that holds a password.
TEST_F(SettingsFileTest, UnsafeFilesAreRefusedWhole) {
    using std::filesystem::perms;
    const perms owner = perms::owner_read | perms::owner_write;
    const std::string good = "server = pg.example\nuser = u\npassword = pw-in-file\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    const std::filesystem::path path = store::SettingsPath();
    const Case cases[] = {
        {"group-writable", [&] { Write(good, owner | perms::group_write); },
         "others can change it"},
        {"world-writable", [&] { Write(good, owner | perms::others_write); },
         "others can change it"},
        {"another owner",
         [&] {
             Write(good, owner);
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         },
         "not owned by you"},
        {"a FIFO",
         [&] {
             std::filesystem::create_directories(path.parent_path());
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "not a regular file"},
        {"an overlong line",
         [&] {
             Write("server = pg.example\npassword = " + std::string(store::kLongestLine, 'x') +
                       "server = split-off\n",
                   owner);
         },
         "line 2 is too long"},
        {"a password in the server",
         [&] { Write("server = postgresql://u:pw-in-uri@db.example\n", owner); },
         "put the password in the password setting"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(path);
        m_log.Clear();
        c.make();
        std::wstring refused;
        const store::ConnectionSettings settings = store::ReadConnectionSettings(&refused);
        EXPECT_EQ(settings.server, L"(local)") << c.name;
        EXPECT_EQ(settings.user, L"") << c.name;
        EXPECT_EQ(settings.password, L"") << c.name;
        EXPECT_NE(text::ToUtf8(refused).find(c.why), std::string::npos)
            << c.name << ": " << text::ToUtf8(refused);
        EXPECT_FALSE(m_log.Entries().empty()) << c.name;
        for (const std::string& text : {text::ToUtf8(refused), m_log.All()}) {
            EXPECT_EQ(text.find("pw-in-"), std::string::npos) << c.name << ": " << text;
            EXPECT_EQ(text.find("split-off"), std::string::npos) << c.name << ": " << text;
        }
    }
    // The same password given by the environment is refused the same way.
    std::filesystem::remove_all(path);
    ::setenv("QUENDRIX_SERVER", "postgres://u:pw-in-env@db.example:5433", 1);
    std::wstring refused;
    store::ReadConnectionSettings(&refused);
    EXPECT_NE(refused.find(L"password setting"), std::wstring::npos);
    EXPECT_EQ(refused.find(L"pw-in-env"), std::wstring::npos);
}

// Each form of server value libpq reads can carry a password; none of them is used or shown.
TEST_F(SettingsFileTest, APasswordInAnyFormOfTheServerRefusesIt) {
    for (const char* server :
         {"postgresql://u:pw-said@db.example", "u:pw-said@db.example:5433", "u:pw-said@h1,h2",
          "postgres://u:pw-said@h1,h2/db", "postgresql://h1/db?password=pw-said",
          "postgresql://h1/db?sslmode=require&PASSWORD=pw-said",
          "postgresql://h1/db?pass%77ord=pw-said", "host=h1 password=pw-said",
          "host=h1,h2 port=1,2 password = 'pw-said'", "host=h1 Password=pw-said"}) {
        ::setenv("QUENDRIX_SERVER", server, 1);
        m_log.Clear();
        std::wstring refused;
        const store::ConnectionSettings settings = store::ReadConnectionSettings(&refused);
        EXPECT_EQ(settings.server, L"(local)") << server;
        EXPECT_NE(refused.find(L"password setting"), std::wstring::npos) << server;
        for (const std::string& text : {text::ToUtf8(refused), m_log.All()})
            EXPECT_EQ(text.find("pw-said"), std::string::npos) << server << ": " << text;
    }
    for (const char* server :
         {"postgresql://u@db.example", "host=h1 passfile=/x", "h1:5432,h2:5433",
          "postgresql://h1,h2/db?target_session_attrs=any"}) {
        ::setenv("QUENDRIX_SERVER", server, 1);
        std::wstring refused;
        EXPECT_EQ(store::ReadConnectionSettings(&refused).server, text::FromUtf8(server));
        EXPECT_TRUE(refused.empty()) << server;
    }
}

TEST(StoreConnectionString, AssembledAsTheStoreSendsIt) {
    EXPECT_EQ(store::BuildConnectionString({}),
              L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=(local); "
              L"Data Source=(local); Initial Catalog=test; User ID=; Password=");
    EXPECT_EQ(
        store::BuildConnectionString({L"sqlite:/tmp/x y", L"bob", L"pw"}),
        L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=sqlite:/tmp/x y; "
        L"Data Source=(local); Initial Catalog=test; User ID=bob; Password=pw");
}

TEST(StoreConnectionString, QuotesValuesThatCouldChangeTheString) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L""},
        {L"plain", L"plain"},
        {L"with space inside", L"with space inside"},
        {L"a;b", L"\"a;b\""},
        {L"it's", L"\"it's\""},
        {L"say \"hi\"", L"'say \"hi\"'"},
        {L"both ' and \"", L"\"both ' and \"\"\""},
        {L"k=v", L"\"k=v\""},
        {L" lead", L"\" lead\""},
        {L"trail\t", L"\"trail\t\""},
    };
    for (const auto& [value, quoted] : cases) {
        EXPECT_EQ(store::QuoteConnectionValue(value), quoted) << text::ToUtf8(value);
    }
}

// Whatever the settings hold, the component's parser reads back exactly the seven
// attributes, with the settings' values unchanged.
TEST(StoreConnectionString, HostileValuesRoundTripThroughTheParser) {
    const std::wstring hostile[] = {
        L"x; Initial Catalog=other",
        L"x'; Password='",
        L"\"; User ID=root; x=\"",
        L"'\"'\"",
        L"  spaced  ",
        L"=",
        L";;",
        L"'",
        L"\"",
        L"a==b;c=d",
        L"\u00fcnic\u00f6de \u6620\u753b",
        L"tab\tinside",
        L"end;",
    };
    for (const std::wstring& value : hostile) {
        const store::ConnectionSettings cases[] = {
            {value, L"u", L"p"}, {L"s", value, L"p"}, {L"s", L"u", value}};
        for (const store::ConnectionSettings& settings : cases) {
            const std::wstring text = store::BuildConnectionString(settings);
            ado::ConnectionString parsed;
            std::size_t errorAt = 0;
            ASSERT_EQ(ado::ParseConnectionString(text, parsed, errorAt), S_OK)
                << text::ToUtf8(text);
            EXPECT_EQ(parsed.values.size(), 7u) << text::ToUtf8(text);
            EXPECT_EQ(parsed.Get(L"Provider"), L"ViaDB") << text::ToUtf8(text);
            EXPECT_EQ(parsed.Get(L"ViaDB Remote Provider"), L"SQLOLEDB") << text::ToUtf8(text);
            EXPECT_EQ(parsed.Get(L"Data Source"), L"(local)") << text::ToUtf8(text);
            EXPECT_EQ(parsed.Get(L"Initial Catalog"), L"test") << text::ToUtf8(text);
            EXPECT_EQ(parsed.Get(L"ViaDB Remote Server"), settings.server) << text::ToUtf8(text);
            EXPECT_EQ(parsed.Get(L"User ID"), settings.user) << text::ToUtf8(text);
            EXPECT_EQ(parsed.Get(L"Password"), settings.password) << text::ToUtf8(text);
        }
    }
}

}  // namespace
