#include "platform/display/web/server/Routes.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include "platform/display/web/server/Access.h"
#include "platform/display/web/server/Assets.h"
#include "platform/display/web/server/Server.h"

namespace web {
namespace {

namespace http = boost::beast::http;

const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; manifest-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

std::string Page(std::string_view title, std::string_view text) {
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
           "name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           std::string(title) +
           "</title><link rel=\"stylesheet\" href=\"/app.css\"></head><body class=\"notice\"><h1>" +
           std::string(title) + "</h1><p>" + std::string(text) + "</p></body></html>";
}

Answer Text(http::status status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

Answer Html(http::status status, std::string_view title, std::string_view text) {
    Answer answer;
    answer.status = status;
    answer.type = "text/html; charset=utf-8";
    answer.body = Page(title, text);
    return answer;
}

std::string Cookie(const Server& server, const Request& request, std::string_view what) {
    return CookieValue(std::string(request[http::field::cookie]),
                       CookieName(what, server.Port(), server.Tls()));
}

bool Authorised(const Server& server, const Request& request) {
    return SameSecret(Cookie(server, request, "quendrix"), server.Token());
}

Answer Socket(Server& server, const Request& request) {
    if (!Authorised(server, request)) {
        server.Refusals().Count("a socket without the access token was refused");
        return Text(http::status::forbidden, "Forbidden.\n");
    }
    const std::string origin(request[http::field::origin]);
    const std::string host(request[http::field::host]);
    if (!SameOrigin(origin, host, server.Tls())) {
        server.Refusals().Count("a socket from a foreign origin was refused");
        return Text(http::status::forbidden, "Forbidden.\n");
    }
    Answer answer;
    answer.session = server.Find(QueryValue(std::string(request.target()), "s"));
    if (answer.session)
        return answer;
    if (server.Stopping())
        return Text(http::status::service_unavailable, "The server is stopping.\n");
    if (server.Full()) {
        server.Refusals().Count("a new session was refused: all " +
                                std::to_string(server.Settings().maxSessions) + " are in use");
        return Text(http::status::service_unavailable, "Busy.\n");
    }
    std::string why;
    answer.session = server.NewSession(why);
    if (!answer.session)
        return Text(http::status::service_unavailable,
                    "The server could not start a session (" + why + ").\n");
    answer.fresh = true;
    return answer;
}

Answer Start(Server& server, const Request& request) {
    const std::string target(request.target());
    if (const std::string token = QueryValue(target, "t"); !token.empty()) {
        if (!SameSecret(token, server.Token())) {
            server.Refusals().Count("a page request with a wrong access token was refused");
            return Html(http::status::forbidden, "Quendrix: wrong access token",
                        "This address does not hold the access token of the running "
                        "server. Open the address it printed when it started.");
        }
        // The token leaves the address bar; the cookie carries it from now on.
        Answer answer = Text(http::status::see_other, "");
        answer.cookies.push_back(SetCookie(CookieName("quendrix", server.Port(), server.Tls()),
                                           server.Token(), server.Tls()));
        answer.location = "/";
        return answer;
    }
    if (!Authorised(server, request)) {
        server.Refusals().Count("a page request without the access token was refused");
        return Html(http::status::forbidden, "Quendrix: access token needed",
                    "Open the address the server printed when it started; it holds the "
                    "access token.");
    }
    // A reload of a page whose session waits for it is served whatever the count.
    if (server.Full() && !server.Find(Cookie(server, request, "quendrix-session"))) {
        return Html(http::status::service_unavailable, "Quendrix is busy",
                    "Every session of this server is in use (" +
                        std::to_string(server.Settings().maxSessions) +
                        " at most). Try again when someone has closed theirs.");
    }
    const std::optional<Asset> page = FindAsset("/index.html");
    Answer answer;
    answer.type = page->type;
    answer.body = std::string(page->body);
    return answer;
}

}  // namespace

Answer Route(Server& server, const Request& request, bool plainOnTls) {
    if (plainOnTls) {
        // Said so in plain text, then the connection closes.
        server.Refusals().Count("a plain HTTP request on the TLS port was refused");
        Answer answer = Text(http::status::bad_request,
                             "This server speaks HTTPS only: open the https:// address it "
                             "printed.\n");
        answer.close = true;
        return answer;
    }
    if (request.method() != http::verb::get)
        return Text(http::status::method_not_allowed, "Only GET is served here.\n");
    const std::string target(request.target());
    const std::string_view path = TargetPath(target);
    if (path == "/ws" && boost::beast::websocket::is_upgrade(request))
        return Socket(server, request);
    if (path == "/")
        return Start(server, request);
    if (const std::optional<Asset> asset = FindAsset(path); asset && path != "/index.html") {
        Answer answer;
        answer.type = asset->type;
        answer.body = std::string(asset->body);
        return answer;
    }
    return Text(http::status::not_found, "Not found.\n");
}

std::shared_ptr<Response> MakeResponse(const Server& server, const Request& request,
                                       Answer answer) {
    auto response = std::make_shared<Response>(answer.status, request.version());
    response->set(http::field::content_type, answer.type);
    response->set("Content-Security-Policy", kPolicy);
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Referrer-Policy", "no-referrer");
    response->set(http::field::cache_control, "no-store");
    if (server.Tls())
        response->set(http::field::strict_transport_security, "max-age=31536000");
    for (const std::string& cookie : answer.cookies)
        response->insert(http::field::set_cookie, cookie);
    if (!answer.location.empty())
        response->set(http::field::location, answer.location);
    response->body() = std::move(answer.body);
    response->keep_alive(request.keep_alive() && !answer.close);
    response->prepare_payload();
    return response;
}

std::string SessionCookie(const Server& server, const std::string& id) {
    return SetCookie(CookieName("quendrix-session", server.Port(), server.Tls()), id, server.Tls());
}

}  // namespace web
