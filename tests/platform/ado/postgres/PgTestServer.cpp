/*
 * Turns the environment's server address and credentials into connection settings, and gives a
 * test its own schema through short administrative libpq connections. A TestSchema creates its
 * schema first and then changes PGOPTIONS for the whole process, so it has to exist before the
 * connection under test is opened. Its destructor restores PGOPTIONS and drops the schema, so
 * nested instances must end in reverse order.
 */
#include "tests/platform/ado/postgres/PgTestServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <libpq-fe.h>

#include "platform/text/Utf8.h"
#include "tests/support/ChildProcess.h"

namespace pg_test {
namespace {
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void Admin(const std::string& sql) {
    const std::string port = Port();
    const std::string user = Env("QUENDRIX_TEST_PG_USER");
    const std::string password = Env("QUENDRIX_TEST_PG_PASSWORD");
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {"127.0.0.1",  port.c_str(),     "test",
                            user.c_str(), password.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    std::string error;
    // A failed connection still yields an object that PQfinish must free. The message is copied
    // into `error` first because it belongs to that object.
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        // DROP SCHEMA IF EXISTS raises a notice when there is nothing to drop; without this
        // processor libpq prints it to stderr.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    if (!error.empty())
        throw std::runtime_error("test server: " + sql + ": " + error);
}
}  // namespace

bool Configured() {
    return !Env("QUENDRIX_TEST_PG_SERVER").empty();
}
std::wstring Server() {
    return text::FromUtf8(Env("QUENDRIX_TEST_PG_SERVER"));
}
std::wstring User() {
    return text::FromUtf8(Env("QUENDRIX_TEST_PG_USER"));
}
std::wstring Password() {
    return text::FromUtf8(Env("QUENDRIX_TEST_PG_PASSWORD"));
}
std::string Port() {
    const std::string server = Env("QUENDRIX_TEST_PG_SERVER");
    // An address ending in ":5433" gives "5433". With no colon, npos + 1 wraps to 0 and the whole
    // text comes back.
    return server.substr(server.rfind(':') + 1);
}

ado::ConnectionInfo Info() {
    return {Server(), L"test", User(), Password()};
}

std::wstring ConnectionString() {
    return L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" + Server() +
           L"; Data Source=(local); Initial Catalog=test; User ID=" + User() + L"; Password=" +
           Password();
}

TestSchema::TestSchema() {
    // The process id separates test binaries running at once and the counter separates schemas
    // within one, as in quendrix_t4711_1 and quendrix_t4711_2.
    static int counter = 0;
    m_name = "quendrix_t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    Admin("DROP SCHEMA IF EXISTS " + m_name + " CASCADE; CREATE SCHEMA " + m_name);
    const char* previous = std::getenv("PGOPTIONS");
    m_hadOptions = previous != nullptr;
    if (m_hadOptions)
        m_previousOptions = previous;
    // Options already set are kept in front; for a repeated setting the server takes the last, so
    // this search_path wins.
    const std::string options = "-c search_path=" + m_name;
    ::setenv("PGOPTIONS", (m_hadOptions ? m_previousOptions + " " + options : options).c_str(), 1);
}

TestSchema::~TestSchema() {
    if (m_hadOptions)
        ::setenv("PGOPTIONS", m_previousOptions.c_str(), 1);
    else
        ::unsetenv("PGOPTIONS");
    try {
        Admin("DROP SCHEMA IF EXISTS " + m_name + " CASCADE");
    } catch (const std::exception&) {
        // A test that stopped the server leaves nothing to drop.
    }
}

bool TestSchema::Psql(const std::string& sql) const {
    // The password goes through the environment, as PostgreSQL's tools take it.
    const char* user = std::getenv("QUENDRIX_TEST_PG_USER");
    const char* password = std::getenv("QUENDRIX_TEST_PG_PASSWORD");
    testing_support::ChildOptions options;
    // psql reads the SQL from its input, and ON_ERROR_STOP makes a failing statement show in the
    // exit status.
    options.input = sql;
    options.env = {std::string("PGPASSWORD=") + (password != nullptr ? password : "")};
    return testing_support::RunChild(
               {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", Port(), "-U",
                user != nullptr ? user : "", "-d", "test"},
               options)
        .Succeeded();
}

}  // namespace pg_test
