#pragma once
// The server's side of pairing: the paired devices, the pairing codes it shows on its
// terminal, and the sessions each device opened, which end as soon as their device is
// revoked (by `quendrix --web-revoke`, from another process) or expires.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/web/server/Devices.h"
#include "platform/display/web/server/PairingCodes.h"

namespace web {

class Session;

class Pairing {
  public:
    Pairing(boost::asio::io_context& io, std::filesystem::path file);

    Devices& Paired() { return m_devices; }
    // Pairs the device that showed the start token or a code: its credential, or nothing
    // (logged) when it could not be stored.
    std::optional<std::string> Pair(std::string_view userAgent);
    // A code typed on a phone.
    PairingCodes::Result TryCode(std::string_view typed);
    // Shows the live code on the server's terminal when one had to be made for a phone
    // that asks; false once codes are off.
    bool OfferCode();
    // The session ends when the device no longer is paired.
    void Bind(const std::shared_ptr<Session>& session, const std::string& device);
    // Starts and stops the periodic look at the bound sessions' devices.
    void Watch();
    void Stop();

  private:
    void Look();

    boost::asio::steady_timer m_timer;
    Devices m_devices;
    PairingCodes m_codes;
    struct Bound {
        std::weak_ptr<Session> session;
        std::string device;
    };
    std::map<std::string, Bound> m_sessions;  // by session id
    bool m_stopped = false;
    bool m_codesOffSaid = false;
};

}  // namespace web
