#include "platform/display/web/server/Front.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace web {
namespace {

namespace http = boost::beast::http;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The last of a list's comma-separated values: the one the nearest proxy, ours, added.
std::string_view LastValue(std::string_view list) {
    const auto comma = list.rfind(',');
    return Trimmed(comma == std::string_view::npos ? list : list.substr(comma + 1));
}

// Splits at `separator` outside quoted strings.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (quoted && text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string Unquoted(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out.push_back(value[i]);
    }
    return out;
}

// The proto and host of a Forwarded header's last element.
void ReadForwarded(std::string_view header, std::string& proto, std::string& host) {
    const std::vector<std::string_view> elements = SplitOutsideQuotes(header, ',');
    for (const std::string_view pair : SplitOutsideQuotes(elements.back(), ';')) {
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = Lower(Trimmed(pair.substr(0, eq)));
        const std::string value = Unquoted(Trimmed(pair.substr(eq + 1)));
        if (key == "proto")
            proto = value;
        else if (key == "host")
            host = value;
    }
}

// A host name or address with an optional port: it goes into the Origin compared and
// nowhere else, but nothing else is a host.
bool GoodHost(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return false;
    return std::ranges::all_of(host, [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

}  // namespace

bool IsLoopback(const boost::asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
            .is_loopback();
    return address.is_loopback();
}

FoundFront FindFront(const Request& request, bool tls, bool behindProxy,
                     const boost::asio::ip::address& peer) {
    const auto header = [&](const auto& name) {
        const auto value = request[name];
        return std::string_view(value.data(), value.size());
    };
    const std::string_view xProto = header("X-Forwarded-Proto");
    const std::string_view xHost = header("X-Forwarded-Host");
    const std::string_view forwarded = header(http::field::forwarded);
    const std::string_view ownHost = header(http::field::host);
    const bool forwards = !xProto.empty() || !xHost.empty() || !forwarded.empty();
    if (!behindProxy || !forwards)
        return {Front{tls, std::string(ownHost)}, {}, false};
    if (!IsLoopback(peer))
        // One kind of refusal whatever the peer, so that the log's count holds it.
        return {std::nullopt,
                "a request with forwarded headers from a peer that is not the proxy was refused",
                true};
    // Either of the X-Forwarded pair puts Forwarded aside: the pair is what nginx and Caddy
    // set, while a Forwarded header beside it may be the browser's own, passed on.
    std::string proto, host;
    if (xProto.empty() && xHost.empty())
        ReadForwarded(forwarded, proto, host);
    if (!xProto.empty())
        proto = std::string(LastValue(xProto));
    if (!xHost.empty())
        host = std::string(LastValue(xHost));
    if (host.empty())
        host = std::string(ownHost);
    proto = proto.empty() ? (tls ? "https" : "http") : Lower(proto);
    if ((proto != "https" && proto != "http") || !GoodHost(host))
        return {std::nullopt, "a request with unreadable forwarded headers was refused", false};
    return {Front{proto == "https", host}, {}, false};
}

}  // namespace web
