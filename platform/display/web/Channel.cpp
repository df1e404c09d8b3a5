/*
 * Builds and parses the length-prefixed frames of the session pipe and writes bytes to a
 * descriptor until none are left. PacketReader keeps unparsed bytes between calls, so a frame may
 * arrive in pieces: callers Add what they read, then call Next until it returns nothing.
 */
#include "platform/display/web/Channel.h"

#include <unistd.h>

#include <cerrno>

namespace display::web {

std::string EncodePacket(PacketKind kind, std::string_view payload) {
    // The length counts the kind byte too: a payload of 5 bytes gives length 6 and a frame of 10
    // bytes.
    const std::size_t length = payload.size() + 1;
    std::string frame;
    frame.reserve(length + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    frame.push_back(static_cast<char>(kind));
    frame.append(payload);
    return frame;
}

std::optional<Packet> PacketReader::Next() {
    if (m_broken || m_buffer.size() < 4)
        return std::nullopt;
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i)
        length = (length << 8) | static_cast<unsigned char>(m_buffer[static_cast<std::size_t>(i)]);
    if (length == 0 || length > kMaxPacket) {
        // This is final: without a usable length the start of the next frame cannot be found.
        m_broken = true;
        return std::nullopt;
    }
    if (m_buffer.size() < 4 + length)
        return std::nullopt;
    Packet frame{static_cast<PacketKind>(m_buffer[4]), m_buffer.substr(5, length - 1)};
    m_buffer.erase(0, 4 + length);
    return frame;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A pipe may take part of the data, so the rest goes round again.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace display::web
