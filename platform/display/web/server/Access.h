#pragma once
// Who may use the server: whoever shows the token made at its start, in the address
// (once) or in the cookie the server then sets; and, for the socket, only the server's
// own page (its Origin).

#include <string>
#include <string_view>

namespace web {

// 128 random bits from the system, as 32 hexadecimal digits.
std::string MakeToken();
// Hexadecimal of `bytes` random bytes (session ids).
std::string RandomHex(std::size_t bytes);
// Compares in time independent of where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);
// The value of `name` in a query string ("a=1&t=..."), or empty.
std::string QueryValue(std::string_view target, std::string_view name);
// The path of a request target, without its query.
std::string_view TargetPath(std::string_view target);
// The value of cookie `name` in a Cookie header, or empty.
std::string CookieValue(std::string_view header, std::string_view name);
// The name of one of the server's cookies: with the port, as browsers send a host's cookies
// to all its ports, and under TLS with the prefix that keeps them to this host and HTTPS.
std::string CookieName(std::string_view what, unsigned short port, bool tls);
// `path`: where the page is served; a secure cookie, named with the __Host- prefix, is
// for the whole host, as the prefix demands.
std::string SetCookie(std::string_view name, std::string_view value, bool secure,
                      std::string_view path);
// Whether the Origin header names the server the request came to (its Host, or the
// proxy's).
bool SameOrigin(std::string_view origin, std::string_view host, bool tls);

}  // namespace web
