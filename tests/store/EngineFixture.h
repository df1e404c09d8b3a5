#pragma once
// A store of its own per test, on a fresh, empty table: a SQLite database in a new
// temporary folder, or a schema of its own on the throwaway PostgreSQL server when
// tools/with-postgres runs one (so test binaries running in parallel never meet).
// Message boxes and assertion reports are recorded; a test that expects none says so.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/Database.h"
#include "tests/platform/ado/postgres/PgTestServer.h"
#include "tests/store/Recorders.h"
#include "tests/support/TempDir.h"

namespace testing_support {

// "sqlite" always, "postgres" when a test server is configured.
std::vector<std::string> StoreEngines();

class StoreEngineTest : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override;
    void TearDown() override;

    bool IsSqlite() const { return GetParam() == "sqlite"; }
    // Runs SQL with the engine's own command-line client (sqlite3 or psql).
    bool RunSql(const std::string& sql);
    // Expects no message box and no assertion report from here to the end of the test.
    void ExpectQuiet() { m_quiet = true; }

    TempDir m_dir;
    Recorders m_recorders;
    std::optional<pg_test::TestSchema> m_schema;  // postgres: an empty schema of the test's own
    std::optional<CMovieDatabase> m_db;

  private:
    bool m_quiet = false;
};

}  // namespace testing_support
