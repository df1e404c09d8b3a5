/*
 * Makes one code at a time and checks what is typed against it. An empty m_code means there is
 * none, whether used, spent by wrong tries or not yet made, and Current then draws another unless
 * codes are off.
 */
#include "platform/display/web/server/PairingCodes.h"

#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>

#include "platform/display/web/server/Access.h"

namespace web {
namespace {

// Uniform over the digits: bytes past the last whole run of ten are drawn again.
std::string RandomDigits(std::size_t count) {
    std::string out;
    while (out.size() < count) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            throw std::runtime_error("no random bytes from the system");
        // 250 is 25 runs of ten; keeping 250 to 255 would favour the digits 0 to 5. A byte of 237
        // gives '7'.
        if (byte < 250)
            out.push_back(static_cast<char>('0' + byte % 10));
    }
    return out;
}

}  // namespace

std::string PairingCodes::Current(Clock::time_point now, bool& made) {
    made = false;
    if (Off())
        return {};
    if (!Live(now)) {
        m_code = RandomDigits(kDigits);
        m_expires = now + kLife;
        m_tries = 0;
        made = true;
    }
    return m_code;
}

PairingCodes::Result PairingCodes::Try(std::string_view typed, Clock::time_point now) {
    if (Off())
        return Result::Off;
    std::string digits;
    for (char c : typed) {
        if (c != ' ' && c != '-')
            digits.push_back(c);
    }
    if (Live(now) && SameSecret(digits, m_code)) {
        m_code.clear();  // single use
        return Result::Accepted;
    }
    // Counted even when no code is live, and not reset by a new code or a success, unlike m_tries.
    ++m_failures;
    if (Live(now) && ++m_tries >= kTriesPerCode)
        m_code.clear();
    // The twentieth failure itself already answers Off.
    return Off() ? Result::Off : Result::Wrong;
}

std::string ShownCode(std::string_view code) {
    const std::size_t half = code.size() / 2;
    return std::string(code.substr(0, half)) + " " + std::string(code.substr(half));
}

}  // namespace web
