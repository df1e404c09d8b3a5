#include "platform/ado/postgres/Connect.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/kit/Cancel.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/CapturedStderr.h"
#include "platform/ado/postgres/Errors.h"
#include "platform/ado/postgres/HostAddresses.h"
#include "platform/ado/postgres/TlsChoice.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"

namespace ado::postgres {
namespace {
using Clock = std::chrono::steady_clock;

// Keepalives after 20 s of silence, three unanswered 10 s apart; 50 s for data the peer
// never acknowledges.
constexpr std::pair<const char*, const char*> kLinkChecks[] = {
    {"keepalives", "1"},       {"keepalives_idle", "20"},     {"keepalives_interval", "10"},
    {"keepalives_count", "3"}, {"tcp_user_timeout", "50000"},
};

// libpq's own reading of connect_timeout: none when zero or less, at least two seconds.
int TimeoutSeconds(PGconn* conn) {
    int seconds = 0;
    // Asks the connection, not the caller's settings, because the value may have come from the
    // environment. The list is allocated by libpq and has to be freed.
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (std::string_view(option->keyword) == "connect_timeout" && option->val != nullptr) {
            seconds = std::atoi(option->val);
        }
    }
    PQconninfoFree(options);
    if (seconds <= 0)
        return 0;
    return seconds < 2 ? 2 : seconds;
}

// The host being tried now, of the many a setting may name.
std::string Where(PGconn* conn) {
    const char* host = PQhost(conn);
    const char* port = PQport(conn);
    return "server " + std::string(host != nullptr ? host : "") +
           (port != nullptr && port[0] != '\0' ? " port " + std::string(port) : "");
}

HRESULT Refused(PGconn* conn) {
    const std::string message = PQerrorMessage(conn);
    return Record(CodeForConnectFailure(conn, message), OneLine(message));
}

// Drives the connection attempt, so that the verbose error form (with the SQLSTATE, which
// tells a refused login apart) is in force from the first message on.
HRESULT Complete(PGconn* conn) {
    const int timeout = TimeoutSeconds(conn);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    int socket = -1;
    Clock::time_point deadline;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED)
            return Refused(conn);
        const int current = PQsocket(conn);
        if (current < 0)
            return Refused(conn);
        if (current != socket) {
            // libpq opens a new socket for each address it tries; each gets the full time.
            socket = current;
            deadline = Clock::now() + std::chrono::seconds(timeout);
        }
        int wait = -1;
        if (timeout > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const auto events = static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT);
        const WaitEnd end = WaitForServer(socket, events, std::chrono::milliseconds{wait});
        if (end == WaitEnd::Stop)
            return Record(ADO_E_OPERATIONCANCELLED,
                          "connecting to " + Where(conn) + " was cancelled");
        if (end == WaitEnd::TimedOut) {
            return Record(DB_E_CANNOTCONNECT, "connection to " + Where(conn) + " timed out after " +
                                                  std::to_string(timeout) + " s");
        }
        status = PQconnectPoll(conn);
    }
    return S_OK;
}

// A refused connection says what TLS it asked for on the user's behalf.
HRESULT Explained(HRESULT hr, const TlsChoice& tls) {
    if (!tls.why.empty())
        com::SetErrorInfo(hr, com::LastErrorText() + " (" + tls.why + ")");
    return hr;
}

bool HasNul(const std::wstring& text) {
    return text.find(L'\0') != std::wstring::npos;
}
}  // namespace

HRESULT Connect(const ServerAddress& address, const ConnectionInfo& info, Connection& conn) {
    conn.reset();
    if (info.catalog.empty())
        return Record(DB_E_BADINITSTRING, "no database named (Initial Catalog is empty)");
    if (HasNul(info.catalog) || HasNul(info.userId) || HasNul(info.password)) {
        return Record(DB_E_BADINITSTRING, "a connection setting contains a NUL character");
    }
    const std::string database =
        address.database.empty() ? text::ToUtf8(info.catalog) : address.database;
    const std::string user = text::ToUtf8(info.userId);
    const std::string password = text::ToUtf8(info.password);
    const std::string timeout = std::to_string(kDefaultConnectTimeoutSeconds);

    const ResolvedHosts resolved = ResolveHosts(address);
    if (!resolved.error.empty())
        return Record(DB_E_BADINITSTRING, resolved.error);
    for (const std::string& host : resolved.unresolved)
        diag::Write("ado.postgres", "no address found for the host " + text::ToPrintable(host));
    if (resolved.entries.empty()) {
        return Record(DB_E_CANNOTCONNECT,
                      "no address found for the server (" + DescribeHosts(address) + ")");
    }
    // One entry per address, so that libpq goes to exactly the addresses decided on here.
    std::string hosts;
    std::string hostaddrs;
    std::string ports;
    bool anyPort = false;
    for (std::size_t i = 0; i < resolved.entries.size(); ++i) {
        const std::string comma = i == 0 ? "" : ",";
        hosts += comma + resolved.entries[i].host;
        hostaddrs += comma + resolved.entries[i].address;
        ports += comma + resolved.entries[i].port;
        anyPort = anyPort || !resolved.entries[i].port.empty();
    }

    std::vector<const char*> keys;
    std::vector<const char*> values;
    const auto add = [&](const char* key, const std::string& value) {
        keys.push_back(key);
        values.push_back(value.c_str());
    };
    add("host", hosts);
    add("hostaddr", hostaddrs);
    // No port at all leaves PGPORT in force.
    if (anyPort)
        add("port", ports);
    add("dbname", database);
    // Empty settings are left to libpq: PGUSER or the login name, PGPASSWORD or ~/.pgpass.
    if (!user.empty())
        add("user", user);
    if (!password.empty())
        add("password", password);
    // The statements and the values read back are UTF-8 whatever the environment says.
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back("fallback_application_name");
    values.push_back("quendrix");
    if (!address.connectTimeout.empty())
        add("connect_timeout", address.connectTimeout);
    else if (std::getenv("PGCONNECT_TIMEOUT") == nullptr)
        add("connect_timeout", timeout);
    // A link that died quietly (a dropped route, a peer gone without a word) is noticed
    // within a minute, idle or with data unacknowledged.
    for (const auto& [key, value] : kLinkChecks) {
        keys.push_back(key);
        values.push_back(value);
    }
    // Many hosts are there so that writes go on elsewhere: a standby that cannot take them
    // is passed over unless the user chose otherwise.
    static const std::string kReadWrite = "read-write";
    if (!address.targetSessionAttrs.empty())
        add("target_session_attrs", address.targetSessionAttrs);
    else if (address.hosts.size() > 1 && std::getenv("PGTARGETSESSIONATTRS") == nullptr)
        add("target_session_attrs", kReadWrite);
    const TlsChoice tls =
        address.sslmode.empty() ? ChooseTls(AllLoopback(resolved.entries)) : TlsChoice{};
    if (!address.sslmode.empty())
        add("sslmode", address.sslmode);
    if (!tls.sslmode.empty())
        add("sslmode", tls.sslmode);
    if (!tls.channelBinding.empty())
        add("channel_binding", tls.channelBinding);
    keys.push_back(nullptr);
    values.push_back(nullptr);

    const CapturedStderr libpqWarnings;
    conn.reset(PQconnectStartParams(keys.data(), values.data(), 0));
    if (!conn)
        return Record(E_OUTOFMEMORY, "no memory for a connection");
    if (PQstatus(conn.get()) == CONNECTION_BAD) {
        const HRESULT hr = Refused(conn.get());
        conn.reset();
        return Explained(hr, tls);
    }
    PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
    if (const HRESULT hr = Complete(conn.get()); FAILED(hr)) {
        conn.reset();
        return Explained(hr, tls);
    }
    PQsetErrorVerbosity(conn.get(), PQERRORS_DEFAULT);
    return S_OK;
}

}  // namespace ado::postgres
