#pragma once
// The addresses a connection goes to, found once. libpq is handed exactly these (as
// hostaddr, the name kept as host for the certificate check), so what the TLS rules
// decided on is what the password travels to, whatever a resolver answers the next time.

#include <string>
#include <vector>

#include "platform/ado/postgres/ServerAddress.h"

namespace ado::postgres {

struct HostAddress {
    std::string host;     // as given
    std::string port;     // as given; empty: libpq's default
    std::string address;  // numeric; empty for a Unix socket folder
};

struct ResolvedHosts {
    std::vector<HostAddress> entries;     // each address of each host, in the order given
    std::vector<std::string> unresolved;  // host names no address was found for
    std::string error;                    // set when the addresses cannot be known at all
};

// Resolves each host once. PGHOSTADDR, when set, gives the addresses instead (one per host,
// as libpq reads it).
ResolvedHosts ResolveHosts(const ServerAddress& address);

// True for an address in 127.0.0.0/8, ::1 or ::ffff:127.x, and for a socket folder (empty
// address).
bool IsLoopbackAddress(const std::string& numeric);

// True when there is at least one entry and every one is on loopback.
bool AllLoopback(const std::vector<HostAddress>& entries);

}  // namespace ado::postgres
