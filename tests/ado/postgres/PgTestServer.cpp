/*
 * Gives tests a PostgreSQL server described by environment variables, and a schema of their own on
 * it. The connection values are read from the environment at each call. TestSchema creates its
 * schema over a short-lived libpq connection and names it in PGOPTIONS, so connections opened
 * later, here or in child processes, use it by default. It must therefore exist before the code
 * under test connects.
 */
#include "tests/ado/postgres/PgTestServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <libpq-fe.h>

#include "platform/com/Text.h"

namespace pg_test {
namespace {
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A connection string value in libpq's quoting.
std::string Quoted(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        // A backslash goes before each quote or backslash, so it's becomes 'it\'s'; an empty value
        // becomes '', which still counts as a value.
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

std::string AdminConninfo() {
    return "host=127.0.0.1 port=" + Port() + " dbname=test user=" + Quoted(Env("QUENDRIX_TEST_PG_USER")) +
           " password=" + Quoted(Env("QUENDRIX_TEST_PG_PASSWORD"));
}

void Admin(const std::string& sql) {
    PGconn* conn = PQconnectdb(AdminConninfo().c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        // Copied now, because libpq frees the message with the connection.
        error = PQerrorMessage(conn);
    } else {
        // Several statements in one string run as a single transaction, and the result is that of
        // the last one or of the first that failed.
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
    return com::FromUtf8(Env("QUENDRIX_TEST_PG_SERVER"));
}
std::wstring User() {
    return com::FromUtf8(Env("QUENDRIX_TEST_PG_USER"));
}
std::wstring Password() {
    return com::FromUtf8(Env("QUENDRIX_TEST_PG_PASSWORD"));
}
std::string Port() {
    const std::string server = Env("QUENDRIX_TEST_PG_SERVER");
    return server.substr(server.rfind(':') + 1);
}

ado::ConnectionInfo Info() {
    return {Server(), L"test", User(), Password()};
}

std::wstring ConnectionString() {
    return L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=" + Server() +
           L"; Data Source=(local); Initial Catalog=test; User ID=" + User() +
           L"; Password=" + Password();
}

TestSchema::TestSchema() {
    static int counter = 0;
    // The process id keeps concurrent test programs apart, the counter the schemas within one.
    m_name = "quendrix_t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    Admin("DROP SCHEMA IF EXISTS " + m_name + " CASCADE; CREATE SCHEMA " + m_name);
    const char* previous = std::getenv("PGOPTIONS");
    // Unset and empty are told apart, so the destructor can restore exactly what was there.
    m_hadOptions = previous != nullptr;
    if (m_hadOptions)
        m_previousOptions = previous;
    // Appended after earlier options, since the last search_path given wins.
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
    const std::string command = "PGPASSWORD=\"$QUENDRIX_TEST_PG_PASSWORD\" psql -X -q -v ON_ERROR_STOP=1 "
                                "-h 127.0.0.1 -p " + Port() + " -U \"$QUENDRIX_TEST_PG_USER\" -d test >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr)
        return false;
    std::fputs(sql.c_str(), pipe);
    // pclose ends psql's input and waits for it; ON_ERROR_STOP turns a failed statement into a
    // non-zero status.
    return ::pclose(pipe) == 0;
}

}  // namespace pg_test
