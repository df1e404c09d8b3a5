#pragma once
// What the server answers to each HTTP request, whatever stream it came over: the page
// and its files to whoever shows the token, a socket to the server's own page, and a
// plain refusal to everyone else.

#include <boost/asio/ip/address.hpp>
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
    std::string sessionCookie;  // set when the socket opens
};

struct Arrival {
    bool plainOnTls = false;  // in clear to a server that speaks TLS
    boost::asio::ip::address peer;
};

Answer Route(Server& server, const Request& request, const Arrival& arrival);
std::shared_ptr<Response> MakeResponse(const Server& server, const Request& request, Answer answer);

}  // namespace web
