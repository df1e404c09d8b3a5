/*
 * Turns the configured hosts into a flat list of numeric addresses and tells whether such a list
 * stays on this machine. An address from PGHOSTADDR or a socket folder skips the lookup. A host
 * that cannot be resolved is noted while the others go on, but a PGHOSTADDR of the wrong length
 * ends the work with an error and no entries.
 */
#include "platform/ado/postgres/HostAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ado::postgres {
namespace {
std::vector<std::string> Lookup(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        std::array<char, NI_MAXHOST> text{};
        if (::getnameinfo(at->ai_addr, at->ai_addrlen, text.data(), text.size(), nullptr, 0,
                          NI_NUMERICHOST) != 0) {
            continue;
        }
        const std::string numeric = text.data();
        // A linear search keeps the resolver's order of preference, which a sorted set would lose.
        if (std::find(addresses.begin(), addresses.end(), numeric) == addresses.end())
            addresses.push_back(numeric);
    }
    ::freeaddrinfo(found);
    return addresses;
}

}  // namespace

ResolvedHosts ResolveHosts(const ServerAddress& address) {
    ResolvedHosts resolved;
    // One empty string per host, so given[i] is valid below even when PGHOSTADDR is unset.
    std::vector<std::string> given(address.hosts.size());
    if (const char* variable = std::getenv("PGHOSTADDR");
        variable != nullptr && variable[0] != '\0') {
        given = SplitList(variable);
        if (given.size() != address.hosts.size()) {
            resolved.error = "PGHOSTADDR gives " + std::to_string(given.size()) +
                             " addresses for " + std::to_string(address.hosts.size()) + " hosts";
            return resolved;
        }
    }
    for (std::size_t i = 0; i < address.hosts.size(); ++i) {
        const ServerHost& host = address.hosts[i];
        if (!given[i].empty() || host.host.front() == '/') {
            resolved.entries.push_back({host.host, host.port, given[i]});
            continue;
        }
        const std::vector<std::string> found = Lookup(host.host);
        if (found.empty())
            resolved.unresolved.push_back(host.host);
        // A host with two addresses gives two entries with the same name and port.
        for (const std::string& numeric : found)
            resolved.entries.push_back({host.host, host.port, numeric});
    }
    return resolved;
}

bool IsLoopbackAddress(const std::string& numeric) {
    if (numeric.empty())
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, numeric.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    // A zone (fe80::1%eth0) is never loopback; inet_pton refuses it, which says the same.
    in6_addr v6{};
    if (::inet_pton(AF_INET6, numeric.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool AllLoopback(const std::vector<HostAddress>& entries) {
    // all_of is true for an empty list, so without this test hosts that all failed to resolve
    // would count as loopback.
    return !entries.empty() &&
           std::all_of(entries.begin(), entries.end(),
                       [](const HostAddress& entry) { return IsLoopbackAddress(entry.address); });
}

}  // namespace ado::postgres
