#pragma once
// A film site's whole export as it is downloaded: Letterboxd's ZIP. Import reads the
// entries that list films (watched, diary, ratings, in that order, so the ratings the
// person gives now come last); reviews, lists and the rest are left alone.

#include <string>
#include <vector>

namespace transfer {

// True when the file at `path` starts as a ZIP archive does.
bool IsZipFile(const std::string& path);

// One entry, unpacked into an anonymous file: `fd` reads it from its start.
struct ZipEntry {
    std::string name;  // "letterboxd.zip:ratings.csv", for messages
    int fd = -1;
};

// The entries import reads, each open; the caller closes them. Throws Refusal when the
// archive cannot be read or holds none of them (naming what it holds).
std::vector<ZipEntry> OpenFilmEntries(const std::string& path);

}  // namespace transfer
