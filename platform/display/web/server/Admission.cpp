/*
 * Keeps a table of early connections within two limits, making room by ending the one idle
 * longest. Admit adds an entry and hands back a Ticket, which finds that entry again by id through
 * a weak pointer to the table; the connection uses it to renew its idle time, leave a close
 * callback and, on release or destruction, take the entry out. The table has no mutex, so calls on
 * it and its tickets must come one at a time.
 */
#include "platform/display/web/server/Admission.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "platform/display/web/server/RefusalLog.h"

namespace web {

Admission::Ticket::Ticket(Ticket&& other) noexcept
    : m_owner(std::exchange(other.m_owner, {})), m_id(other.m_id) {}

Admission::Ticket& Admission::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The entry already held goes first: once m_owner and m_id are overwritten, this ticket
        // could no longer erase it.
        Release();
        m_owner = std::exchange(other.m_owner, {});
        m_id = other.m_id;
    }
    return *this;
}

void Admission::Ticket::Touch() {
    if (const auto entries = m_owner.lock()) {
        if (const auto it = entries->find(m_id); it != entries->end())
            it->second.active = std::chrono::steady_clock::now();
    }
}

void Admission::Ticket::OnDrop(std::function<void()> close) {
    if (const auto entries = m_owner.lock()) {
        if (const auto it = entries->find(m_id); it != entries->end())
            it->second.close = std::move(close);
    }
}

void Admission::Ticket::Release() {
    if (const auto entries = m_owner.lock())
        entries->erase(m_id);
    m_owner.reset();
}

Admission::Admission(RefusalLog& refusals, std::size_t total, std::size_t perAddress)
    : m_refusals(refusals), m_total(total), m_perAddress(perAddress) {}

Admission::Ticket Admission::Admit(const boost::asio::ip::address& address, int fd) {
    const auto same = static_cast<std::size_t>(
        std::count_if(m_entries->begin(), m_entries->end(),
                      [&](const auto& entry) { return entry.second.address == address; }));
    // With perAddress 3, a fourth connection from one address displaces that address's own oldest.
    // This frees a place in the total too, so the second limit needs no test then.
    if (same >= m_perAddress)
        DropOldest(&address);
    else if (m_entries->size() >= m_total)
        DropOldest(nullptr);
    // Ids are not reused, so a ticket whose entry was dropped cannot touch or erase a later
    // connection's.
    const std::uint64_t id = m_next++;
    m_entries->emplace(id, Entry{address, std::chrono::steady_clock::now(), fd, {}});
    return Ticket(m_entries, id);
}

bool Admission::DropOldest(const boost::asio::ip::address* address) {
    auto oldest = m_entries->end();
    for (auto it = m_entries->begin(); it != m_entries->end(); ++it) {
        if (address && it->second.address != *address)
            continue;
        if (oldest == m_entries->end() || it->second.active < oldest->second.active)
            oldest = it;
    }
    if (oldest == m_entries->end())
        return false;
    // Closed now, so that its descriptor is free for the next accept; without its owner's
    // close, shut down: the descriptor then stays open until the owner sees its reads
    // fail, so it cannot be a newer connection's.
    const Entry entry = std::move(oldest->second);
    // Erased before the callback runs: closing may destroy the owner's ticket, whose Release must
    // then find nothing rather than invalidate `oldest`.
    m_entries->erase(oldest);
    if (entry.close)
        entry.close();
    else
        ::shutdown(entry.fd, SHUT_RDWR);
    m_refusals.Count("an idle connection was dropped to make room for a new one");
    return true;
}

}  // namespace web
