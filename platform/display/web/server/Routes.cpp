#include "platform/display/web/server/Routes.h"

#include <boost/beast/websocket/rfc6455.hpp>
#include <charconv>

#include "platform/display/web/server/Access.h"
#include "platform/display/web/server/Assets.h"
#include "platform/display/web/server/PairingPage.h"
#include "platform/display/web/server/Server.h"

namespace web {
namespace {

namespace http = boost::beast::http;

// Forms are refused but for the pairing page's, which goes to this server alone.
const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; manifest-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action ";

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

// The paired device the request comes from, if any.
std::optional<std::string> Device(Server& server, const Request& request) {
    return server.Pairs().Paired().Check(Cookie(server, request, "quendrix"));
}

// The device's cookie, kept by the browser as long as the pairing lasts unused.
std::string DeviceCookie(const Server& server, const std::string& credential) {
    return SetCookie(CookieName("quendrix", server.Port(), server.Tls()), credential,
                     server.Tls()) +
           "; Max-Age=" + std::to_string(Devices::kLifetime.count());
}

Answer PairingAnswer(Server& server, const Request& request, http::status status,
                     PairingState state) {
    if (state != PairingState::CodesOff && !server.Pairs().OfferCode())
        state = PairingState::CodesOff;
    if (state == PairingState::New && !Cookie(server, request, "quendrix").empty())
        state = PairingState::Ended;
    Answer answer;
    answer.status = status;
    answer.type = "text/html; charset=utf-8";
    answer.body = PairingPage(state);
    answer.form = true;
    return answer;
}

// The device is paired: its cookie, and on to the sheet without the secret in the address.
Answer Paired(Server& server, const Request& request) {
    const std::optional<std::string> credential =
        server.Pairs().Pair(std::string(request[http::field::user_agent]));
    if (!credential)
        return Html(http::status::internal_server_error, "Quendrix could not pair this device",
                    "The server could not store the pairing; its diagnostics log says why.");
    Answer answer = Text(http::status::see_other, "");
    answer.cookies.push_back(DeviceCookie(server, *credential));
    answer.location = "/";
    return answer;
}

// A form's field as typed: '+' for a space, %XX for any other byte.
std::string FormDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                       text.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Answer Code(Server& server, const Request& request) {
    const std::string typed = FormDecoded(QueryValue(std::string(request.target()), "code"));
    switch (server.Pairs().TryCode(typed)) {
        case PairingCodes::Result::Accepted:
            return Paired(server, request);
        case PairingCodes::Result::Wrong:
            server.Refusals().Count("a wrong pairing code was refused");
            return PairingAnswer(server, request, http::status::forbidden, PairingState::Wrong);
        case PairingCodes::Result::Off:
            break;
    }
    server.Refusals().Count("a pairing code was refused: codes are off");
    return PairingAnswer(server, request, http::status::forbidden, PairingState::CodesOff);
}

Answer Socket(Server& server, const Request& request) {
    const std::optional<std::string> device = Device(server, request);
    if (!device) {
        server.Refusals().Count("a socket from an unpaired device was refused");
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
    server.Pairs().Bind(answer.session, *device);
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
        // The token leaves the address bar; the device's own credential stays instead. A
        // device paired already (its QR code scanned again) stays the one device.
        if (Device(server, request)) {
            Answer answer = Text(http::status::see_other, "");
            answer.location = "/";
            return answer;
        }
        return Paired(server, request);
    }
    const std::optional<std::string> device = Device(server, request);
    if (!device) {
        server.Refusals().Count("a page request from an unpaired device was refused");
        return PairingAnswer(server, request, http::status::forbidden, PairingState::New);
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
    // Each use renews the cookie's lifetime, as it renews the pairing's.
    answer.cookies.push_back(DeviceCookie(server, Cookie(server, request, "quendrix")));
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
    if (path == "/pair")
        return Code(server, request);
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
    response->set("Content-Security-Policy",
                  std::string(kPolicy) + (answer.form ? "'self'" : "'none'"));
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
