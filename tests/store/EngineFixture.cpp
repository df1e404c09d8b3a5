/*
 * Gives each store test a connected store on the engine named by the test parameter. SetUp puts
 * the connection settings into environment variables before it builds the store, and TearDown
 * destroys the store before it clears them. RunSql reaches the same data through the engine's own
 * client, past the store.
 */
#include "tests/store/EngineFixture.h"

#include <fstream>

#include "tests/support/ChildProcess.h"

namespace testing_support {
namespace {
const char* PgServer() {
    return std::getenv("QUENDRIX_TEST_PG_SERVER");
}
}  // namespace

std::vector<std::string> StoreEngines() {
    std::vector<std::string> engines = {"sqlite"};
    if (PgServer() != nullptr && PgServer()[0] != '\0')
        engines.push_back("postgres");
    return engines;
}

void StoreEngineTest::SetUp() {
    if (IsSqlite()) {
        ::setenv("QUENDRIX_SERVER", ("sqlite:" + m_dir.Path().string()).c_str(), 1);
    } else {
        const char* user = std::getenv("QUENDRIX_TEST_PG_USER");
        const char* password = std::getenv("QUENDRIX_TEST_PG_PASSWORD");
        ::setenv("QUENDRIX_SERVER", PgServer(), 1);
        ::setenv("QUENDRIX_USER", user ? user : "", 1);
        ::setenv("QUENDRIX_PASSWORD", password ? password : "", 1);
        m_schema.emplace();
    }
    m_db.emplace();
    // A fatal failure here skips the test body, but gtest still calls TearDown.
    ASSERT_TRUE(m_recorders.boxes.empty()) << "the store did not connect";
    // As the Overview page does first: the table exists from here on.
    EXPECT_FALSE(m_db->Navigate(NAV_OPEN, 0));
}

void StoreEngineTest::TearDown() {
    // Goes first, so that boxes and reports from the store's destructor still count in the quiet
    // check below.
    m_db.reset();
    for (const char* name :
         {"QUENDRIX_SERVER", "QUENDRIX_USER", "QUENDRIX_PASSWORD", "PGPASSWORD"}) {
        ::unsetenv(name);
    }
    if (m_quiet) {
        EXPECT_TRUE(m_recorders.boxes.empty())
            << "first box: " << text::ToUtf8(m_recorders.boxes.front());
        EXPECT_TRUE(m_recorders.asserts.empty())
            << "first report: " << m_recorders.asserts.front().file << ":"
            << m_recorders.asserts.front().line << " " << m_recorders.asserts.front().errorText;
    }
}

bool StoreEngineTest::RunSql(const std::string& sql) {
    if (!IsSqlite())
        return m_schema->Psql(sql);
    testing_support::ChildOptions options;
    options.input = sql;
    // With -bail the client stops at the first failing statement instead of running the rest.
    return testing_support::RunChild({"sqlite3", "-bail", (m_dir.Path() / "test.db").string()},
                                     options)
        .Succeeded();
}

}  // namespace testing_support
