#pragma once
// How the browser reached the server: the scheme and host its Origin names and its
// cookies are kept for. Straight to the server, those of the connection; behind a
// reverse proxy, those the proxy forwards, believed only from a proxy on this machine.

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>

#include "platform/display/web/server/Routes.h"

namespace web {

struct Front {
    bool secure = false;  // https, to the server or to the proxy
    std::string host;     // host[:port], as in the browser's address bar
};

struct FoundFront {
    std::optional<Front> front;
    // Otherwise why the request is refused, and whether for its peer (else a bad header).
    std::string refusal;
    bool untrusted = false;
};

// `tls`: the connection itself is TLS. Forwarded headers count only `behindProxy`,
// and from a loopback `peer`; from any other peer they are refused.
FoundFront FindFront(const Request& request, bool tls, bool behindProxy,
                     const boost::asio::ip::address& peer);

bool IsLoopback(const boost::asio::ip::address& address);

}  // namespace web
