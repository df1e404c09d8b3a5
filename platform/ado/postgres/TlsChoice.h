#pragma once
// What the connection asks of TLS when the user has said nothing. For a server that is not
// on this machine the password must not cross the network in the clear, nor go to a man
// in the middle: verify-full when a root certificate is configured (PGSSLROOTCERT, a
// service entry, or ~/.postgresql/root.crt), else require with channel binding (which
// makes SCRAM authentication prove the server holds the certificate). A server on loopback
// or a Unix socket keeps libpq's defaults, and so does a connection for which the user set
// PGSSLMODE (PGREQUIRESSL), a service entry or the server setting chose an sslmode;
// PGCHANNELBINDING is theirs. With many hosts the rule for one elsewhere holds for all.

#include <string>

namespace ado::postgres {

struct TlsChoice {
    std::string sslmode;         // empty: libpq's own choice
    std::string channelBinding;  // empty: libpq's own choice
    // For the log when the connection fails: why this was asked and how to choose
    // otherwise; empty when nothing was added.
    std::string why;
};

// `loopback`: every address the connection may go to is on this machine (HostAddresses.h).
TlsChoice ChooseTls(bool loopback);

}  // namespace ado::postgres
