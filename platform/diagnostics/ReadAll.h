#pragma once
// Reading an open file to its end, for the small files the program keeps (settings, keys,
// the paired devices).

#include <cstddef>
#include <limits>
#include <string>

namespace diag {

// Appends what `fd` has left to `into`, going on after a signal. Answers 0 at the end of the
// file, the errno of a read that failed, or EFBIG once `into` holds more than `limit` bytes
// (what was read stays in `into` either way).
int ReadAll(int fd, std::string& into, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace diag
