/*
 * Connects the device store, the pairing codes and the sessions that devices opened. Bind records
 * a session with its device; Watch then checks these records at a steady interval through Look,
 * which ends a session whose device is no longer paired. The timer's handler sets the next wait
 * itself, until Stop. Records hold sessions weakly, so a record doesn't keep a finished session
 * alive.
 */
#include "platform/display/web/server/Pairing.h"

#include <iostream>

#include "platform/diagnostics/Log.h"
#include "platform/display/web/server/Session.h"

namespace web {
namespace {

// How soon a revocation made elsewhere ends a session whose page sends nothing; a
// request from a revoked device is refused at once whatever this is.
constexpr std::chrono::seconds kLookEvery{2};

void Log(const std::string& text) {
    diag::Write("web server", text);
}

}  // namespace

Pairing::Pairing(boost::asio::io_context& io, std::filesystem::path file)
    : m_timer(io), m_devices(std::move(file)) {}

std::optional<std::string> Pairing::Pair(std::string_view userAgent) {
    std::string why;
    std::optional<std::string> credential = m_devices.Pair(DeviceName(userAgent), why);
    if (!credential)
        Log("a device could not be paired: " + why);
    return credential;
}

PairingCodes::Result Pairing::TryCode(std::string_view typed) {
    const PairingCodes::Result result = m_codes.Try(typed, PairingCodes::Clock::now());
    // Each try after the limit gives Off again; the flag keeps the notice to one.
    if (result == PairingCodes::Result::Off && !m_codesOffSaid) {
        m_codesOffSaid = true;
        Log("too many wrong pairing codes: pairing by code is off until the server restarts");
        std::cout << "Too many wrong pairing codes were typed: pairing by code is off until "
                     "the server restarts.\n"
                  << std::flush;
    }
    return result;
}

bool Pairing::OfferCode() {
    bool made = false;
    const std::string code = m_codes.Current(PairingCodes::Clock::now(), made);
    if (code.empty())
        return false;
    // A phone that asks while a code is live prints nothing new; the code shown earlier still
    // holds.
    if (made) {
        std::cout << "Pairing code for a phone that cannot scan the address: " << ShownCode(code)
                  << " (once, within "
                  << std::chrono::duration_cast<std::chrono::minutes>(PairingCodes::kLife).count()
                  << " minutes)\n"
                  << std::flush;
    }
    return true;
}

void Pairing::Bind(const std::shared_ptr<Session>& session, const std::string& device) {
    m_sessions[session->Id()] = Bound{session, device};
}

void Pairing::Watch() {
    if (m_stopped)
        return;
    m_timer.expires_after(kLookEvery);
    m_timer.async_wait([this](boost::system::error_code ec) {
        // Stop's cancel gives an error, but a wait that had already expired arrives without one,
        // and then only m_stopped ends the cycle.
        if (ec || m_stopped)
            return;
        Look();
        Watch();
    });
}

void Pairing::Stop() {
    m_stopped = true;
    m_timer.cancel();
}

void Pairing::Look() {
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // The lock keeps the session alive through this pass.
        const std::shared_ptr<Session> session = it->second.session.lock();
        if (!session || !session->Running()) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // advances by itself only past records it keeps.
            it = m_sessions.erase(it);
            continue;
        }
        if (!m_devices.Paired(it->second.device)) {
            Log("session " + it->first + ": its device " + it->second.device +
                " is no longer paired");
            // The log line above reads the record, so it is erased last.
            session->End("its device is no longer paired");
            it = m_sessions.erase(it);
            continue;
        }
        ++it;
    }
}

}  // namespace web
