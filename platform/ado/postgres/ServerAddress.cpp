/*
 * Splits a server setting into a host and an optional port, working on views of the caller's text
 * and converting to UTF-8 at the end. A scheme prefix is dropped first and text with an @ is
 * refused. The rest is then read as a bracketed address, a bare address with two or more colons,
 * or a host with at most one colon. The result is emptied at the start and filled after the
 * checks, so a failed parse leaves both host and port empty.
 */
#include "platform/ado/postgres/ServerAddress.h"

#include <algorithm>

#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"

namespace ado::postgres {
namespace {
// Host names, IPv4 and (inside brackets) IPv6 addresses with an optional zone.
bool IsHostCharacter(wchar_t c) {
    // Anything beyond ASCII passes, so an international name goes on as UTF-8. A slash, question
    // mark or space does not, which is how a path or options after the host are refused.
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'-' || c == L'.' || c == L'_' || c > 0x7F;
}

// The zone after % may be an interface name, as in fe80::1%eth0, so host characters are let in
// too. Only the characters are tested, not the form of the address.
bool IsAddress6Character(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') ||
           c == L':' || c == L'.' || c == L'%' || IsHostCharacter(c);
}

bool ParsePort(std::wstring_view text, std::string& port, std::string& error) {
    // Five digits at most keep the value under 100000, so the sum below cannot overflow a long.
    const bool digits =
        !text.empty() && text.size() <= 5 &&
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    long value = 0;
    for (wchar_t c : digits ? text : std::wstring_view())
        value = value * 10 + (c - L'0');
    if (!digits || value < 1 || value > 65535) {
        error = "the port \"" + text::ToPrintable(text::ToUtf8(text)) +
                "\" is not a number from 1 to 65535";
        return false;
    }
    // Written back from the number, so leading zeros go: "05432" becomes "5432".
    port = std::to_string(value);
    return true;
}
}  // namespace

bool ParseServerAddress(std::wstring_view server, ServerAddress& address, std::string& error) {
    address = {};
    std::wstring_view rest = server;
    for (std::wstring_view scheme : {L"postgresql://", L"postgres://"}) {
        if (text::StartsWithNoCase(rest, scheme)) {
            rest.remove_prefix(scheme.size());
            break;
        }
    }
    // User information may hold a password: it is refused without being quoted.
    if (rest.find(L'@') != std::wstring_view::npos) {
        error =
            "the server names a user (user@host); the user and the password have settings "
            "of their own";
        return false;
    }
    // Built only after the @ test, so a password in user information cannot reach an error text.
    const std::string shown = text::ToPrintable(text::ToUtf8(server));
    if (rest.empty()) {
        error = "the server \"" + shown + "\" names no host";
        return false;
    }
    std::wstring_view host;
    std::wstring_view port;
    bool hasPort = false;
    if (rest.front() == L'[') {
        const std::size_t close = rest.find(L']');
        if (close == std::wstring_view::npos) {
            error = "the server \"" + shown + "\" has an unclosed [";
            return false;
        }
        // For "[::1]:5433" the bracket closes at index 4: the host is "::1" and what follows is
        // ":5433".
        host = rest.substr(1, close - 1);
        const std::wstring_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != L':') {
                error = "the server \"" + shown + "\" has something besides a port after ]";
                return false;
            }
            port = after.substr(1);
            hasPort = true;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsAddress6Character)) {
            error = "the server \"" + shown + "\" has no valid address inside [ ]";
            return false;
        }
    } else {
        // One colon separates a port, as in "db:5432"; a second one makes the whole text an
        // address, so "::1:5432" is all host.
        const std::size_t first = rest.find(L':');
        const bool bareAddress6 = first != std::wstring_view::npos &&
                                  rest.find(L':', first + 1) != std::wstring_view::npos;
        if (bareAddress6) {
            host = rest;
            if (!std::all_of(host.begin(), host.end(), IsAddress6Character)) {
                error = "the server \"" + shown + "\" is not a host with an optional port";
                return false;
            }
        } else {
            host = rest.substr(0, first);
            if (first != std::wstring_view::npos) {
                port = rest.substr(first + 1);
                // Kept apart from the port's text: "db:" has an empty port, which ParsePort must
                // refuse rather than take as no port given.
                hasPort = true;
            }
            if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
                error = "the server \"" + shown + "\" is not a host with an optional port";
                return false;
            }
        }
    }
    if (hasPort && !ParsePort(port, address.port, error))
        return false;
    address.host = text::ToUtf8(host);
    return true;
}

}  // namespace ado::postgres
