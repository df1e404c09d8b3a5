#pragma once
// What the server answers to each HTTP request, whatever stream it came over: the page
// and its files to whoever shows the token, a socket to the server's own page, and a
// plain refusal to everyone else.

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <string>
#include <vector>

namespace web {

class Server;
class Session;

using Request = boost::beast::http::request<boost::beast::http::empty_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

struct Answer {
    boost::beast::http::status status = boost::beast::http::status::ok;
    std::string type = "text/plain";
    std::string body;
    std::vector<std::string> cookies;
    std::string location;
    bool close = false;
    bool form = false;  // a page with a form, sent to this server
    // For a socket: the session it goes to, and whether it was made for it.
    std::shared_ptr<Session> session;
    bool fresh = false;
};

// `plainOnTls`: the request came in clear to a server that speaks TLS.
Answer Route(Server& server, const Request& request, bool plainOnTls);
std::shared_ptr<Response> MakeResponse(const Server& server, const Request& request, Answer answer);
// The cookie that names the session of a page, set when its socket opens.
std::string SessionCookie(const Server& server, const std::string& id);

}  // namespace web
