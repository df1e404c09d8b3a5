#pragma once
// The server's TLS: its certificate chain and key, read and checked here so that a
// problem is told with the file it is in, and only suites with forward secrecy and
// authenticated encryption.

#include <boost/asio/ssl/context.hpp>
#include <string>

namespace web {

// Empty when the context is ready; otherwise what is wrong, naming the file.
std::string SetUpTls(boost::asio::ssl::context& context, const std::string& certFile,
                     const std::string& keyFile);

}  // namespace web
