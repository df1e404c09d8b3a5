#pragma once
// The diagnostics log: $XDG_STATE_HOME/quendrix/diagnostics.log (default
// ~/.local/state/quendrix/diagnostics.log). Every failure path writes one entry here.
// Nothing but the display writes to the terminal, so this is where problems go.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace diag {

// Appends one entry: "<UTC time> <source>: <text>". Registered secrets are masked.
void Write(std::string_view source, std::string_view text);

// Replaces where entries go (tests capture them); answers the previous sink. An empty
// sink means the log file.
using Sink = std::function<void(const std::string& entry)>;
Sink SetSink(Sink sink);

// Text that must never reach the log (the password): every occurrence is masked.
void RegisterSecret(std::string secret);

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
    void Clear() { m_entries.clear(); }

private:
    std::vector<std::string> m_entries;
    Sink m_previous;
};

}  // namespace diag
