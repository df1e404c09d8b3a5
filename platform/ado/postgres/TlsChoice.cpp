/*
 * Decides which sslmode and channel binding a connection adds to libpq's settings. ChooseTls
 * returns an empty choice for a loopback server or when the user has chosen a mode; otherwise the
 * presence of a root certificate selects between the two modes. The environment, libpq's defaults
 * and the home folder are read anew on each call that gets that far, and nothing is kept between
 * calls.
 */
#include "platform/ado/postgres/TlsChoice.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/diagnostics/UserFolders.h"

namespace ado::postgres {
namespace {
// A variable set to empty text counts as not set.
bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// libpq's defaults as the environment and the chosen service entry make them.
struct Defaults {
    bool sslmodeChosen = false;
    bool rootCertificate = false;
};

Defaults ReadDefaults() {
    Defaults defaults;
    PQconninfoOption* options = PQconndefaults();
    // PQconndefaults answers null when memory runs out; the loop then does nothing, and
    // PQconninfoFree accepts null.
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        const std::string_view key = option->keyword;
        const char* value = option->val;
        // Only a value other than the compiled default shows that someone chose it. PGSSLMODE set
        // to that same default is not seen here, which is why ChooseTls also tests the variable.
        if (key == "sslmode" && value != nullptr && option->compiled != nullptr &&
            std::strcmp(value, option->compiled) != 0) {
            defaults.sslmodeChosen = true;
        }
        if (key == "sslrootcert" && value != nullptr && value[0] != '\0')
            defaults.rootCertificate = true;
    }
    PQconninfoFree(options);
    return defaults;
}

bool IsLoopbackAddress(const sockaddr* address) {
    // The sockets API: the family says which address the pointer points at.
    if (address->sa_family == AF_INET) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}
}  // namespace

bool IsLoopback(const std::string& host) {
    if (!host.empty() && host.front() == '/')
        return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty host is answered without a lookup. A failed lookup leaves no list to free.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    bool loopback = found != nullptr;
    // One address elsewhere is enough for false, since a connection by this name could go there.
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next)
        loopback = loopback && IsLoopbackAddress(at->ai_addr);
    ::freeaddrinfo(found);
    return loopback;
}

TlsChoice ChooseTls(const std::string& host) {
    TlsChoice choice;
    // libpq connects to PGHOSTADDR, when set, whatever the host name says.
    const char* hostaddr = std::getenv("PGHOSTADDR");
    if (IsLoopback(IsSet("PGHOSTADDR") ? std::string(hostaddr) : host))
        return choice;
    const Defaults defaults = ReadDefaults();
    if (IsSet("PGSSLMODE") || IsSet("PGREQUIRESSL") || defaults.sslmodeChosen)
        return choice;
    const std::filesystem::path home = diag::HomeFolder();
    std::error_code ignored;
    // The error_code form of exists does not throw; a folder that cannot be examined counts as
    // having no certificate.
    const bool root =
        defaults.rootCertificate ||
        (!home.empty() && std::filesystem::exists(home / ".postgresql" / "root.crt", ignored));
    if (root) {
        choice.sslmode = "verify-full";
        choice.why =
            "the server is not on this machine and a root certificate is configured, so the "
            "connection asked for sslmode=verify-full";
    } else {
        choice.sslmode = "require";
        // Left empty when the user set the variable, so libpq applies their value; the text below
        // then leaves out channel binding.
        if (!IsSet("PGCHANNELBINDING"))
            choice.channelBinding = "require";
        choice.why =
            "the server is not on this machine, so the connection asked for sslmode=require" +
            std::string(choice.channelBinding.empty() ? "" : " with channel_binding=require") +
            " (a root certificate in ~/.postgresql/root.crt or PGSSLROOTCERT makes it verify-full)";
    }
    choice.why += "; PGSSLMODE and PGCHANNELBINDING choose otherwise";
    return choice;
}

}  // namespace ado::postgres
