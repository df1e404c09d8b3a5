#pragma once
// Connections that are not yet a page's socket: strangers until their request shows the
// token. They are capped in total and per address; over a cap the oldest idle one of
// the same kind is dropped, so that a flood of held-open sockets cannot keep the owner's
// page out or use up the server's descriptors.

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace web {

class RefusalLog;

class Admission {
    struct Entry {
        boost::asio::ip::address address;
        std::chrono::steady_clock::time_point active;
        int fd;
        std::function<void()> close;
    };
    using Entries = std::map<std::uint64_t, Entry>;

  public:
    // Held by the connection while it is one; dropping it ends the count. A connection may
    // outlive the server's count of them (its handler is destroyed with the I/O context).
    class Ticket {
      public:
        Ticket() = default;
        Ticket(std::weak_ptr<Entries> owner, std::uint64_t id)
            : m_owner(std::move(owner)), m_id(id) {}
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket() { Release(); }
        // A whole request arrived: the connection is not idle.
        void Touch();
        // How the connection's owner closes it at once; until then it is shut down, and
        // closed by its owner when its reads fail.
        void OnDrop(std::function<void()> close);
        void Release();

      private:
        std::weak_ptr<Entries> m_owner;
        std::uint64_t m_id = 0;
    };

    Admission(RefusalLog& refusals, std::size_t total, std::size_t perAddress);

    // Counts the connection on descriptor `fd`, making room first.
    Ticket Admit(const boost::asio::ip::address& address, int fd);
    std::size_t Count() const { return m_entries->size(); }
    // Ends the connection idle the longest (of `address` only, when given); false when
    // there is none.
    bool DropOldest(const boost::asio::ip::address* address);

  private:
    RefusalLog& m_refusals;
    std::size_t m_total;
    std::size_t m_perAddress;
    std::uint64_t m_next = 1;
    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
};

}  // namespace web
