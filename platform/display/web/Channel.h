#pragma once
// The pipe between the web server and one session's program: frames of a length (four
// bytes, most significant first), a kind byte and a payload. The server passes on what
// the page sent and says when a page attaches; the program sends what the page shows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace display::web {

enum class PacketKind : char {
    Browser = 'B',  // server to program: one message of the page, already checked
    Attach = 'A',   // server to program: a page (re)attached; show it everything
    Page = 'S',     // program to server: one message for the page
};

// Larger frames mean a broken peer; the reader refuses them.
inline constexpr std::size_t kMaxPacket = 4 * 1024 * 1024;

struct Packet {
    PacketKind kind;
    std::string payload;
};

std::string EncodePacket(PacketKind kind, std::string_view payload);

// Collects bytes as they arrive and hands out whole frames.
class PacketReader {
  public:
    void Add(const char* data, std::size_t size) { m_buffer.append(data, size); }
    // The next whole frame, if one has arrived; sets Broken() on a frame too large.
    std::optional<Packet> Next();
    bool Broken() const { return m_broken; }

  private:
    std::string m_buffer;
    bool m_broken = false;
};

// Writes all of `data` to a blocking descriptor; false when the peer is gone.
bool WriteAll(int fd, std::string_view data);

}  // namespace display::web
