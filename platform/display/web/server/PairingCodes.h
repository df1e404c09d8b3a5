#pragma once
// Short codes that pair a phone whose camera cannot read the QR code: the server shows
// one on its terminal, the phone types it. A code is single-use and lives kLife; a few
// wrong tries spend it, and after kMostFailures wrong tries in all the server makes no
// more, so guessing stays a matter of luck at odds of one in tens of thousands.

#include <chrono>
#include <string>
#include <string_view>

namespace web {

class PairingCodes {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kLife{10};
    static constexpr int kTriesPerCode = 5;
    static constexpr int kMostFailures = 20;
    static constexpr std::size_t kDigits = 6;

    // The live code, made when there is none (`made` then set); empty once codes are off.
    std::string Current(Clock::time_point now, bool& made);
    enum class Result { Accepted, Wrong, Off };
    // Spaces and dashes in what was typed are ignored.
    Result Try(std::string_view typed, Clock::time_point now);
    bool Off() const { return m_failures >= kMostFailures; }

  private:
    bool Live(Clock::time_point now) const { return !m_code.empty() && now < m_expires; }

    std::string m_code;
    Clock::time_point m_expires;
    int m_tries = 0;     // wrong tries at the live code
    int m_failures = 0;  // wrong tries at any code
};

// A code as shown: "123 456".
std::string ShownCode(std::string_view code);

}  // namespace web
