/*
 * Points file descriptor 2 at an unnamed temporary file, then restores it and logs what arrived.
 * The descriptor belongs to the whole process, so output of other threads is caught too while an
 * object lives.
 */
#include "platform/ado/postgres/CapturedStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/diagnostics/Log.h"

namespace ado::postgres {

CapturedStderr::CapturedStderr() : m_file(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)) {
    std::fflush(stderr);
    if (m_file < 0)
        return;
    m_saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    // On failure both members return to -1, so the destructor does nothing.
    if (m_saved < 0 || ::dup2(m_file, 2) < 0) {
        if (m_saved >= 0)
            ::close(m_saved);
        m_saved = -1;
        ::close(m_file);
        m_file = -1;
    }
}

CapturedStderr::~CapturedStderr() {
    if (m_file < 0)
        return;
    // Flushed before the descriptor is restored, so that text still buffered lands in the file.
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
    std::string caught;
    char buffer[4096];
    ::lseek(m_file, 0, SEEK_SET);
    for (ssize_t got = 0; (got = ::read(m_file, buffer, sizeof buffer)) > 0 && caught.size() < 65536;)
        caught.append(buffer, static_cast<std::size_t>(got));
    ::close(m_file);
    std::size_t start = 0;
    while (start < caught.size()) {
        std::size_t end = caught.find('\n', start);
        if (end == std::string::npos)
            end = caught.size();
        if (end > start)
            diag::Write("ado.postgres", "libpq says: " + caught.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace ado::postgres
