#pragma once
// The test server that tools/with-postgres starts (QUENDRIX_TEST_PG_SERVER, _USER,
// _PASSWORD), and a clean database for each test on it.
//
// Tests that need the server begin with QUENDRIX_REQUIRE_PG(), which skips them when no
// server is configured. A TestSchema gives the test an empty schema of its own and points
// every connection the process opens from then on at it (through PGOPTIONS, which libpq
// reads at connect), so test binaries running in parallel never see each other's tables.

#include <string>

#include <gtest/gtest.h>

#include "platform/ado/kit/Engine.h"

namespace pg_test {

bool Configured();
std::wstring Server();  // postgresql://127.0.0.1:PORT
std::wstring User();
std::wstring Password();
std::string Port();

// The connection settings of the test server, catalog "test".
ado::ConnectionInfo Info();
// The OLE DB connection string the store builds, for the test server.
std::wstring ConnectionString();

class TestSchema {
  public:
    TestSchema();
    ~TestSchema();
    TestSchema(const TestSchema&) = delete;
    TestSchema& operator=(const TestSchema&) = delete;

    const std::string& Name() const { return m_name; }
    // Runs SQL through psql as another program would, in this schema; false on failure.
    bool Psql(const std::string& sql) const;

  private:
    std::string m_name;
    std::string m_previousOptions;
    bool m_hadOptions = false;
};

}  // namespace pg_test

#define QUENDRIX_REQUIRE_PG()                                                           \
    do {                                                                                \
        if (!::pg_test::Configured())                                                   \
            GTEST_SKIP() << "no PostgreSQL test server: run under tools/with-postgres " \
                            "(tools/test does) to set QUENDRIX_TEST_PG_SERVER";         \
    } while (false)
