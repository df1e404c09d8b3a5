// The networking library's own compiled parts, built once here rather than inline in every
// file of the server that uses it (the library is set to separate compilation).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
