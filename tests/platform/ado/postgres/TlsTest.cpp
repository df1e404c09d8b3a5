// What the connection asks of TLS, against private clusters listening on a non-loopback
// address of this machine, without TLS and with a throwaway certificate made here; and
// libpq's own warnings, which belong in the log and not on the terminal.

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ado/EngineChoice.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "tests/platform/ado/AdoFixture.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/platform/ado/postgres/PrivateServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Variable.h"

namespace {

using testing_support::Variable;

// An IPv4 address of this machine that is not a loopback one; empty when there is none.
std::string OwnAddress() {
    // getifaddrs allocates this list, so it is freed below once the text of the address has been
    // copied out.
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return {};
    std::string found;
    for (const ifaddrs* at = all; at != nullptr && found.empty(); at = at->ifa_next) {
        // An interface can be listed without an address, so the null test has to come before the
        // family is read.
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr)
            found = text;
    }
    ::freeifaddrs(all);
    return found;
}

// Has the openssl tool write a self-signed certificate and its unencrypted key as `name`.crt and
// `name`.key. The address goes in as an IP subjectAltName, which is what a client verifying a
// numeric host compares. False when the command fails, including when openssl is not installed.
bool MakeCertificate(const std::filesystem::path& folder, const std::string& name,
                     const std::string& address) {
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + address +
        " -addext subjectAltName=IP:" + address + " -keyout " +
        (folder / (name + ".key")).string() + " -out " + (folder / (name + ".crt")).string() +
        " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class PostgresTlsTest : public ado_test::AdoFixture {
  protected:
    void SetUp() override {
        QUENDRIX_REQUIRE_PG();
        m_address = OwnAddress();
        if (m_address.empty())
            GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
    }
    // Connects afresh to `host` on the port of `server`.
    HRESULT ConnectTo(const pg_test::PrivateServer& server, const std::string& host) {
        // The fixture's connection may still be open from an earlier call; closing it makes each
        // attempt negotiate again under the environment of that moment.
        if (m_connection != nullptr)
            m_connection->Close();
        return Connect(server.ConnectionStringFor("postgresql://" + host + ":" + server.Port()));
    }

    std::string m_address;
    testing_support::TempDir m_dir;
};

TEST_F(PostgresTlsTest, AServerElsewhereIsReachedOnlyOverTls) {
    ASSERT_TRUE(MakeCertificate(m_dir.Path(), "server", m_address));
    ASSERT_TRUE(MakeCertificate(m_dir.Path(), "stranger", m_address));
    // libpq takes defaults from these variables, so settings of the machine running the test would
    // otherwise decide the outcome.
    const Variable mode("PGSSLMODE", std::nullopt);
    const Variable binding("PGCHANNELBINDING", std::nullopt);
    const Variable service("PGSERVICE", std::nullopt);
    std::optional<Variable> root;
    // The earlier Variable ends before its successor is built, so at most one of them holds
    // PGSSLROOTCERT at a time.
    const auto useRoot = [&](std::optional<std::string> file) {
        root.reset();
        root.emplace("PGSSLROOTCERT", std::move(file));
    };

    {
        pg_test::PrivateServer plain({"QUENDRIX_PG_LISTEN_ALSO=" + m_address});
        ASSERT_TRUE(plain.Running());
        useRoot(std::nullopt);
        diag::Capture log;
        EXPECT_EQ(ConnectTo(plain, m_address), DB_E_CANNOTCONNECT) << com::LastErrorText();
        EXPECT_NE(log.All().find("sslmode=require with channel_binding=require"), std::string::npos)
            << log.All();
        // The same server answers on loopback without TLS, so the refusal above came from the
        // address and not from a server that was down.
        EXPECT_EQ(ConnectTo(plain, "127.0.0.1"), S_OK) << com::LastErrorText();
        // An explicit PGSSLMODE wins over the connection's own demand. Its scope ends with this
        // block, before the TLS cases.
        const Variable loosened("PGSSLMODE", "disable");
        EXPECT_EQ(ConnectTo(plain, m_address), S_OK) << com::LastErrorText();
    }
    {
        pg_test::PrivateServer tls(
            {"QUENDRIX_PG_LISTEN_ALSO=" + m_address,
             "QUENDRIX_PG_TLS_CERT=" + (m_dir.Path() / "server.crt").string(),
             "QUENDRIX_PG_TLS_KEY=" + (m_dir.Path() / "server.key").string()});
        ASSERT_TRUE(tls.Running());
        useRoot(std::nullopt);
        // With no root certificate named, encryption is required but the signer is not checked, so
        // a self-signed certificate will do.
        EXPECT_EQ(ConnectTo(tls, m_address), S_OK) << com::LastErrorText();
        // A self-signed certificate is its own root, so naming it here lets verification succeed.
        useRoot((m_dir.Path() / "server.crt").string());
        EXPECT_EQ(ConnectTo(tls, m_address), S_OK) << com::LastErrorText();
        // The stranger's certificate bears the same address but another key, so only the check of
        // the signer can fail here, not the host name.
        useRoot((m_dir.Path() / "stranger.crt").string());
        // Capturing starts after the two successes, so the text looked for must come from the
        // refused attempt.
        diag::Capture log;
        EXPECT_EQ(ConnectTo(tls, m_address), DB_E_CANNOTCONNECT) << com::LastErrorText();
        EXPECT_NE(log.All().find("sslmode=verify-full"), std::string::npos) << log.All();
    }
}

TEST(PostgresLibpqWarnings, GoToTheLogNotToTheTerminal) {
    QUENDRIX_REQUIRE_PG();
    testing_support::TempDir dir;
    const std::filesystem::path passfile = dir.Path() / "pgpass";
    // The four stars match any host, port, database and user. The temporary stream closes at the
    // end of the statement, so the file is complete before its mode changes.
    std::ofstream(passfile) << "*:*:*:*:" << text::ToUtf8(pg_test::Password()) << "\n";
    // libpq ignores a password file that group or others can read and prints a warning to stderr,
    // which is the warning wanted here.
    std::filesystem::permissions(passfile, std::filesystem::perms(0644));
    const Variable file("PGPASSFILE", passfile.string());

    const std::filesystem::path caught = dir.Path() / "stderr";
    // The swap is made on descriptor 2 itself, because libpq writes through C stdio and replacing
    // a C++ stream buffer would not catch it.
    const int saved = ::dup(2);
    const int into = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    ::dup2(into, 2);
    diag::Capture log;
    ado::ConnectionInfo info = pg_test::Info();
    // libpq consults the password file only when it is given no password.
    info.password.clear();
    std::unique_ptr<ado::Session> session;
    std::unique_ptr<ado::Engine> engine;
    ASSERT_EQ(ado::ChooseEngine(info.server, engine), S_OK);
    const HRESULT hr = engine->Open(info, session);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(into);
    // A server that asks for no password lets the session open, and one that does refuses it; both
    // get as far as the warning.
    EXPECT_TRUE(SUCCEEDED(hr) || hr == DB_SEC_E_AUTH_FAILED) << com::LastErrorText();
    EXPECT_EQ(std::filesystem::file_size(caught), 0u);
    EXPECT_NE(log.All().find("group or world access"), std::string::npos) << log.All();
}

}  // namespace
