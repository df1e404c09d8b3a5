// The pure parts of the engine: T-SQL adaptation, the server value, the failure codes.

#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "platform/ado/postgres/Dialect.h"
#include "platform/ado/postgres/Errors.h"
#include "platform/ado/postgres/HostAddresses.h"
#include "platform/ado/postgres/ServerAddress.h"
#include "platform/text/Utf8.h"

namespace ado::postgres {
namespace {

// Each row gives a statement and the exact text AdaptStatement must return. Type names are
// replaced as whole words in either case and come out in lower case, while spaces and comments
// between words stay: "delete  Video" keeps its two spaces and gains FROM just before the name. A
// table that is itself called ntext is renamed in both CREATE and DELETE, so the two statements
// still name the same table.
TEST(PostgresDialect, AdaptsTsqlAndNothingInsideLiterals) {
    const struct {
        const wchar_t* in;
        // Equal to the input where nothing may change. In the rows with PostgreSQL's own quoting,
        // brackets, nested comments or an unclosed literal, the whole statement is left alone, not
        // just the quoted part: in "SELECT $$ ntext $$, ntext" the last ntext is outside the
        // quotes and still stays.
        const wchar_t* out;
    } cases[] = {
        {L"CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, "
         L"fRating float)",
         L"CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, nMinute int, "
         L"fRating float)"},
        {L"create table t (a NVARCHAR (10), b NText)", L"create table t (a varchar (10), b text)"},
        {L"DELETE Video WHERE sTitle = 'It''s'", L"DELETE FROM Video WHERE sTitle = 'It''s'"},
        {L"delete  Video where x = 1", L"delete  FROM Video where x = 1"},
        {L"DELETE /* c */ \"Video\" WHERE a = 1", L"DELETE /* c */ FROM \"Video\" WHERE a = 1"},
        {L"DELETE\"Video\" WHERE a = 1", L"DELETE FROM \"Video\" WHERE a = 1"},
        {L"CREATE TABLE ntext (a int); DELETE ntext",
         L"CREATE TABLE text (a int); DELETE FROM text"},
        {L"DELETE FROM Video WHERE a = 1", L"DELETE FROM Video WHERE a = 1"},
        {L"SELECT 1; DELETE Video", L"SELECT 1; DELETE FROM Video"},
        // Literals, quoted names and comments keep every character.
        {L"INSERT INTO Video VALUES ('nvarchar(3) ntext', 'DELETE Video WHERE', 1, 2, 7.5)",
         L"INSERT INTO Video VALUES ('nvarchar(3) ntext', 'DELETE Video WHERE', 1, 2, 7.5)"},
        {L"SELECT \"ntext\", N'ntext' -- ntext\nFROM t",
         L"SELECT \"ntext\", N'ntext' -- ntext\nFROM t"},
        {L"DELETE Video WHERE sTitle = ''' ntext DELETE Video '''",
         L"DELETE FROM Video WHERE sTitle = ''' ntext DELETE Video '''"},
        // Not a statement start: left alone.
        {L"CREATE TABLE a (b int REFERENCES c ON DELETE CASCADE)",
         L"CREATE TABLE a (b int REFERENCES c ON DELETE CASCADE)"},
        // PostgreSQL's own quoting: the text comes back as it was.
        {L"SELECT $$ ntext $$, ntext", L"SELECT $$ ntext $$, ntext"},
        {L"SELECT E'\\' ntext', ntext", L"SELECT E'\\' ntext', ntext"},
        {L"SELECT U&'x' || 'y', ntext", L"SELECT U&'x' || 'y', ntext"},
        {L"SELECT a[1], 'x]', ntext", L"SELECT a[1], 'x]', ntext"},
        {L"SELECT /* /* */ ntext */ 1", L"SELECT /* /* */ ntext */ 1"},
        {L"SELECT 'unclosed ntext", L"SELECT 'unclosed ntext"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdaptStatement(c.in), c.out) << text::ToUtf8(c.in);
    }
}

// The first word decides, after leading spaces, a comment or an opening parenthesis are skipped.
// The word must be bare: 'SELECT' in quotes is a literal and does not count.
TEST(PostgresDialect, TellsQueriesFromOtherStatements) {
    for (const wchar_t* query :
         {L"SELECT * FROM Video", L"  select 1",
          L"WITH a AS (SELECT 1) "
          L"SELECT * FROM a",
          L"VALUES (1)", L"TABLE Video", L"(SELECT 1)", L"/* x */ SELECT 1"}) {
        EXPECT_TRUE(IsQuery(query)) << text::ToUtf8(query);
    }
    // SHOW returns a row and still counts as "other", so a false answer does not mean that the
    // statement yields no rows. Empty and blank texts are "other" too.
    for (const wchar_t* other :
         {L"INSERT INTO Video VALUES (1)", L"DELETE FROM Video", L"CREATE TABLE a (b int)",
          L"SHOW server_version", L"", L"  ", L"'SELECT'"}) {
        EXPECT_FALSE(IsQuery(other)) << text::ToUtf8(other);
    }
}

// Loopback is what the resolved addresses say, not what the name looks like.
TEST(PostgresServerAddress, LoopbackIsWhereEveryAddressIsLocal) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},   {"127.0.0.2", true},        {"localhost", true},
        {"::1", true},         {"::ffff:127.0.0.1", true}, {"/var/run/postgresql", true},
        {"192.0.2.7", false},  {"2001:db8::1", false},     {"no-such-host.invalid", false},
        {"fe80::1%lo", false},
    };
    for (const auto& [host, loopback] : cases) {
        ServerAddress address;
        address.hosts.push_back({host, ""});
        const ResolvedHosts resolved = ResolveHosts(address);
        EXPECT_EQ(AllLoopback(resolved.entries), loopback) << host;
    }
    // A plain "all of" over an empty list would be true. Here it has to be false, or a connection
    // with no resolved address would pass for a local one.
    EXPECT_FALSE(AllLoopback({}));
    // One host elsewhere makes the whole connection one to elsewhere.
    ServerAddress mixed;
    mixed.hosts = {{"127.0.0.1", ""}, {"192.0.2.7", ""}};
    EXPECT_FALSE(AllLoopback(ResolveHosts(mixed).entries));
}

// Every form names hosts and ports the same way; "h:p" below, "|" between hosts.
TEST(PostgresServerAddress, ReadsHostsPortsAndOptions) {
    // Three forms are read: a URI, a bare host list and keyword=value pairs. In the first two a
    // port belongs only to the host it follows, so "[::1]:5432,h2" leaves h2 without one; in the
    // keyword form a single port serves all hosts, so "host=h1,h2 port=5433" gives 5433 twice. An
    // IPv6 address without brackets is taken whole, as a host with no port.
    const struct {
        const wchar_t* server;
        // No default port is filled in: a host without one ends in a bare colon, as in
        // "db.example:". Leading zeros are dropped, so 0080 reads as 80.
        const char* hosts;
        const char* database;
        const char* attrs;
    } good[] = {
        {L"postgresql://127.0.0.1:5433", "127.0.0.1:5433", "", ""},
        {L"PostgreSQL://db.example", "db.example:", "", ""},
        {L"postgres://db:1", "db:1", "", ""},
        {L"db-1.local:65535", "db-1.local:65535", "", ""},
        {L"localhost", "localhost:", "", ""},
        {L"postgresql://[::1]:5432", "::1:5432", "", ""},
        {L"[fe80::1%eth0]", "fe80::1%eth0:", "", ""},
        {L"::1", "::1:", "", ""},
        {L"db:0080", "db:80", "", ""},
        {L"a,b", "a:|b:", "", ""},
        {L"h1:1,[::1]:2,h3", "h1:1|::1:2|h3:", "", ""},
        {L"postgresql://h1:5432,h2:5433/movies?target_session_attrs=read-write", "h1:5432|h2:5433",
         "movies", "read-write"},
        {L"postgresql://[::1]:5432,h2", "::1:5432|h2:", "", ""},
        {L"postgresql://h1,h2?target_session_attrs=any&connect_timeout=3", "h1:|h2:", "", "any"},
        {L"host=h1,h2 port=5432,5433", "h1:5432|h2:5433", "", ""},
        {L"host=h1,h2 port=5433", "h1:5433|h2:5433", "", ""},
        {L"host = '/var/run/postgresql' dbname=x", "/var/run/postgresql:", "x", ""},
        {L"host=h1,h2 target_session_attrs=primary", "h1:|h2:", "", "primary"},
    };
    for (const auto& c : good) {
        ServerAddress address;
        std::string error;
        // An ASSERT, because the comparisons below mean nothing for an address that was not read.
        // It ends the whole test, so the refused forms further down are not tried either.
        ASSERT_TRUE(ParseServerAddress(c.server, address, error))
            << text::ToUtf8(c.server) << ": " << error;
        std::string hosts;
        // The right side is built before it is appended, so hosts is still empty for the first
        // host and no bar is put in front. For h1 port 1 and ::1 port 2 this gives "h1:1", then
        // "h1:1|::1:2"; the brackets are gone, and the last colon of each part precedes the port.
        for (const ServerHost& host : address.hosts)
            hosts += (hosts.empty() ? "" : "|") + host.host + ":" + host.port;
        EXPECT_EQ(hosts, c.hosts) << text::ToUtf8(c.server);
        EXPECT_EQ(address.database, c.database) << text::ToUtf8(c.server);
        EXPECT_EQ(address.targetSessionAttrs, c.attrs) << text::ToUtf8(c.server);
    }
    // Ports run from 1 to 65535, and a list of ports must match the hosts in number unless it
    // holds just one. A database after a slash is accepted in the URI form only. User names and
    // passwords are refused in all forms, since ConnectionInfo carries them in fields of its own;
    // %77 is an encoded "w", so spelling the password option that way does not get it through.
    for (const wchar_t* bad : {L"postgresql://",
                               L"",
                               L"db:",
                               L"db:0",
                               L"db:65536",
                               L"db:54x",
                               L"db:-1",
                               L"db:123456",
                               L"[::1",
                               L"[::1]x",
                               L"[]:5432",
                               L"[::1]:",
                               L"postgresql://user@db",
                               L"db/test",
                               L"db:5432/test",
                               L"db?sslmode=disable",
                               L"db name",
                               L":5432",
                               L"a,,b",
                               L"a,",
                               L"postgresql://a,,b",
                               L"host=a,b port=1,2,3",
                               L"host=a port=99999",
                               L"port=5432",
                               L"host=a hostaddr=10.0.0.1",
                               L"host=a user=bob",
                               L"host=a options=-cpw-said",
                               L"postgresql://a?nosuch=pw-said",
                               L"host='unterminated pw-said",
                               L"postgresql://user:pw-said@db",
                               L"u:pw-said@db:5432",
                               L"u:pw-said@h1,h2",
                               L"postgresql://u:pw-said@h1,h2/db",
                               L"postgresql://h1/db?password=pw-said",
                               L"postgresql://h1/db?pass%77ord=pw-said",
                               L"host=h1 password=pw-said",
                               L"host=h1 password = 'pw-said'"}) {
        ServerAddress address;
        std::string error;
        EXPECT_FALSE(ParseServerAddress(bad, address, error)) << text::ToUtf8(bad);
        EXPECT_FALSE(error.empty()) << text::ToUtf8(bad);
        // A refusal leaves no host behind, even when some were readable before the fault, as the
        // "a" in "a,,b". A caller cannot go on with half an address.
        EXPECT_TRUE(address.hosts.empty()) << text::ToUtf8(bad);
        // "pw-said" marks the places where a secret could stand. The error may say what is wrong
        // but must not quote that part, because error texts are shown and logged.
        EXPECT_EQ(error.find("pw-said"), std::string::npos) << error;
    }
}

// Distinct by kind of failure, not one code per state: a syntax error, an unknown column and a
// malformed value share DB_E_ERRORSINCOMMAND, while a missing table and a duplicate one have their
// own codes although their states also begin with 42. 57P01, a connection ended by the
// administrator, counts as a lost connection like 08006. An unmapped or empty state gives E_FAIL.
TEST(PostgresErrors, MapsSqlStatesToDistinctCodes) {
    const struct {
        const char* state;
        HRESULT code;
    } cases[] = {
        {"42P07", DB_E_DUPLICATETABLEID},
        {"42P01", DB_E_NOTABLE},
        {"42601", DB_E_ERRORSINCOMMAND},
        {"42703", DB_E_ERRORSINCOMMAND},
        {"22P02", DB_E_ERRORSINCOMMAND},
        {"23505", DB_E_INTEGRITYVIOLATION},
        {"28P01", DB_SEC_E_AUTH_FAILED},
        {"28000", DB_SEC_E_AUTH_FAILED},
        {"08006", DB_E_CANNOTCONNECT},
        {"57P01", DB_E_CANNOTCONNECT},
        {"25006", DB_E_READONLY},
        {"40P01", ADO_E_RESOURCELOCKED},
        {"XX000", E_FAIL},
        {"", E_FAIL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeForSqlState(c.state), c.code) << c.state;
    }
}

// With null as the first argument, the code has to come from the message alone: the state printed
// after "FATAL:" is looked for, whatever text precedes it.
TEST(PostgresErrors, ToldARefusedLoginFromAnUnreachableServer) {
    EXPECT_EQ(CodeForConnectFailure(nullptr,
                                    "connection to server at \"h\", port 1 failed: "
                                    "FATAL:  28P01: password authentication failed"),
              DB_SEC_E_AUTH_FAILED);
    EXPECT_EQ(CodeForConnectFailure(nullptr, "failed: FATAL:  28000: no pg_hba.conf entry"),
              DB_SEC_E_AUTH_FAILED);
    // A state is present here but does not concern the login, so it falls to the same code as a
    // server that was not reached.
    EXPECT_EQ(CodeForConnectFailure(nullptr,
                                    "failed: FATAL:  3D000: database \"x\" does not "
                                    "exist"),
              DB_E_CANNOTCONNECT);
    // No state at all: the refusal comes from the network, before a server could send one.
    EXPECT_EQ(CodeForConnectFailure(nullptr,
                                    "failed: Connection refused\n\tIs the server "
                                    "running?"),
              DB_E_CANNOTCONNECT);
    // The LOCATION line is dropped whole, and each run of spaces, tabs and line breaks becomes one
    // space, with none left at the end. The message then fits on a single line.
    EXPECT_EQ(OneLine("a: FATAL:  28P01: no\nLOCATION:  auth_failed, auth.c:1\n\tmore\n"),
              "a: FATAL: 28P01: no more");
}

}  // namespace
}  // namespace ado::postgres
