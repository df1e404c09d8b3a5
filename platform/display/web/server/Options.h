#pragma once
// The web server's command line: quendrix --web[=ADDR:PORT] [--tls-cert=FILE
// --tls-key=FILE] [--behind-proxy [--base-path=PATH]] [--max-sessions=N]
// [--reattach-time=SECONDS] [--idle-time=SECONDS], passed on by the program with its own path; or
// quendrix --web-devices, quendrix
// --web-revoke=ID for the paired devices.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace web {

struct SessionLimits {
    std::chrono::seconds reattach{60};   // how long a session waits for its page
    std::chrono::seconds idle{30 * 60};  // without input from the page
    std::chrono::seconds stop{10};       // for the program to end once asked
};

struct Options {
    std::string program;  // the quendrix binary each session runs
    std::string address = "127.0.0.1";
    unsigned short port = 8080;
    std::string tlsCert;
    std::string tlsKey;
    // Behind a reverse proxy on this machine: served under `basePath` ("/quendrix/"), the
    // scheme and host the browser sees taken from the proxy's forwarded headers.
    bool behindProxy = false;
    std::string basePath = "/";
    int maxSessions = 16;
    SessionLimits limits;
    bool listDevices = false;
    std::string revoke;  // the id of a device to revoke
    bool help = false;
    bool version = false;
    bool Tls() const { return !tlsCert.empty(); }
};

// The options, or the message that says what is wrong with them.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
};
ParsedOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace web
