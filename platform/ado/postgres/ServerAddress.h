#pragma once
// The server value of a PostgreSQL connection: "postgresql://host[:port]" (also
// "postgres://") or a bare "host[:port]", where host is a name, an IPv4 address or an IPv6
// address in brackets. An IPv6 address without brackets is taken whole, with no port.

#include <string>
#include <string_view>

namespace ado::postgres {

struct ServerAddress {
    std::string host;  // brackets removed
    std::string port;  // empty: libpq's default (PGPORT, else 5432)
};

// False, with `error` saying what is wrong, for an empty host, a bad port or anything
// besides host and port (a path, user information, options).
bool ParseServerAddress(std::wstring_view server, ServerAddress& address, std::string& error);

}  // namespace ado::postgres
