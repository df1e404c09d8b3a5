/*
 * Recognises a ZIP archive and unpacks the film lists found in it into memory-backed files, so
 * that they can be read later as plain descriptors. OpenFilmEntries looks up the names of kEntries
 * in turn and passes each hit to Unpack; the array's order is therefore the order of the answer.
 * The archive is closed when the function returns, while the unpacked descriptors live on and
 * belong to the caller.
 */
#include "transfer/ZipExport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "transfer/Refusal.h"
#include "transfer/ZipLibrary.h"

namespace transfer {
namespace {
constexpr std::array<const char*, 3> kEntries = {"watched.csv", "diary.csv", "ratings.csv"};

// The archive is only read, so it is discarded rather than closed with zip_close, which would
// write back changes.
struct ArchiveClose {
    void operator()(zip_t* archive) const { Zip().discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* entry) const { Zip().fclose(entry); }
};

std::string Listing(zip_t* archive) {
    std::string names;
    const zip_int64_t count = Zip().getNumEntries(archive, 0);
    // At most eight names are listed; a ninth entry shows only as the dots.
    for (zip_int64_t i = 0; i < count && i < 8; ++i) {
        const char* name = Zip().getName(archive, static_cast<zip_uint64_t>(i), 0);
        names += (i == 0 ? "" : ", ") + std::string(name != nullptr ? name : "?");
    }
    if (count > 8)
        names += ", ...";
    return count == 0 ? "nothing" : names;
}

// Unpacks entry `index` into an anonymous file and answers it, read from its start.
int Unpack(zip_t* archive, zip_uint64_t index, const std::string& name) {
    const std::unique_ptr<zip_file_t, EntryClose> entry(Zip().fopenIndex(archive, index, 0));
    if (!entry)
        throw Refusal(name + ": cannot unpack: " + Zip().strerror(archive));
    const int fd = ::memfd_create("quendrix-import", MFD_CLOEXEC);
    if (fd < 0)
        throw Refusal(name + ": cannot unpack: " + std::strerror(errno));
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const zip_int64_t got = Zip().fread(entry.get(), buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            ::close(fd);
            throw Refusal(name + ": cannot unpack: " + Zip().fileStrerror(entry.get()));
        }
        if (::write(fd, buffer.data(), static_cast<std::size_t>(got)) != got) {
            const int error = errno;
            ::close(fd);
            throw Refusal(name + ": cannot unpack: " + std::strerror(error));
        }
    }
    ::lseek(fd, 0, SEEK_SET);
    // Writing left the offset at the end, hence the rewind; the descriptor now belongs to the
    // caller.
    return fd;
}
}  // namespace

bool IsZipFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[4] = {};
    const bool zip =
        ::read(fd, magic, sizeof magic) == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
    ::close(fd);
    return zip;
}

std::vector<ZipEntry> OpenFilmEntries(const std::string& path) {
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveClose> archive(
        Zip().open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        // With no archive to ask, the text comes from the error code; it is copied into a string
        // because errorFini may free the original.
        zip_error_t why;
        Zip().errorInitWithCode(&why, error);
        const std::string text = Zip().errorStrerror(&why);
        Zip().errorFini(&why);
        throw Refusal(path + ": not a ZIP archive that can be read: " + text);
    }
    std::vector<ZipEntry> entries;
    // ZipEntry holds a bare descriptor that nothing closes by itself, so entries already unpacked
    // are closed when a later one fails.
    try {
        for (const char* wanted : kEntries) {
            // The lookup ignores letter case, and an absent entry is skipped: an archive with only
            // Ratings.csv gives one entry, named with the lower-case spelling of kEntries.
            const zip_int64_t index = Zip().nameLocate(archive.get(), wanted, ZIP_FL_NOCASE);
            if (index < 0)
                continue;
            const std::string name = path + ":" + wanted;
            entries.push_back(
                {name, Unpack(archive.get(), static_cast<zip_uint64_t>(index), name)});
        }
    } catch (...) {
        for (const ZipEntry& entry : entries)
            ::close(entry.fd);
        throw;
    }
    if (entries.empty()) {
        throw Refusal(path +
                      ": the ZIP archive holds none of watched.csv, diary.csv and ratings.csv "
                      "of a Letterboxd export (it holds " +
                      Listing(archive.get()) +
                      "); import reads a Letterboxd export's ZIP, or the CSV files of IMDb, "
                      "Letterboxd and Quendrix");
    }
    return entries;
}

}  // namespace transfer
