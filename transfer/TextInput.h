#pragma once
// A file read as UTF-8 text in chunks, never whole: bytes in another encoding are
// converted with iconv when the user names it; otherwise every byte is checked, and the
// first one that is not UTF-8 refuses the file with its line and byte. A byte-order mark
// at the start is dropped.

#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace transfer {

// What iconv_open answers when it fails, and so the mark of no conversion: iconv's own
// interface defines it as the integer -1 cast to its handle type.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

class TextInput {
  public:
    // `path` "-" is standard input. `encoding` empty: UTF-8. Throws Refusal when the file
    // cannot be opened or iconv does not know the encoding.
    TextInput(const std::string& path, const std::string& encoding);
    // Reads `fd`, which stays open, under the name `name`.
    TextInput(int fd, const std::string& name, const std::string& encoding);
    ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // The next piece of text, whole characters only; empty at the end. Throws Refusal.
    std::string_view Read();

    // The name used in messages ("movies.csv", "standard input").
    const std::string& Name() const { return m_name; }
    std::uint64_t BytesRead() const { return m_bytesRead; }
    // The file's size when known (a regular file), else 0.
    std::uint64_t Size() const { return m_size; }

  private:
    void Start(const std::string& encoding);
    std::size_t Fill();
    void CheckUtf8();
    void Convert();
    [[noreturn]] void RefuseAt(std::size_t index, const std::string& what);

    std::string m_name;
    std::string m_encoding;
    int m_fd = -1;
    bool m_ownFd = false;
    iconv_t m_iconv = kNoConversion;
    std::uint64_t m_size = 0;
    std::uint64_t m_bytesRead = 0;
    bool m_atEnd = false;
    bool m_started = false;
    std::string m_raw;  // bytes read and not yet passed on (an incomplete character)
    std::string m_out;  // what Read answered last
    // Where the raw bytes stand, for messages: the line of m_raw[0] and its byte in it.
    long m_line = 1;
    long m_byteInLine = 1;
};

}  // namespace transfer
