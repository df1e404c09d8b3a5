/*
 * Thins out repeated log entries by keeping a count per text until a timer, or the owner, flushes
 * them.
 */
#include "platform/display/web/server/RefusalLog.h"

#include "platform/diagnostics/Log.h"

namespace web {

RefusalLog::RefusalLog(boost::asio::io_context& io, std::chrono::seconds interval)
    : m_timer(io), m_interval(interval) {}

void RefusalLog::Count(const std::string& what) {
    // Five equal refusals in one interval give one entry at once and "(4 more times)" at its end.
    const auto [it, first] = m_pending.try_emplace(what, 0);
    if (first) {
        diag::Write("web server", what);
    } else {
        ++it->second;
    }
    if (m_armed)
        return;
    m_armed = true;
    m_timer.expires_after(m_interval);
    m_timer.async_wait([this](boost::system::error_code ec) {
        m_armed = false;
        if (!ec)
            Flush();
    });
}

void RefusalLog::Flush() {
    for (const auto& [what, more] : m_pending) {
        if (more > 0)
            diag::Write("web server", what + " (" + std::to_string(more) + " more times)");
    }
    // Forgets the texts too, so the next refusal of each is written at once again.
    m_pending.clear();
}

}  // namespace web
