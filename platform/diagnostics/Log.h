#pragma once
// The diagnostics log: $XDG_STATE_HOME/quendrix/diagnostics.log (default
// ~/.local/state/quendrix/diagnostics.log, see UserFolders.h). Every failure path writes one entry
// here. Nothing but the display writes to the terminal, so this is where problems go.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace diag {

// The file is private to the user (0600, never reached through a symbolic link). When it
// would grow past kLogLimitBytes it becomes diagnostics.log.1 (replacing the older one) and
// a new file starts.
inline constexpr std::size_t kLogLimitBytes = 1 << 20;

// Appends one entry: "<UTC time> <source>: <text>". An entry that repeats the one before is
// counted instead of written; the count follows when a different entry comes, at Flush
// and at exit. Callers never pass a secret: nothing here can tell one from other text.
void Write(std::string_view source, std::string_view text);
// Writes the count of repeats still pending; the next entry is written whatever it is.
void Flush();

// Replaces where entries go (tests capture them); answers the previous sink. An empty
// sink means the log file.
using Sink = std::function<void(const std::string& entry)>;
Sink SetSink(Sink sink);

// Empty when the user has no home (then nothing is written).
std::filesystem::path LogPath();

// A tag put before every later entry's source (a web session's id), so the entries of
// programs sharing the log can be told apart. Empty: none.
void SetTag(std::string tag);

// Installs a capturing sink for the lifetime of the object.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<std::string>& Entries() const { return m_entries; }
    std::string All() const;
    void Clear() {
        Flush();
        m_entries.clear();
    }

  private:
    std::vector<std::string> m_entries;
    Sink m_previous;
};

}  // namespace diag
