#include "platform/diagnostics/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/diagnostics/UserFolders.h"
#include "platform/text/Utf8.h"

namespace diag {
namespace {
struct State {
    std::mutex lock;
    Sink sink;
    // The last entry without its time, and how often it came again since it was written.
    std::string last;
    std::size_t repeats = 0;
    bool flushAtExit = false;
    std::string tag;
};
// Never destroyed: the store's teardown, itself a static object, still writes entries.
State& TheState() {
    static State& state = *new State;
    return state;
}

std::string Now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The log file, opened for appending: never through a symbolic link, only a regular file
// of the user's own, and private to the user (0600). -1 when it cannot be used. Opened
// without blocking: a FIFO or a device planted at the path must not hold the program
// before it has even drawn (it is refused just after).
int OpenLog(const std::filesystem::path& path) {
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if ((info.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    return fd;
}

void AppendToFile(const std::string& entry) {
    const std::filesystem::path path = LogPath();
    if (path.empty() || MakePrivateFolders(path.parent_path()))
        return;
    const std::string line = entry + '\n';
    int fd = OpenLog(path);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 &&
        info.st_size + static_cast<off_t>(line.size()) > static_cast<off_t>(kLogLimitBytes)) {
        // One older file is kept; the one before it goes.
        ::close(fd);
        const std::filesystem::path older = path.string() + ".1";
        ::rename(path.c_str(), older.c_str());
        fd = OpenLog(path);
    }
    if (fd < 0)
        return;
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

void Emit(State& state, const std::string& entry) {
    if (state.sink) {
        state.sink(entry);
    } else {
        AppendToFile(entry);
    }
}

// Writes how often the last entry came again, if it did.
void FlushRepeats(State& state) {
    if (state.repeats == 0)
        return;
    const std::string count = std::to_string(state.repeats);
    state.repeats = 0;
    Emit(state,
         Now() + " log: the entry above came " + count + " more time" + (count == "1" ? "" : "s"));
}

void FlushAtExit() {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    FlushRepeats(state);
}
}  // namespace

std::filesystem::path LogPath() {
    const std::filesystem::path folder = ProgramFolder(UserFolder::State);
    return folder.empty() ? folder : folder / "diagnostics.log";
}

void Write(std::string_view source, std::string_view text) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    // One line, and nothing in it a terminal showing the log would obey.
    std::string body = (state.tag.empty() ? "" : "[" + state.tag + "] ") +
                       text::ToPrintable(std::string(source) + ": " + std::string(text));
    if (body == state.last) {
        ++state.repeats;
        return;
    }
    if (!state.flushAtExit) {
        state.flushAtExit = true;
        std::atexit(FlushAtExit);
    }
    FlushRepeats(state);
    Emit(state, Now() + " " + body);
    state.last = std::move(body);
}

void Flush() {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    FlushRepeats(state);
    state.last.clear();
}

void SetTag(std::string tag) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.tag = std::move(tag);
}

Sink SetSink(Sink sink) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    FlushRepeats(state);
    state.last.clear();
    Sink previous = std::move(state.sink);
    state.sink = std::move(sink);
    return previous;
}

Capture::Capture() {
    m_previous = SetSink([this](const std::string& entry) { m_entries.push_back(entry); });
}
Capture::~Capture() {
    SetSink(std::move(m_previous));
}

std::string Capture::All() const {
    std::string all;
    for (const std::string& entry : m_entries)
        all += entry + "\n";
    return all;
}
}  // namespace diag
