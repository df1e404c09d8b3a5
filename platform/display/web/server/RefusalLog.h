#pragma once
// Refusals of strangers, logged so that no flood of them can push the server's own
// entries (where it listens, which sessions started) out of the log: the first of each
// kind in an interval is written at once, the rest only as a count at its end.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <string>

namespace web {

class RefusalLog {
  public:
    explicit RefusalLog(boost::asio::io_context& io,
                        std::chrono::seconds interval = std::chrono::seconds(60));

    void Count(const std::string& what);
    // Writes the counts not yet written (at the end of an interval, and when stopping).
    void Flush();

  private:
    boost::asio::steady_timer m_timer;
    std::chrono::seconds m_interval;
    bool m_armed = false;
    std::map<std::string, long> m_pending;  // seen in this interval, beyond the first
};

}  // namespace web
