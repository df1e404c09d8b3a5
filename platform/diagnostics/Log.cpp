#include "platform/diagnostics/Log.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

namespace diag {
namespace {
struct State {
    std::mutex lock;
    Sink sink;
    std::vector<std::string> secrets;
    std::string tag;
};
// Never destroyed: the store's teardown, itself a static object, still writes entries.
State& TheState() {
    static State& state = *new State;
    return state;
}

std::string Masked(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

std::string Now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void AppendToFile(const std::string& entry) {
    const std::filesystem::path path = LogPath();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::app);
    if (out) out << entry << '\n';
}
}  // namespace

std::filesystem::path LogPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base;
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "state";
    }
    return base / "quendrix" / "diagnostics.log";
}

void Write(std::string_view source, std::string_view text) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    std::string entry = Now() + " " + (state.tag.empty() ? "" : "[" + state.tag + "] ") +
                        std::string(source) + ": " + std::string(text);
    entry = Masked(std::move(entry), state.secrets);
    for (char& c : entry) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    if (state.sink) {
        state.sink(entry);
    } else {
        AppendToFile(entry);
    }
}

Sink SetSink(Sink sink) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    Sink previous = std::move(state.sink);
    state.sink = std::move(sink);
    return previous;
}

void RegisterSecret(std::string secret) {
    if (secret.empty()) return;
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.secrets.push_back(std::move(secret));
}

void SetTag(std::string tag) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.tag = std::move(tag);
}

Capture::Capture() {
    m_previous = SetSink([this](const std::string& entry) { m_entries.push_back(entry); });
}
Capture::~Capture() { SetSink(std::move(m_previous)); }

std::string Capture::All() const {
    std::string all;
    for (const std::string& entry : m_entries) all += entry + "\n";
    return all;
}
}  // namespace diag
