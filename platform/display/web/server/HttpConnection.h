#pragma once
// One HTTP connection: requests until it upgrades to a WebSocket or closes. Included only
// by the files that build it for one kind of stream.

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

    void Start() {
        m_ticket.OnDrop([this] { boost::beast::get_lowest_layer(m_stream).close(); });
        boost::beast::get_lowest_layer(m_stream).expires_after(kRequestTime);
        if constexpr (kTls) {
            m_stream.async_handshake(
                boost::asio::ssl::stream_base::server, m_buffer.data(),
                [self = this->shared_from_this()](boost::system::error_code ec, std::size_t used) {
                    self->m_buffer.consume(used);
                    if (ec) {
                        self->m_server.Refusals().Count("a TLS handshake failed");
                        return;
                    }
                    self->Read();
                });
        } else {
            Read();
        }
    }

  private:
    static constexpr auto kRequestTime = std::chrono::seconds(15);
    static constexpr std::size_t kHeaderLimit = std::size_t{8} * 1024;

    void Read() {
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(0);
        boost::beast::get_lowest_layer(m_stream).expires_after(kRequestTime);
        boost::beast::http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                if (!ec && !self->m_server.Stopping())
                    self->OnRequest();
            });
    }

    void OnRequest() {
        m_ticket.Touch();
        Request request = m_parser->release();
        Answer answer = Route(m_server, request, !kTls && m_server.Tls());
        if (answer.session) {
            // From here the connection is a page's socket, no stranger's.
            m_ticket.Release();
            boost::beast::get_lowest_layer(m_stream).expires_never();
            StartPageSocket(m_server, std::move(m_stream), std::move(request),
                            std::move(answer.session), answer.fresh);
            return;
        }
        auto response = MakeResponse(m_server, request, std::move(answer));
        boost::beast::http::async_write(
            m_stream, *response,
            [self = this->shared_from_this(), response](boost::system::error_code ec, std::size_t) {
                if (!ec && response->keep_alive())
                    self->Read();
            });
    }

    Server& m_server;
    Stream m_stream;
    boost::beast::flat_buffer m_buffer;
    Admission::Ticket m_ticket;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> m_parser;
};

}  // namespace web
