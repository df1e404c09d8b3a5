// How the server reads a reverse proxy's forwarded headers, and the options that turn it
// on; the proxy itself (nginx with TLS) and a browser behind it are in ProxyTest.py.

#include <gtest/gtest.h>

#include "platform/display/web/server/Front.h"
#include "platform/display/web/server/Options.h"

namespace web {
namespace {

namespace http = boost::beast::http;

// One request and the answer FindFront owes it. A refused row compares only untrusted, so its
// secure and host are placeholders; an accepted row compares secure and host, and its untrusted is
// not looked at.
struct Case {
    const char* what;
    bool behindProxy;
    // Has to be a literal IP address, since make_address throws on anything else.
    const char* peer;
    // Stored with request.set, which replaces a field of the same name: a list of values must be
    // one comma-separated string, because a second pair with that name would overwrite the first.
    std::vector<std::pair<std::string, std::string>> headers;
    // Expected: refused (and whether for its peer), else the scheme and host.
    bool refused;
    // Tells the two refusals apart: true when the peer may not send forwarded headers at all,
    // false when it may but a value in them is unacceptable.
    bool untrusted;
    bool secure;
    const char* host;
};

TEST(ForwardedTest, SchemeAndHostComeFromTheProxyAlone) {
    const std::vector<Case> cases = {
        {"straight to the server", false, "192.0.2.7", {}, false, false, false, "srv:8080"},
        {"headers ignored without --behind-proxy",
         false,
         "192.0.2.7",
         {{"X-Forwarded-Proto", "https"}, {"X-Forwarded-Host", "evil.example"}},
         false,
         false,
         false,
         "srv:8080"},
        {"the proxy's X-Forwarded pair",
         true,
         "127.0.0.1",
         {{"X-Forwarded-Proto", "https"}, {"X-Forwarded-Host", "films.example:8443"}},
         false,
         false,
         true,
         "films.example:8443"},
        {"the nearest proxy's value of a list",
         true,
         "127.0.0.1",
         {{"X-Forwarded-Proto", "http, HTTPS"},
          {"X-Forwarded-Host", "evil.example, films.example"}},
         false,
         false,
         true,
         "films.example"},
        {"a proxy over IPv6 loopback",
         true,
         "::1",
         {{"X-Forwarded-Proto", "https"}},
         false,
         false,
         true,
         "srv:8080"},
        {"a proxy as an IPv4-mapped loopback",
         true,
         "::ffff:127.0.0.1",
         {{"X-Forwarded-Proto", "https"}},
         false,
         false,
         true,
         "srv:8080"},
        {"Forwarded, its last element",
         true,
         "127.0.0.1",
         {{"Forwarded",
           "for=192.0.2.60;proto=http;host=evil.example, for=\"[2001:db8::1]\";"
           "proto=https;host=\"films.example:443\""}},
         false,
         false,
         true,
         "films.example:443"},
        {"X-Forwarded over a passed-on Forwarded",
         true,
         "127.0.0.1",
         {{"Forwarded", "proto=http;host=evil.example"},
          {"X-Forwarded-Proto", "https"},
          {"X-Forwarded-Host", "films.example"}},
         false,
         false,
         true,
         "films.example"},
        {"X-Forwarded-Proto alone puts Forwarded aside",
         true,
         "127.0.0.1",
         {{"Forwarded", "proto=http;host=evil.example"}, {"X-Forwarded-Proto", "https"}},
         false,
         false,
         true,
         "srv:8080"},
        {"forwarded headers from a peer not the proxy",
         true,
         "192.0.2.7",
         {{"X-Forwarded-Proto", "https"}},
         true,
         true,
         false,
         ""},
        {"a Forwarded header from a peer not the proxy",
         true,
         "10.1.2.3",
         {{"Forwarded", "proto=https"}},
         true,
         true,
         false,
         ""},
        {"no forwarded headers from elsewhere: straight",
         true,
         "192.0.2.7",
         {},
         false,
         false,
         false,
         "srv:8080"},
        {"an unknown scheme",
         true,
         "127.0.0.1",
         {{"X-Forwarded-Proto", "gopher"}},
         true,
         false,
         false,
         ""},
        {"a host that is no host",
         true,
         "127.0.0.1",
         {{"X-Forwarded-Host", "films.example/\"><script>"}},
         true,
         false,
         false,
         ""},
    };
    for (const Case& c : cases) {
        // All rows share the same assertions, so the trace is what tells which row failed.
        SCOPED_TRACE(c.what);
        // In Beast, 11 stands for HTTP/1.1.
        Request request(http::verb::get, "/quendrix/", 11);
        // The host a row must end up with whenever no forwarded host applies, so "srv:8080" in the
        // table means the fallback was taken.
        request.set(http::field::host, "srv:8080");
        for (const auto& [name, value] : c.headers)
            request.set(name, value);
        // The second argument is the same false for every row, so rows differ only in the option,
        // the peer and the headers.
        const FoundFront found =
            FindFront(request, false, c.behindProxy, boost::asio::ip::make_address(c.peer));
        // Has to be an ASSERT: front is dereferenced below, and an unexpected refusal must end the
        // test before that. The refusal text is printed to say why.
        ASSERT_EQ(!found.front, c.refused) << found.refusal;
        // A refused row has no front to read, so it is finished here, after checking that the
        // refusal carries a reason.
        if (c.refused) {
            EXPECT_EQ(found.untrusted, c.untrusted);
            EXPECT_FALSE(found.refusal.empty());
            continue;
        }
        EXPECT_EQ(found.front->secure, c.secure);
        EXPECT_EQ(found.front->host, c.host);
    }
}

// Checks the path that ParseOptions settles on. "--base-path=/films" comes out as "/films/", with
// the closing slash added; behind a proxy with no path given it is "/quendrix/", and without a
// proxy "/". Dots inside a name, as in films.v2, are fine, while a ".." segment, an empty segment,
// a space, a quote, a missing leading slash or an empty value is an error, as is a base path
// without --behind-proxy.
TEST(ForwardedTest, BasePathOptions) {
    struct PathCase {
        std::vector<std::string> args;
        const char* base;  // or null for an error
    };
    const std::vector<PathCase> cases = {
        {{"--web"}, "/"},
        {{"--web", "--behind-proxy"}, "/quendrix/"},
        {{"--web", "--behind-proxy", "--base-path=/films"}, "/films/"},
        {{"--web", "--behind-proxy", "--base-path=/home/films.v2/"}, "/home/films.v2/"},
        {{"--web", "--behind-proxy", "--base-path=/"}, "/"},
        {{"--web", "--base-path=/films/"}, nullptr},
        {{"--web", "--behind-proxy", "--base-path=films/"}, nullptr},
        {{"--web", "--behind-proxy", "--base-path=/a/../b/"}, nullptr},
        {{"--web", "--behind-proxy", "--base-path=/a//b/"}, nullptr},
        {{"--web", "--behind-proxy", "--base-path=/a b/"}, nullptr},
        {{"--web", "--behind-proxy", "--base-path=/a\"/"}, nullptr},
        {{"--web", "--behind-proxy", "--base-path="}, nullptr},
    };
    for (const PathCase& c : cases) {
        const ParsedOptions parsed = ParseOptions(c.args);
        // The last argument is the one that sets most rows apart, so it names the row; args must
        // therefore never be empty.
        SCOPED_TRACE(c.args.back());
        // An error has to leave options unset and give a message; the row stops here because there
        // is no basePath to read.
        if (!c.base) {
            EXPECT_FALSE(parsed.options);
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->basePath, c.base);
    }
}

}  // namespace
}  // namespace web
