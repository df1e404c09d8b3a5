/*
 * Drains a descriptor into the caller's string in chunks, without closing it.
 */
#include "platform/diagnostics/ReadAll.h"

#include <unistd.h>

#include <cerrno>

namespace diag {

int ReadAll(int fd, std::string& into, std::size_t limit) {
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        // Text already in `into` counts too; checked after appending, so `into` may overshoot by
        // one chunk.
        if (into.size() > limit)
            return EFBIG;
    }
}

}  // namespace diag
