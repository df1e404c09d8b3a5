#pragma once
// The two streams a page comes over, and where a connection on each starts: each kind
// is built in a file of its own, as the TLS one alone takes long to compile.

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <memory>

#include "platform/display/web/server/Admission.h"
#include "platform/display/web/server/Routes.h"

namespace web {

class Server;
class Session;

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// HTTP on a new connection; `buffer` holds what was read of it before it was known
// to be TLS or not.
void StartPlainConnection(Server& server, PlainStream stream, boost::beast::flat_buffer buffer,
                          Admission::Ticket ticket);
void StartTlsConnection(Server& server, PlainStream stream, boost::beast::flat_buffer buffer,
                        Admission::Ticket ticket);

// The WebSocket of a page, after the request that asks for it was let through; its answer
// sets `cookie`, which names the session.
void StartPageSocket(Server& server, PlainStream stream, Request request,
                     std::shared_ptr<Session> session, bool fresh, std::string cookie);
void StartPageSocket(Server& server, TlsStream stream, Request request,
                     std::shared_ptr<Session> session, bool fresh, std::string cookie);

}  // namespace web
