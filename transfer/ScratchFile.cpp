/*
 * Keeps an append-only run of bytes split in two: the first m_written bytes are in the file, the
 * rest in m_tail. Append fills the tail and Flush moves it whole into the file, so an offset
 * handed out once stays valid. Read and Overwrite pick the side by comparing the offset with
 * m_written. The descriptor is opened by the first Flush and closed by the destructor.
 */
#include "transfer/ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "transfer/Refusal.h"

namespace transfer {
namespace {
constexpr std::size_t kTailBytes = std::size_t{1} << 20;

std::string Directory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// The error number comes in as an argument, so errno is taken before the calls that build the
// message can change it.
[[noreturn]] void Fail(const std::string& what, int error) {
    throw Refusal("the scratch file of the merge in " + Directory() + " " + what + ": " +
                  std::strerror(error) + " (TMPDIR names the folder it goes in)");
}

int Open() {
    const std::string dir = Directory();
    // O_TMPFILE makes a file with no name in the folder, so the system frees it when the
    // descriptor closes, even after a crash.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Filesystems without O_TMPFILE: a named file, unlinked at once.
    std::string name = dir + "/quendrix-merge-XXXXXX";
    // mkostemp writes the chosen name over the X's in place, which is why the string is passed as
    // writable data and then used for the unlink.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        Fail("cannot be made", errno);
    ::unlink(name.c_str());
    return fd;
}
}  // namespace

ScratchFile::~ScratchFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint64_t ScratchFile::Append(const void* data, std::size_t size) {
    const std::uint64_t at = Size();
    // The tail goes out before the new bytes come in, so the bytes of one Append are never split
    // between file and tail. A block above 1 MiB is still held whole until the next flush.
    // Flushing leaves Size() unchanged, so `at` stays right.
    if (m_tail.size() + size > kTailBytes)
        Flush();
    // Reserved once at full size: clearing the tail keeps its room, so later appends within the
    // limit do not reallocate.
    if (m_tail.capacity() < kTailBytes)
        m_tail.reserve(kTailBytes);
    const char* bytes = static_cast<const char*>(data);
    m_tail.insert(m_tail.end(), bytes, bytes + size);
    return at;
}

void ScratchFile::Flush() {
    if (m_fd < 0)
        m_fd = Open();
    std::size_t done = 0;
    while (done < m_tail.size()) {
        // pwrite may take only part of the bytes, so the loop goes on from `done`; a signal merely
        // repeats the call.
        const ssize_t wrote = ::pwrite(m_fd, m_tail.data() + done, m_tail.size() - done,
                                       static_cast<off_t>(m_written + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of looping
        // for ever.
        if (wrote <= 0)
            Fail("cannot be written", wrote < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(wrote);
    }
    // Moved on only once everything is written: if Fail throws, m_written and the tail still
    // describe the same bytes.
    m_written += done;
    m_tail.clear();
}

// The range must lie within Size(); nothing here checks it. With 1000 bytes in the file, a read of
// 24 at offset 990 takes 10 from the file and 14 from the tail.
void ScratchFile::Read(std::uint64_t offset, void* data, std::size_t size) const {
    char* bytes = static_cast<char*>(data);
    if (offset >= m_written) {
        std::memcpy(bytes, m_tail.data() + (offset - m_written), size);
        return;
    }
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        if (at >= m_written) {
            std::memcpy(bytes + done, m_tail.data() + (at - m_written), size - done);
            return;
        }
        // Stops at the end of the file's share, so pread is not asked for bytes that are still in
        // the tail.
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - done, m_written - at));
        const ssize_t got = ::pread(m_fd, bytes + done, part, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        // An end of file inside the written part means bytes are gone, so it is reported as an I/O
        // error.
        if (got <= 0)
            Fail("cannot be read", got < 0 ? errno : EIO);
        done += static_cast<std::size_t>(got);
    }
}

void ScratchFile::Overwrite(std::uint64_t offset, const void* data, std::size_t size) {
    // Records are rewritten whole, so one never straddles the file and the tail.
    if (offset >= m_written) {
        std::memcpy(m_tail.data() + (offset - m_written), data, size);
        return;
    }
    // After a flush the whole range is in the file, and the loop below can write it without
    // looking at the tail.
    if (offset + size > m_written)
        Flush();
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote =
            ::pwrite(m_fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            Fail("cannot be written", wrote < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace transfer
