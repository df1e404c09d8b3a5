/*
 * Turns one HTTP request into an Answer, and that into a Beast response. Route filters by stream,
 * method, forwarded headers and base path, then bundles server, request and front in a Call for
 * the handler of the page, the socket or the pairing code. The handlers read a device cookie and a
 * session cookie, and work through the Server to pair devices, start sessions and count refusals.
 * A browser first earns a device credential by token or code, then loads the page, then opens the
 * socket. MakeResponse adds the headers that every answer shares.
 */
#include "platform/display/web/server/Routes.h"

#include <boost/beast/websocket/rfc6455.hpp>
#include <charconv>

#include "platform/display/web/server/Access.h"
#include "platform/display/web/server/Assets.h"
#include "platform/display/web/server/Front.h"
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

// Neither argument is escaped, so callers pass fixed text and numbers, nothing taken from a
// request.
std::string Page(std::string_view title, std::string_view text) {
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
           "name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           std::string(title) +
           "</title><link rel=\"stylesheet\" href=\"app.css\"></head><body class=\"notice\"><h1>" +
           std::string(title) + "</h1><p>" + std::string(text) + "</p></body></html>";
}

// The type stays the default text/plain, so a body such as a session's error text is shown as it
// stands.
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

// One request and the way the browser reached the server.
struct Call {
    // The first two are references, so a Call must not outlive the Route call that made it.
    Server& server;
    const Request& request;
    Front front;
};

// The name is made from what, the port and whether the front is secure. MakeCookie passes the same
// three; if the two differed, a cookie once set would not be found again.
std::string Cookie(const Call& call, std::string_view what) {
    return CookieValue(std::string(call.request[http::field::cookie]),
                       CookieName(what, call.server.Port(), call.front.secure));
}

std::string MakeCookie(const Call& call, std::string_view what, std::string_view value) {
    return SetCookie(CookieName(what, call.server.Port(), call.front.secure), value,
                     call.front.secure, call.server.Settings().basePath);
}

// The paired device the request comes from, if any.
std::optional<std::string> Device(const Call& call) {
    return call.server.Pairs().Paired().Check(Cookie(call, "quendrix"));
}

// The device's cookie, kept by the browser as long as the pairing lasts unused.
std::string DeviceCookie(const Call& call, const std::string& credential) {
    // Browsers read Max-Age in seconds, so this relies on kLifetime being counted in seconds.
    return MakeCookie(call, "quendrix", credential) +
           "; Max-Age=" + std::to_string(Devices::kLifetime.count());
}

Answer SeeOther(std::string location) {
    Answer answer = Text(http::status::see_other, "");
    answer.location = std::move(location);
    return answer;
}

Answer PairingAnswer(const Call& call, http::status status, PairingState state) {
    Server& server = call.server;
    // A page with a code field needs a code on offer. If none can be offered, the page loses the
    // field, whatever the state was.
    if (state != PairingState::CodesOff && !server.Pairs().OfferCode())
        state = PairingState::CodesOff;
    // A credential that came along but did not pass means an earlier pairing. This relies on the
    // caller having checked the device before it asks for New.
    if (state == PairingState::New && !Cookie(call, "quendrix").empty())
        state = PairingState::Ended;
    Answer answer;
    answer.status = status;
    answer.type = "text/html; charset=utf-8";
    answer.body = PairingPage(state);
    answer.form = true;
    return answer;
}

// The device is paired: its cookie, and on to the sheet without the secret in the address.
Answer Paired(const Call& call) {
    const std::optional<std::string> credential =
        call.server.Pairs().Pair(std::string(call.request[http::field::user_agent]));
    if (!credential)
        return Html(http::status::internal_server_error, "Quendrix could not pair this device",
                    "The server could not store the pairing; its diagnostics log says why.");
    Answer answer = SeeOther(call.server.Settings().basePath);
    answer.cookies.push_back(DeviceCookie(call, *credential));
    return answer;
}

// A form's field as typed: '+' for a space, %XX for any other byte.
std::string FormDecoded(std::string_view text) {
    // "12+34%205" becomes "12 34 5". An escape cut short or with a bad digit, such as "%4" or
    // "%4G", is kept as typed. Text is decoded once only: "%2541" gives "%41".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                       text.data() + i + 3) {
            out.push_back(static_cast<char>(value));
            // Together with the loop's own step this passes the '%' and both digits.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Answer Code(const Call& call) {
    Server& server = call.server;
    // The form is sent with GET, so the code is in the query and still encoded as the browser sent
    // it.
    const std::string typed = FormDecoded(QueryValue(std::string(call.request.target()), "code"));
    switch (server.Pairs().TryCode(typed)) {
        case PairingCodes::Result::Accepted:
            return Paired(call);
        case PairingCodes::Result::Wrong:
            server.Refusals().Count("a wrong pairing code was refused");
            return PairingAnswer(call, http::status::forbidden, PairingState::Wrong);
        // Answered below the switch, so a result outside the three would be refused in the same
        // way.
        case PairingCodes::Result::Off:
            break;
    }
    server.Refusals().Count("a pairing code was refused: codes are off");
    return PairingAnswer(call, http::status::forbidden, PairingState::CodesOff);
}

// Checks the device's pairing first, then the page's origin, then finds or makes the session. An
// Answer with a session lets the socket go ahead; one without is a plain HTTP refusal.
Answer Socket(const Call& call) {
    Server& server = call.server;
    const Request& request = call.request;
    const std::optional<std::string> device = Device(call);
    if (!device) {
        server.Refusals().Count("a socket from an unpaired device was refused");
        return Text(http::status::forbidden, "Forbidden.\n");
    }
    // A browser may send this server's cookies with a socket that a foreign page opens, so a valid
    // device cookie alone does not show that the server's own page is asking.
    const std::string origin(request[http::field::origin]);
    if (!SameOrigin(origin, call.front.host, call.front.secure)) {
        server.Refusals().Count("a socket from a foreign origin was refused");
        return Text(http::status::forbidden, "Forbidden.\n");
    }
    Answer answer;
    // A running session is joined before the checks for stopping and full, so a page can come back
    // to it even when every place is taken. An empty or unknown id goes on to a new session.
    answer.session = server.Find(QueryValue(std::string(request.target()), "s"));
    if (answer.session) {
        answer.sessionCookie = MakeCookie(call, "quendrix-session", answer.session->Id());
        return answer;
    }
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
    answer.sessionCookie = MakeCookie(call, "quendrix-session", answer.session->Id());
    // Only a session made here is bound to the device; the path that rejoins one returns earlier.
    server.Pairs().Bind(answer.session, *device);
    return answer;
}

// A token in the address is judged first and by itself: a wrong one is refused even to a paired
// device. Without a token the device's cookie decides.
Answer Start(const Call& call) {
    Server& server = call.server;
    const std::string target(call.request.target());
    if (const std::string token = QueryValue(target, "t"); !token.empty()) {
        if (!SameSecret(token, server.Token())) {
            server.Refusals().Count("a page request with a wrong access token was refused");
            return Html(http::status::forbidden, "Quendrix: wrong access token",
                        "This address does not hold the access token of the running "
                        "server. Open the address it printed when it started.");
        }
        // The token leaves the address bar; the device's own credential stays instead. A
        // device paired already (its QR code scanned again) stays the one device.
        if (Device(call))
            return SeeOther(server.Settings().basePath);
        return Paired(call);
    }
    const std::optional<std::string> device = Device(call);
    if (!device) {
        server.Refusals().Count("a page request from an unpaired device was refused");
        return PairingAnswer(call, http::status::forbidden, PairingState::New);
    }
    // A reload of a page whose session waits for it is served whatever the count.
    if (server.Full() && !server.Find(Cookie(call, "quendrix-session"))) {
        // Tells the browser before it loads a page that could get no session. Places can still
        // fill up before the socket opens, so Socket checks again.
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
    answer.cookies.push_back(DeviceCookie(call, Cookie(call, "quendrix")));
    return answer;
}

}  // namespace

Answer Route(Server& server, const Request& request, const Arrival& arrival) {
    // Comes before the other checks, so nothing in a request sent in clear, such as a token or
    // cookie, is acted on.
    if (arrival.plainOnTls) {
        // Said so in plain text, then the connection closes.
        server.Refusals().Count("a plain HTTP request on the TLS port was refused");
        Answer answer = Text(http::status::bad_request,
                             "This server speaks HTTPS only: open the https:// address it "
                             "printed.\n");
        answer.close = true;
        return answer;
    }
    // The handlers read only the target and the headers, so methods with a body have no use here.
    // HEAD is refused as well.
    if (request.method() != http::verb::get)
        return Text(http::status::method_not_allowed, "Only GET is served here.\n");
    const Options& options = server.Settings();
    FoundFront found = FindFront(request, server.Tls(), options.behindProxy, arrival.peer);
    if (!found.front) {
        // The log gets the reason; the client gets only a status and a short line.
        server.Refusals().Count(found.refusal);
        return Text(found.untrusted ? http::status::forbidden : http::status::bad_request,
                    found.untrusted ? "Forbidden.\n" : "Bad forwarded headers.\n");
    }
    const Call call{server, request, std::move(*found.front)};
    // A named string, because path is a view into it and is used further down.
    const std::string target(request.target());
    std::string_view path = TargetPath(target);
    // Everything lives under the base path ("/" but behind a proxy).
    const std::string_view base = options.basePath;
    // With the base "/quendrix/", a request for "/quendrix?t=abc" is sent on to
    // "/quendrix/?t=abc": the query is kept, and the page's relative links resolve under the base.
    // The length test leaves out a base of "/" alone.
    if (base.size() > 1 && path == base.substr(0, base.size() - 1))
        return SeeOther(options.basePath + target.substr(path.size()));
    if (!path.starts_with(base))
        return Text(http::status::not_found, "Not found.\n");
    // Paths are matched without the base: "/quendrix/ws" becomes "/ws", and the base itself "/".
    // From here on path views this string, which must stay in scope.
    const std::string local = "/" + std::string(path.substr(base.size()));
    path = local;
    // A request for /ws that is no upgrade goes on to the asset lookup.
    if (path == "/ws" && boost::beast::websocket::is_upgrade(request))
        return Socket(call);
    if (path == "/")
        return Start(call);
    if (path == "/pair")
        return Code(call);
    // Assets need no pairing, as the pairing page itself loads its style sheets from here. The
    // index is left out, since it would skip the pairing and session checks in Start.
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
    // Only an answer marked as having a form may submit one, and only to this server.
    response->set("Content-Security-Policy",
                  std::string(kPolicy) + (answer.form ? "'self'" : "'none'"));
    response->set("X-Content-Type-Options", "nosniff");
    // An address may still hold the access token; without this header the browser could pass it on
    // as the referrer.
    response->set("Referrer-Policy", "no-referrer");
    response->set(http::field::cache_control, "no-store");
    if (server.Tls())
        response->set(http::field::strict_transport_security, "max-age=31536000");
    // insert adds a header line for each cookie, where set would keep only the last.
    for (const std::string& cookie : answer.cookies)
        response->insert(http::field::set_cookie, cookie);
    if (!answer.location.empty())
        response->set(http::field::location, answer.location);
    response->body() = std::move(answer.body);
    response->keep_alive(request.keep_alive() && !answer.close);
    // Has to follow the body, as it works out Content-Length from it.
    response->prepare_payload();
    return response;
}

}  // namespace web
