/*
 * Turns the server value into a list of hosts and a few connection options, and refuses what it
 * does not know. ParseServerAddress picks one of two paths: a value with a scheme or an `=` is
 * taken apart by libpq (ParseLibpqForm), any other is split at commas and read piece by piece by
 * ParseBareHost. Both paths share the port check and the character tests, so hosts come out in one
 * shape, without brackets and with the port as a plain number or empty. The helpers may leave a
 * half-filled address when they fail; ParseServerAddress clears it before it answers false.
 */
#include "platform/ado/postgres/ServerAddress.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"

namespace ado::postgres {
namespace {
// Host names, IPv4 and (inside brackets) IPv6 addresses with an optional zone.
bool IsHostCharacter(wchar_t c) {
    // Anything above 0x7F passes, so a name with non-ASCII letters is not refused here; a space, a
    // slash or a colon is.
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'-' || c == L'.' || c == L'_' || c > 0x7F;
}

bool IsAddress6Character(wchar_t c) {
    // The zone after `%` can be an interface name such as eth0, so host characters are allowed as
    // well. Only the characters are tested, not the shape of the address.
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') ||
           c == L':' || c == L'.' || c == L'%' || IsHostCharacter(c);
}

bool ParsePort(std::wstring_view text, std::string& port, std::string& error) {
    // With at most five digits the sum below cannot pass 99999, which fits a long, so the range
    // can be tested after the arithmetic.
    const bool digits =
        !text.empty() && text.size() <= 5 &&
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    long value = 0;
    // Text that is not all digits is swapped for an empty view, so no other character enters the
    // sum.
    for (wchar_t c : digits ? text : std::wstring_view())
        value = value * 10 + (c - L'0');
    if (!digits || value < 1 || value > 65535) {
        error = "the port \"" + text::ToPrintable(text::ToUtf8(text)) +
                "\" is not a number from 1 to 65535";
        return false;
    }
    // Written again from the number, so leading zeros go: "05432" becomes "5432". On failure
    // `port` is left as it was.
    port = std::to_string(value);
    return true;
}

// One "host[:port]" of the bare form; `shown` is the whole value, for messages.
bool ParseBareHost(std::wstring_view rest, const std::string& shown, ServerHost& out,
                   std::string& error) {
    if (rest.empty()) {
        error = "the server \"" + shown + "\" names no host";
        return false;
    }
    std::wstring_view host;
    std::wstring_view port;
    // Kept apart from an empty `port`, so that "h1:" reaches ParsePort and is refused instead of
    // quietly meaning the default port.
    bool hasPort = false;
    if (rest.front() == L'[') {
        const std::size_t close = rest.find(L']');
        if (close == std::wstring_view::npos) {
            error = "the server \"" + shown + "\" has an unclosed [";
            return false;
        }
        // In "[::1]:5433" the bracket closes at index 4, so the host is the three characters from
        // index 1, "::1", and `after` is ":5433".
        host = rest.substr(1, close - 1);
        const std::wstring_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != L':') {
                error = "the server \"" + shown + "\" has something besides a port after ]";
                return false;
            }
            port = after.substr(1);
            hasPort = true;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsAddress6Character)) {
            error = "the server \"" + shown + "\" has no valid address inside [ ]";
            return false;
        }
    } else {
        const std::size_t first = rest.find(L':');
        // A second colon means an IPv6 address without brackets: "fe80::1" is all host, as nothing
        // would tell a port from its last group. A single colon, as in "h1:5433", parts host and
        // port.
        const bool bareAddress6 = first != std::wstring_view::npos &&
                                  rest.find(L':', first + 1) != std::wstring_view::npos;
        if (bareAddress6) {
            host = rest;
            if (!std::all_of(host.begin(), host.end(), IsAddress6Character)) {
                error = "the server \"" + shown + "\" is not a host with an optional port";
                return false;
            }
        } else {
            host = rest.substr(0, first);
            if (first != std::wstring_view::npos) {
                port = rest.substr(first + 1);
                hasPort = true;
            }
            if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
                error = "the server \"" + shown + "\" is not a host with an optional port";
                return false;
            }
        }
    }
    if (hasPort && !ParsePort(port, out.port, error))
        return false;
    out.host = text::ToUtf8(host);
    return true;
}

// libpq has already taken the brackets off, so nothing marks an IPv6 address any more and the
// wider character test serves for names too. A socket folder passes by its leading slash alone. An
// empty host, as between the commas of "h1,,h2", is refused.
bool CheckHost(const std::string& host, std::string& error) {
    const std::wstring wide = text::FromUtf8(host);
    const bool folder = !host.empty() && host.front() == '/';
    const bool valid =
        folder || (!wide.empty() && std::all_of(wide.begin(), wide.end(), IsAddress6Character));
    if (!valid)
        error = "the server names a host that is not a name, an address or a socket folder";
    return valid;
}

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// The URI and keyword forms, read by libpq itself. Its messages can quote any part of the
// value, a password too, so they are not passed on.
bool ParseLibpqForm(const std::string& value, ServerAddress& address, std::string& error) {
    char* parseError = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFree> options(
        PQconninfoParse(value.c_str(), &parseError));
    // Freed unread; PQfreemem accepts the null pointer that a successful parse leaves.
    PQfreemem(parseError);
    if (!options) {
        error =
            "the server is not a connection URI or keyword list that libpq can read (its "
            "message is not shown, as it could quote a password)";
        return false;
    }
    std::string hosts;
    std::string ports;
    // libpq lists every option it knows, with a null `val` for those the value does not give, and
    // ends the list with a null keyword.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr)
            continue;
        const std::string_view key = option->keyword;
        const std::string val = option->val;
        if (key == "password") {
            error =
                "the server holds a password; the password has a setting of its own (or "
                "~/.pgpass)";
            return false;
        }
        if (key == "user") {
            error = "the server names a user; the user and the password have settings of their own";
            return false;
        }
        if (key == "host") {
            hosts = val;
        } else if (key == "port") {
            ports = val;
        } else if (key == "dbname") {
            address.database = val;
        } else if (key == "target_session_attrs") {
            address.targetSessionAttrs = val;
        } else if (key == "sslmode") {
            address.sslmode = val;
        } else if (key == "connect_timeout") {
            address.connectTimeout = val;
        } else {
            // An option outside the list is refused rather than dropped, so that no setting is
            // ignored unnoticed. The message names the key but not its value.
            error = "the server gives \"" + std::string(key) +
                    "\", which it may not: only hosts, ports, the database, "
                    "target_session_attrs, sslmode and connect_timeout";
            return false;
        }
    }
    if (hosts.empty()) {
        error = "the server names no host";
        return false;
    }
    const std::vector<std::string> hostList = SplitList(hosts);
    std::vector<std::string> portList = SplitList(ports);
    // One port serves all hosts: "host=a,b port=5433" gives 5433 to both. No port at all also
    // comes through here, because SplitList makes one empty part of an empty list, and every host
    // then keeps an empty port.
    if (portList.size() == 1)
        portList.resize(hostList.size(), portList.front());
    if (portList.size() != hostList.size()) {
        error = "the server names " + std::to_string(hostList.size()) + " hosts but " +
                std::to_string(portList.size()) + " ports";
        return false;
    }
    for (std::size_t i = 0; i < hostList.size(); ++i) {
        ServerHost host{hostList[i], {}};
        if (!CheckHost(host.host, error))
            return false;
        if (!portList[i].empty() && !ParsePort(text::FromUtf8(portList[i]), host.port, error))
            return false;
        address.hosts.push_back(std::move(host));
    }
    return true;
}
}  // namespace

bool ParseServerAddress(std::wstring_view server, ServerAddress& address, std::string& error) {
    address = {};
    // libpq reads a C string and would stop at the first NUL, leaving the rest unchecked.
    if (server.find(L'\0') != std::wstring_view::npos) {
        error = "the server contains a NUL character";
        return false;
    }
    std::string libpqForm;
    for (std::wstring_view scheme : {L"postgresql://", L"postgres://"}) {
        // libpq knows the scheme in lower case only.
        if (libpqForm.empty() && text::StartsWithNoCase(server, scheme))
            libpqForm = text::ToUtf8(scheme) + text::ToUtf8(server.substr(scheme.size()));
    }
    // libpq's keyword form is the only one with an `=`.
    if (libpqForm.empty() && server.find(L'=') != std::wstring_view::npos)
        libpqForm = text::ToUtf8(server);
    if (!libpqForm.empty()) {
        if (ParseLibpqForm(libpqForm, address, error))
            return true;
        address = {};
        return false;
    }
    // User information may hold a password: it is refused without being quoted.
    if (server.find(L'@') != std::wstring_view::npos) {
        error =
            "the server names a user (user@host); the user and the password have settings "
            "of their own";
        return false;
    }
    const std::string shown = text::ToPrintable(text::ToUtf8(server));
    // A bare IPv6 address holds colons but no commas, so commas always part hosts.
    std::size_t start = 0;
    for (;;) {
        // Without a further comma the length reaches past the end, and substr stops at the end by
        // itself. An empty piece, from "h1," or from an empty value, is refused by ParseBareHost,
        // so success means at least one host.
        const std::size_t comma = server.find(L',', start);
        ServerHost host;
        if (!ParseBareHost(server.substr(start, comma - start), shown, host, error)) {
            address = {};
            return false;
        }
        address.hosts.push_back(std::move(host));
        if (comma == std::wstring_view::npos)
            return true;
        start = comma + 1;
    }
}

// The result has at least one part, an empty one for an empty list, and a trailing comma adds an
// empty part; ParseLibpqForm counts on both when it pairs ports with hosts.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        parts.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

std::string DescribeHosts(const ServerAddress& address) {
    std::string out;
    for (const ServerHost& host : address.hosts) {
        if (!out.empty())
            out += ", ";
        // Brackets return only where a port follows: "::1" with port 5433 is shown as
        // "[::1]:5433", and without a port as "::1". ParseBareHost reads both back the same way.
        const bool address6 = host.host.find(':') != std::string::npos;
        out += address6 && !host.port.empty() ? "[" + host.host + "]" : host.host;
        if (!host.port.empty())
            out += ":" + host.port;
    }
    return out;
}

}  // namespace ado::postgres
