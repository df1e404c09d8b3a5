// Many hosts in one server setting, and host names resolved once, against the real test
// server. The resolver here is the test's own: names under .quendrix-test answer loopback
// the first time and an address elsewhere every time after, as a hostile DNS could.

#include <dlfcn.h>
#include <netdb.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/PostgresEngine.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/support/Variable.h"

namespace {
std::mutex theLookupsLock;
std::map<std::string, int> theLookups;

bool IsTestName(const std::string& name) {
    const std::string suffix = ".quendrix-test";
    return name.size() > suffix.size() && name.ends_with(suffix);
}

int LookupsOf(const std::string& name) {
    const std::lock_guard lock(theLookupsLock);
    return theLookups[name];
}
}  // namespace

// Takes the place of the C library's resolver for this whole program (libpq's calls too).
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && IsTestName(node)) {
        int seen = 0;
        {
            const std::lock_guard lock(theLookupsLock);
            seen = theLookups[node]++;
        }
        addrinfo numeric{};
        numeric.ai_flags = AI_NUMERICHOST;
        numeric.ai_family = AF_INET;
        numeric.ai_socktype = hints != nullptr ? hints->ai_socktype : 0;
        return real(seen == 0 ? "127.0.0.1" : "192.0.2.2", service, &numeric, res);
    }
    return real(node, service, hints, res);
}

namespace {
HRESULT OpenOn(const std::string& server) {
    ado::ConnectionInfo info = pg_test::Info();
    info.server = text::FromUtf8(server);
    std::unique_ptr<ado::Session> session;
    return ado::postgres::MakeEngine()->Open(info, session);
}

class PostgresHostsTest : public ::testing::Test {
  protected:
    void SetUp() override { QUENDRIX_REQUIRE_PG(); }
    const std::string m_port = pg_test::Port();
    // A short wait for hosts that never answer, so a wrong address fails fast.
    const testing_support::Variable m_timeout{"PGCONNECT_TIMEOUT", "2"};
};

// libpq tries the hosts in order: a host that refuses is passed over in every form.
TEST_F(PostgresHostsTest, EveryFormReachesTheHostThatAnswers) {
    for (const std::string& server :
         {"postgresql://127.0.0.1:1,127.0.0.1:" + m_port,
          "postgresql://127.0.0.1:1,[::1]:1,127.0.0.1:" + m_port + "/test?target_session_attrs=any",
          "host=127.0.0.1,127.0.0.1 port=1," + m_port, "127.0.0.1:1,localhost:" + m_port}) {
        EXPECT_EQ(OpenOn(server), S_OK) << server << ": " << com::LastErrorText();
    }
    diag::Capture log;
    EXPECT_EQ(OpenOn("127.0.0.1:1,127.0.0.1:2"), DB_E_CANNOTCONNECT);
    EXPECT_NE(com::LastErrorText().find("port 2"), std::string::npos) << com::LastErrorText();
    EXPECT_EQ(OpenOn("no-such-host.invalid,127.0.0.1:" + m_port), S_OK) << com::LastErrorText();
    EXPECT_NE(log.All().find("no address found for the host no-such-host.invalid"),
              std::string::npos)
        << log.All();
    EXPECT_EQ(OpenOn("no-such-host.invalid"), DB_E_CANNOTCONNECT);
}

// Loopback is decided on the addresses found once, and libpq is given exactly those: the
// later answer (an address elsewhere) is never asked for, so the password never goes there.
TEST_F(PostgresHostsTest, EachHostIsResolvedOnceAndConnectedToAtThatAddress) {
    const testing_support::Variable noMode("PGSSLMODE", std::nullopt);
    const testing_support::Variable noAddress("PGHOSTADDR", std::nullopt);
    EXPECT_EQ(OpenOn("once.quendrix-test:" + m_port), S_OK) << com::LastErrorText();
    EXPECT_EQ(LookupsOf("once.quendrix-test"), 1);
    EXPECT_EQ(OpenOn("first.quendrix-test:1,second.quendrix-test:" + m_port), S_OK)
        << com::LastErrorText();
    EXPECT_EQ(LookupsOf("first.quendrix-test"), 1);
    EXPECT_EQ(LookupsOf("second.quendrix-test"), 1);
    // Now the name answers an address elsewhere: the whole connection, its loopback host
    // too, asks for TLS (which this server does not offer) instead of going in the clear.
    EXPECT_EQ(OpenOn("127.0.0.1:" + m_port + ",once.quendrix-test:" + m_port), DB_E_CANNOTCONNECT);
    EXPECT_NE(com::LastErrorText().find("sslmode=require"), std::string::npos)
        << com::LastErrorText();
}

}  // namespace
