// The web server's process: started by `quendrix --web` in place of the program, so
// that nothing of the program (its store, its connection) is ever built here.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/display/web/server/Access.h"
#include "platform/display/web/server/DeviceCommands.h"
#include "platform/display/web/server/Options.h"
#include "platform/display/web/server/QrCode.h"
#include "platform/display/web/server/Server.h"
#include "platform/entry/HelpText.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const web::ParsedOptions parsed = web::ParseOptions(args);
    if (!parsed.options) {
        std::cerr << "quendrix: " << parsed.error << "\n";
        return 2;
    }
    const web::Options& options = *parsed.options;
    if (options.help) {
        std::cout << entry::HelpText();
        return 0;
    }
    if (options.version) {
        std::cout << entry::VersionText();
        return 0;
    }
    if (options.listDevices)
        return web::ListDevices(std::cout, std::cerr);
    if (!options.revoke.empty())
        return web::RevokeDevice(options.revoke, std::cout, std::cerr);
    if (options.program.empty()) {
        std::cerr << "quendrix: start the web server as 'quendrix --web'\n";
        return 2;
    }
    // A page gone in the middle of a write must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    std::string token;
    try {
        token = web::MakeToken();
    } catch (const std::exception& e) {
        std::cerr << "quendrix: " << e.what() << "\n";
        return 1;
    }
    return web::RunServer(options, token, [&](const std::string& url) {
        std::cout << "Quendrix is served at\n\n  " << url << "\n\n";
        if (options.behindProxy) {
            // The proxy's own address is what a phone can reach; this one is not.
            std::cout << "Behind the proxy, open " << options.basePath
                      << " with the same ?t= on the proxy's https:// address.\n";
        } else if (::isatty(STDOUT_FILENO)) {
            std::cout << "Open it on a phone on the same network, or point its camera here:\n\n"
                      << web::QrCodeText(url) << "\n";
        }
        std::cout << "Anyone with this address, or the pairing code below, can pair a browser "
                     "and use the catalogue. Ctrl+C stops the server and every session.\n"
                  << std::flush;
    });
}
