/*
 * Decides which sslmode and channel binding to add to a connection, from the server's location,
 * the environment, libpq's defaults and a root certificate on disk. A loopback server or an
 * sslmode already chosen ends the decision early with an empty choice. Nothing is kept between
 * calls, so each one reads the settings afresh.
 */
#include "platform/ado/postgres/TlsChoice.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/diagnostics/UserFolders.h"

namespace ado::postgres {
namespace {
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
    // Null when libpq runs out of memory: the loop is then skipped, and PQconninfoFree accepts
    // null.
    PQconninfoOption* options = PQconndefaults();
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        const std::string_view key = option->keyword;
        const char* value = option->val;
        // libpq fills in its compiled default when nothing is set, so only a differing value shows
        // a choice; PGSSLMODE naming that same default is caught by IsSet in ChooseTls.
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

}  // namespace

TlsChoice ChooseTls(bool loopback) {
    TlsChoice choice;
    if (loopback)
        return choice;
    const Defaults defaults = ReadDefaults();
    if (IsSet("PGSSLMODE") || IsSet("PGREQUIRESSL") || defaults.sslmodeChosen)
        return choice;
    const std::filesystem::path home = diag::HomeFolder();
    // With an error code exists does not throw: a path that cannot be examined counts as no
    // certificate, which leads to require.
    std::error_code ignored;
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
        // When the variable is set, the field stays empty so that libpq applies the user's value,
        // and the message below leaves channel binding out.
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
