/*
 * Turns the command line into an Options, or into one error message and no options. ParseOptions
 * goes through the arguments in order, checking each value as it meets it, so the first bad one
 * ends the parse and a repeated option overrides the earlier one. Rules between options are
 * checked after the loop, so their order on the command line doesn't matter. The helpers above it
 * return false for a bad value and leave the wording of the message to ParseOptions.
 */
#include "platform/display/web/server/Options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace web {
namespace {

// Parses in a long long, so that the range is checked before the value is narrowed to Number. The
// digits must reach the end of the text: "80x" stops at the x and fails. On failure `out` keeps
// its old value.
template <typename Number>
bool ParseNumber(std::string_view text, Number& out, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || std::from_chars(text.data(), end, value).ptr != end || value < low ||
        value > high)
        return false;
    out = static_cast<Number>(value);
    return true;
}

// The bound may be given in hours: it converts to seconds on the way in, so hours(24) allows 1 to
// 86400. Zero is refused.
bool ParseSeconds(std::string_view text, std::chrono::seconds& out, std::chrono::seconds most) {
    long long seconds = 0;
    if (!ParseNumber(text, seconds, 1, most.count()))
        return false;
    out = std::chrono::seconds(seconds);
    return true;
}

// ADDR:PORT, [V6ADDR]:PORT, ADDR alone or :PORT alone.
bool ParseAddress(std::string_view text, Options& options) {
    std::string_view host = text, port;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:9000" gives host
    // "::1" and port "9000". After the closing bracket only a colon or the end may follow.
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return false;
        port = rest.empty() ? "" : rest.substr(1);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        // Without brackets the last colon starts the port, so ":9000" has an empty host.
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (!host.empty())
        options.address = std::string(host);
    return port.empty() || ParseNumber(port, options.port, 0, 65535);
}

// A path of plain segments: it goes into cookies, redirects and pages as it is.
bool GoodBasePath(std::string_view path) {
    if (!path.starts_with('/') || path.find("//") != std::string_view::npos)
        return false;
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '/' || c == '.';
        if (!plain)
            return false;
    }
    // At the top of each pass `rest` starts with a slash, which is dropped before the segment is
    // taken. "/a/../" gives "a", then "..", and is refused; "/..a/" passes, since only whole
    // segments count.
    std::string_view rest = path;
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::string_view segment = rest.substr(0, rest.find('/'));
        if (segment == "." || segment == "..")
            return false;
        rest.remove_prefix(segment.size());
    }
    return true;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    constexpr std::string_view kRevoke = "--web-revoke=";
    Options options;
    bool web = false;
    std::optional<std::string> basePath;
    for (const std::string& arg : args) {
        const std::string_view a = arg;
        // The '=' must come right after the name, so value("--web") doesn't match
        // "--web-devices=x". An empty value, as in "--program=", is still a match.
        auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            if (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=')
                return a.substr(name.size() + 1);
            return std::nullopt;
        };
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version" || a == "-V") {
            options.version = true;
        } else if (auto program = value("--program")) {
            options.program = std::string(*program);
        } else if (a == "--web-devices") {
            options.listDevices = true;
        } else if (a == "--web-revoke" || a.starts_with(kRevoke)) {
            // "--web-revoke" is one character shorter than kRevoke, and substr throws when it
            // starts past the end. The min turns that case into an empty ID, which gets the same
            // message as "--web-revoke=".
            options.revoke = std::string(a.substr(std::min(a.size(), kRevoke.size())));
            if (options.revoke.empty())
                return {std::nullopt,
                        "--web-revoke needs the ID of a paired device (see "
                        "'quendrix --web-devices')"};
        } else if (a == "--web") {
            web = true;
        } else if (auto address = value("--web")) {
            web = true;
            if (!ParseAddress(*address, options))
                return {std::nullopt, "bad address '" + std::string(*address) +
                                          "' for --web (expected ADDR:PORT)"};
        } else if (auto cert = value("--tls-cert")) {
            options.tlsCert = std::string(*cert);
        } else if (auto key = value("--tls-key")) {
            options.tlsKey = std::string(*key);
        } else if (a == "--behind-proxy") {
            options.behindProxy = true;
        } else if (auto base = value("--base-path")) {
            basePath = std::string(*base);
            if (!basePath->ends_with('/'))
                basePath->push_back('/');
            // An empty value has become "/" by now and would pass GoodBasePath, so the text as
            // typed is tested too.
            if (base->empty() || !GoodBasePath(*basePath))
                return {std::nullopt, "bad path '" + std::string(*base) +
                                          "' for --base-path (expected /NAME/, of letters, "
                                          "digits, '-', '_' and '.')"};
        } else if (auto max = value("--max-sessions")) {
            if (!ParseNumber(*max, options.maxSessions, 1, 1024))
                return {std::nullopt, "bad number for --max-sessions (1 to 1024)"};
        } else if (auto reattach = value("--reattach-time")) {
            if (!ParseSeconds(*reattach, options.limits.reattach, std::chrono::hours(24)))
                return {std::nullopt, "bad number of seconds for --reattach-time (1 to 86400)"};
        } else if (auto idle = value("--idle-time")) {
            if (!ParseSeconds(*idle, options.limits.idle, std::chrono::hours(7 * 24)))
                return {std::nullopt, "bad number of seconds for --idle-time (1 to 604800)"};
        } else {
            return {std::nullopt, "unknown option '" + arg + "' (try 'quendrix --help')"};
        }
    }
    // An empty revoke means the option wasn't given, as an empty ID has been refused above.
    const bool devices = options.listDevices || !options.revoke.empty();
    if (devices && (web || (options.listDevices && !options.revoke.empty())))
        return {std::nullopt, "--web-devices and --web-revoke go alone"};
    // Help and version need no --web, but a bad argument beside them is still an error.
    if (!web && !devices && !options.help && !options.version)
        return {std::nullopt, "the web server starts only with --web"};
    if (options.tlsCert.empty() != options.tlsKey.empty())
        return {std::nullopt, "--tls-cert and --tls-key go together"};
    // The optional tells a path that was given from the default, so even an explicit "/" is
    // refused without the proxy.
    if (basePath && !options.behindProxy)
        return {std::nullopt, "--base-path goes with --behind-proxy"};
    // Without a proxy basePath stays "/".
    if (options.behindProxy)
        options.basePath = basePath.value_or("/quendrix/");
    return {options, {}};
}

}  // namespace web
