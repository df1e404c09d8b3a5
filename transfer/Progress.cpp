/*
 * Draws and wipes the single progress line on standard error and puts elapsed times into words.
 * Update may be called for every row: it returns at once unless there is a terminal, the quiet
 * first second is over and the last drawing is old enough. m_shown links it to Clear, which writes
 * only when a line is there to wipe.
 */
#include "transfer/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace transfer {
namespace {
constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);

int TerminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Rounds to whole seconds first: 125.4 becomes "2:05".
std::string MinutesSeconds(double seconds) {
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}
}  // namespace

std::string Duration(double seconds) {
    char text[48];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        const long whole = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
    }
    return text;
}

Progress::Progress(std::string verb)
    : m_verb(std::move(verb)),
      m_terminal(::isatty(STDERR_FILENO) == 1),
      m_start(Clock::now()),
      m_last(m_start) {}

double Progress::Seconds() const {
    return std::chrono::duration<double>(Clock::now() - m_start).count();
}

void Progress::Update(std::uint64_t rows, std::uint64_t done, std::uint64_t total) {
    if (!m_terminal)
        return;
    const Clock::time_point now = Clock::now();
    // The quiet second also keeps the division by `seconds` below away from zero. After a Clear
    // the line may be drawn again without waiting for the redraw interval.
    if (now - m_start < kQuiet || (m_shown && now - m_last < kRedraw))
        return;
    m_last = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    char counts[128];
    std::snprintf(counts, sizeof counts, " %llu rows, %.0f rows/s",
                  static_cast<unsigned long long>(rows), static_cast<double>(rows) / seconds);
    std::string line = m_verb;
    if (total > 0 && done <= total) {
        const double part = static_cast<double>(done) / static_cast<double>(total);
        const int width = TerminalWidth();
        std::string tail = counts;
        // Assumes the rest goes at the average speed so far: a quarter done after 10 s gives 10 /
        // 0.25 - 10 = 30, shown as "0:30 left".
        if (part > 0)
            tail += ", " + MinutesSeconds(seconds / part - seconds) + " left";
        // The line stays clear of the last column: a terminal would wrap there, and the
        // wipe would then clear the next line instead.
        const int room = width - static_cast<int>(m_verb.size() + tail.size()) - 12;
        const int bar = room > 40 ? 40 : room;
        if (bar >= 10) {
            const int filled = static_cast<int>(part * bar);
            char percent[8];
            std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(part * 100));
            line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(bar - filled), '.') + "] " + percent;
        }
        line += tail;
    } else {
        line += counts;
    }
    // Without a bar the text alone can still be too wide for a narrow terminal, so it is cut.
    const std::size_t widest = static_cast<std::size_t>(TerminalWidth() - 1);
    if (line.size() > widest)
        line.resize(widest);
    // The return goes back to the first column and the escape erases what a longer earlier line
    // left behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    m_shown = true;
}

void Progress::Clear() {
    if (!m_shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

}  // namespace transfer
