#pragma once
// Long work shows itself on standard error, and only there: when standard error is a
// terminal and the work has taken over a second, one line is redrawn a few times a
// second with the rows done, rows per second and, when the total is known, a bar and
// the time left. The line is wiped before anything else is written.

#include <chrono>
#include <cstdint>
#include <string>

namespace transfer {

class Progress {
  public:
    // `verb`: "importing", "exporting", "copying".
    explicit Progress(std::string verb);
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of `total` units of work (bytes of the file; 0 when not known) and the rows.
    void Update(std::uint64_t rows, std::uint64_t done, std::uint64_t total);
    // Wipes the line, if one is shown.
    void Clear();
    double Seconds() const;

  private:
    using Clock = std::chrono::steady_clock;
    std::string m_verb;
    bool m_terminal;
    bool m_shown = false;
    Clock::time_point m_start;
    Clock::time_point m_last;
};

// "0.4 s", "1 min 12 s".
std::string Duration(double seconds);

}  // namespace transfer
