/*
 * Stateless helpers for deciding who may talk to the server: making and comparing secrets, reading
 * them from a request target or Cookie header, and writing the cookie back. The two lookups return
 * the first match exactly as written, without percent-decoding. A missing value comes back empty,
 * which SameSecret never accepts.
 */
#include "platform/display/web/server/Access.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace web {

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    // Without this check a failed call could leave the zero-filled buffer to become a predictable
    // token.
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
        throw std::runtime_error("no random bytes from the system");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::string MakeToken() {
    return RandomHex(16);
}

bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty())
        return false;
    unsigned char diff = 0;
    // Differences are gathered over the whole length; stopping at the first would reveal its
    // position through timing.
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string_view TargetPath(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::string QueryValue(std::string_view target, std::string_view name) {
    const auto q = target.find('?');
    if (q == std::string_view::npos)
        return {};
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        // For "/x?a=1&t=5" and name "t", the pair "a=1" is dropped first, then "5" is returned.
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

std::string CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto semi = header.find(';');
        std::string_view pair = header.substr(0, semi);
        while (pair.starts_with(' '))
            pair.remove_prefix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
        if (semi == std::string_view::npos)
            break;
        header.remove_prefix(semi + 1);
    }
    return {};
}

std::string CookieName(std::string_view what, unsigned short port, bool tls) {
    return std::string(tls ? "__Host-" : "") + std::string(what) + "-" + std::to_string(port);
}

std::string SetCookie(std::string_view name, std::string_view value, bool secure,
                      std::string_view path) {
    // No Domain is written, as the __Host- prefix forbids one.
    return std::string(name) + "=" + std::string(value) +
           "; Path=" + std::string(secure ? "/" : path) + "; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

bool SameOrigin(std::string_view origin, std::string_view host, bool tls) {
    return !host.empty() && origin == std::string(tls ? "https://" : "http://") + std::string(host);
}

}  // namespace web
