/*
 * Reads a descriptor in chunks and hands out UTF-8 text that never stops inside a character. Read
 * drives it: Fill appends raw bytes to m_raw, then CheckUtf8 or Convert moves what is complete
 * into m_out and leaves a cut-off tail for the next chunk. Both advance m_line and m_byteInLine as
 * they take bytes away, so these describe m_raw[0] and RefuseAt can count from there to the bad
 * byte. Both constructors end in Start, which picks the conversion.
 */
#include "transfer/TextInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/diagnostics/Log.h"
#include "transfer/Refusal.h"

namespace transfer {
namespace {
constexpr std::size_t kChunk = std::size_t{64} * 1024;

bool Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the sequence starting at s[i] when it is one valid UTF-8 character, 0 when
// it is not, or -1 when the text ends inside a sequence that is valid so far.
int Sequence(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to the 0 below, as
    // do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;  // no overlong forms
        if (c == 0xED)
            high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= s.size())
            return -1;
        const auto next = static_cast<unsigned char>(s[i + k]);
        // Only the second byte has a narrowed range: ED A0 is refused because A0 lies above 9F,
        // while ED 9F goes on to the third byte.
        if (k == 1 ? (next < low || next > high) : !Continuation(next))
            return 0;
    }
    return length;
}
}  // namespace

TextInput::TextInput(const std::string& path, const std::string& encoding) {
    if (path == "-") {
        m_name = "standard input";
        m_fd = STDIN_FILENO;
    } else {
        m_name = path;
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw Refusal(path + ": cannot open: " + std::strerror(errno));
        m_ownFd = true;
    }
    Start(encoding);
}

TextInput::TextInput(int fd, const std::string& name, const std::string& encoding)
    : m_name(name), m_fd(fd) {
    Start(encoding);
}

void TextInput::Start(const std::string& encoding) {
    m_encoding = encoding;
    struct stat info {};
    if (::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
        m_size = static_cast<std::uint64_t>(info.st_size);
    if (!m_encoding.empty()) {
        m_iconv = ::iconv_open("UTF-8", m_encoding.c_str());
        // Throwing from a constructor skips the destructor, so a descriptor opened here is closed
        // by hand; one passed in by the caller is left open.
        if (m_iconv == kNoConversion) {
            if (m_ownFd)
                ::close(m_fd);
            m_ownFd = false;
            throw Refusal("unknown encoding '" + m_encoding +
                          "' (iconv's names, as 'iconv --list' shows them: for example "
                          "WINDOWS-1252, LATIN1, UTF-16)");
        }
    }
}

TextInput::~TextInput() {
    if (m_iconv != kNoConversion)
        ::iconv_close(m_iconv);
    if (m_ownFd)
        ::close(m_fd);
}

std::size_t TextInput::Fill() {
    // Bytes left from the last chunk stay in front, so a character split between two reads becomes
    // whole again.
    const std::size_t before = m_raw.size();
    m_raw.resize(before + kChunk);
    ssize_t got = 0;
    do {
        got = ::read(m_fd, m_raw.data() + before, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        m_raw.resize(before);
        throw Refusal(m_name + ": cannot read: " + std::strerror(error));
    }
    m_raw.resize(before + static_cast<std::size_t>(got));
    m_bytesRead += static_cast<std::uint64_t>(got);
    // Only a read of 0 bytes marks the end; a short read, usual on a pipe, does not.
    if (got == 0)
        m_atEnd = true;
    return static_cast<std::size_t>(got);
}

void TextInput::RefuseAt(std::size_t index, const std::string& what) {
    long line = m_line;
    long byte = m_byteInLine;
    for (std::size_t i = 0; i < index; ++i) {
        if (m_raw[i] == '\n') {
            ++line;
            byte = 1;
        } else {
            ++byte;
        }
    }
    diag::Write("transfer", m_name + ": " + what + " at line " + std::to_string(line) + ", byte " +
                                std::to_string(byte));
    throw Refusal(m_name + ":" + std::to_string(line) + ": byte " + std::to_string(byte) +
                  " of the line " + what);
}

// The view points into m_out, so it holds only until the next call.
std::string_view TextInput::Read() {
    m_out.clear();
    for (;;) {
        if (!m_atEnd)
            Fill();
        // An archive (a site's whole export as downloaded) is no text; said before its
        // bytes are taken for characters of some encoding.
        if (!m_started && m_bytesRead == m_raw.size() &&
            std::string_view(m_raw).starts_with("PK\x03\x04")) {
            throw Refusal(m_name +
                          ": the file is a ZIP archive, not text; import reads the CSV files "
                          "inside it (a Letterboxd export's ratings.csv, diary.csv or "
                          "watched.csv) once they are unpacked");
        }
        if (!m_raw.empty()) {
            if (m_iconv == kNoConversion)
                CheckUtf8();
            else
                Convert();
        }
        if (!m_started) {
            // Too little yet to tell whether a byte-order mark starts the text.
            if (m_out.size() < 3 && !m_atEnd)
                continue;
            m_started = true;
            if (std::string_view(m_out).substr(0, 3) == "\xEF\xBB\xBF")
                m_out.erase(0, 3);
        }
        // An empty answer means the end, so a chunk that gave no whole character loops for more.
        if (!m_out.empty() || (m_atEnd && m_raw.empty()))
            return m_out;
    }
}

void TextInput::CheckUtf8() {
    std::size_t i = 0;
    while (i < m_raw.size()) {
        if (static_cast<unsigned char>(m_raw[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = Sequence(m_raw, i);
        if (length == 0) {
            RefuseAt(i,
                     "is not UTF-8; if the file is in another encoding, name it with "
                     "--encoding=NAME (iconv's names: older film-site exports are in "
                     "WINDOWS-1252 or LATIN1)");
        }
        // E2 82 at the end of a chunk may be the start of a three-byte character: it stays in
        // m_raw for the next chunk, and at the end of the file it is refused.
        if (length < 0) {
            if (m_atEnd)
                RefuseAt(i, "is not UTF-8: the file ends inside a character");
            break;
        }
        i += static_cast<std::size_t>(length);
    }
    const std::string_view checked(m_raw.data(), i);
    const std::size_t lastLine = checked.rfind('\n');
    if (lastLine == std::string_view::npos) {
        m_byteInLine += static_cast<long>(i);
    } else {
        m_line += static_cast<long>(std::count(checked.begin(), checked.end(), '\n'));
        // For a, b, newline, c, d, i is 5 and lastLine is 2, so the next raw byte is the third of
        // its line.
        m_byteInLine = static_cast<long>(i - lastLine);
    }
    m_out.append(m_raw, 0, i);
    m_raw.erase(0, i);
}

void TextInput::Convert() {
    const std::size_t start = m_out.size();
    // 65536 raw bytes get 262160 bytes of room. If that is still too little, iconv answers E2BIG
    // and the unconverted rest waits in m_raw for another round.
    m_out.resize(start + m_raw.size() * 4 + 16);
    char* in = m_raw.data();
    std::size_t inLeft = m_raw.size();
    char* out = m_out.data() + start;
    std::size_t outLeft = m_out.size() - start;
    const std::size_t result = ::iconv(m_iconv, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    const std::size_t consumed = m_raw.size() - inLeft;
    if (result == static_cast<std::size_t>(-1) && error != EINVAL && error != E2BIG)
        RefuseAt(consumed, "is not valid " + m_encoding);
    // EINVAL is a character cut off by the end of the input, an error only when no further bytes
    // can follow.
    if (result == static_cast<std::size_t>(-1) && error == EINVAL && m_atEnd)
        RefuseAt(consumed, "is not valid " + m_encoding + ": the file ends inside a character");
    if (m_atEnd && inLeft == 0)
        ::iconv(m_iconv, nullptr, nullptr, &out, &outLeft);
    m_out.resize(m_out.size() - outLeft);
    for (std::size_t k = 0; k < consumed; ++k) {
        if (m_raw[k] == '\n') {
            ++m_line;
            m_byteInLine = 1;
        } else {
            ++m_byteInLine;
        }
    }
    m_raw.erase(0, consumed);
}

}  // namespace transfer
