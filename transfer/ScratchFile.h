#pragma once
// A file of the run's own that nobody else can open and that is gone when the run ends,
// however it ends: unlinked from the start, in $TMPDIR or /tmp. Written at its end and
// read or rewritten anywhere; the last megabyte waits in memory, so a small run never
// makes the file at all.

#include <cstdint>
#include <string>
#include <vector>

namespace transfer {

class ScratchFile {
  public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::uint64_t Size() const { return m_written + m_tail.size(); }
    // Where the bytes went. Throws Refusal with the system's reason when the file cannot
    // be made or the disk is full.
    std::uint64_t Append(const void* data, std::size_t size);
    // Bytes the file already holds, at `offset`.
    void Read(std::uint64_t offset, void* data, std::size_t size) const;
    void Overwrite(std::uint64_t offset, const void* data, std::size_t size);

  private:
    void Flush();

    int m_fd = -1;
    std::uint64_t m_written = 0;  // bytes in the file itself; the rest wait in m_tail
    std::vector<char> m_tail;
};

}  // namespace transfer
