#pragma once
// The server value of a PostgreSQL connection, in one of libpq's own forms:
//   postgresql://h1[:p1][,h2[:p2]...][/dbname][?key=value&...]   (also "postgres://")
//   host=h1,h2 port=p1,p2 [dbname=...] [key=value ...]              (libpq's keyword form)
//   h1[:p1][,h2[:p2]...]                                          (bare hosts)
// where a host is a name, an IPv4 address, an IPv6 address (in brackets where a port or
// another host follows), or a Unix socket folder in the keyword form. An IPv6 address
// without brackets is taken whole, with no port. Besides the hosts and ports, the value may
// name the database and choose target_session_attrs, sslmode and connect_timeout; the user
// and the password have settings of their own and are refused here, never quoted.

#include <string>
#include <string_view>
#include <vector>

namespace ado::postgres {

struct ServerHost {
    std::string host;  // brackets removed
    std::string port;  // empty: libpq's default (PGPORT, else 5432)
};

struct ServerAddress {
    std::vector<ServerHost> hosts;   // in the order given, never empty once parsed
    std::string database;            // empty: the connection's Initial Catalog
    std::string targetSessionAttrs;  // empty: read-write for many hosts, else libpq's own
    std::string sslmode;             // empty: the TLS rules decide
    std::string connectTimeout;      // empty: PGCONNECT_TIMEOUT, else the engine's default
};

// False, with `error` saying what is wrong (never quoting a password), for a value that names
// no host, a bad host or port, or anything besides the parts above.
bool ParseServerAddress(std::wstring_view server, ServerAddress& address, std::string& error);

// The parts of a comma-separated libpq list ("a,,b" is "a", "", "b").
std::vector<std::string> SplitList(const std::string& list);

// The hosts as the value gives them, for messages: "h1:5432, h2".
std::string DescribeHosts(const ServerAddress& address);

}  // namespace ado::postgres
