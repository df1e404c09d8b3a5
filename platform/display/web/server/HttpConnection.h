#pragma once
// One HTTP connection: requests until it upgrades to a WebSocket or closes. Its members are
// defined in HttpConnectionRead.h and HttpConnectionAnswer.h, each built for each kind of
// stream in a file of its own, as PageSocket is.

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/display/web/server/Admission.h"
#include "platform/display/web/server/Routes.h"
#include "platform/display/web/server/Server.h"
#include "platform/display/web/server/Streams.h"

namespace web {

template <typename Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
  public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    HttpConnection(Server& server, Stream&& stream, boost::beast::flat_buffer&& buffer,
                   Admission::Ticket&& ticket)
        : m_server(server),
          m_stream(std::move(stream)),
          m_buffer(std::move(buffer)),
          m_ticket(std::move(ticket)) {}

    void Start();

  private:
    static constexpr auto kRequestTime = std::chrono::seconds(15);
    static constexpr std::size_t kHeaderLimit = std::size_t{8} * 1024;

    void Read();

    void OnRequest();

    Server& m_server;
    Stream m_stream;
    boost::beast::flat_buffer m_buffer;
    Admission::Ticket m_ticket;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> m_parser;
};

}  // namespace web
