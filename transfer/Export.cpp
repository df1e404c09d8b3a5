// quendrix export: the whole catalogue in the table's order, read row by row through the
// store, to standard output or into a file that appears only once it is complete.

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "store/Database.h"
#include "store/Settings.h"
#include "transfer/Common.h"
#include "transfer/CsvFormat.h"
#include "transfer/JsonFormat.h"
#include "transfer/Progress.h"
#include "transfer/Refusal.h"
#include "transfer/Stop.h"

namespace transfer {
namespace {
const std::string kCommand = "export";

// Stands between the final name and mkstemp's six characters. The constructor of PendingFile and
// RemoveStalePartials must agree on it, or leftovers are not recognised.
constexpr std::string_view kPartial = ".partial-";

// Removes what earlier exports to `path` left when they were killed: a pending file is
// locked while its export runs, so one that can be locked has nobody writing it.
void RemoveStalePartials(const std::string& path) {
    const std::filesystem::path target(path);
    // A bare name such as films.csv has no parent path, and an empty path cannot be listed.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string prefix = target.filename().string() + std::string(kPartial);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The 6 is the length of mkstemp's suffix: for films.csv the prefix has 18 characters, so
        // only names of 24 are considered.
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) ||
            !entry.is_regular_file(error)) {
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // LOCK_NB makes the attempt fail at once while another export holds the lock, and that
        // file is left alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

// The file being written beside its final name; removed unless it was finished.
class PendingFile {
  public:
    explicit PendingFile(const std::string& path) : m_path(path) {
        RemoveStalePartials(path);
        // Placed in the target's own folder because rename works only within one file system.
        // mkstemp replaces the X characters in this string, so it then holds the real name.
        m_temporary = path + std::string(kPartial) + "XXXXXX";
        const int fd = ::mkstemp(m_temporary.data());
        if (fd < 0)
            throw Refusal(path + ": cannot create: " + std::strerror(errno));
        ::flock(fd, LOCK_EX | LOCK_NB);
        // A file replaced keeps its permissions (a private 0600 stays private).
        struct stat existing {};
        // mkstemp creates the file as 0600, so the mode has to be set either way. A new file gets
        // 0644 less the umask: with 027 that is 0640.
        const bool replaces = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
        ::fchmod(fd, replaces ? (existing.st_mode & 07777) : (0644 & ~CurrentMask()));
        m_file = ::fdopen(fd, "w");
        if (m_file == nullptr) {
            ::close(fd);
            throw Refusal(path + ": cannot create: " + std::strerror(errno));
        }
    }
    // Finish clears m_file when it closes the stream and sets m_finished only after the rename, so
    // a failure at an earlier step still ends with the temporary file removed.
    ~PendingFile() {
        if (m_file != nullptr)
            std::fclose(m_file);
        if (!m_finished)
            ::unlink(m_temporary.c_str());
    }
    std::FILE* File() const { return m_file; }
    void Finish() {
        // The data must reach the disk before the rename; otherwise a crash could leave the final
        // name on a file whose contents were lost.
        const bool flushed = std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
        // Saved now because fclose may change errno.
        const int error = errno;
        std::fclose(m_file);
        m_file = nullptr;
        if (!flushed)
            throw Refusal(m_path + ": cannot write: " + std::strerror(error));
        if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
            throw Refusal(m_path + ": cannot write: " + std::strerror(errno));
        m_finished = true;
    }

  private:
    static mode_t CurrentMask() {
        // The umask can be read only by setting it, so it is put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    std::string m_path;
    std::string m_temporary;
    std::FILE* m_file = nullptr;
    bool m_finished = false;
};

// Writer is a class with Begin, Write and End, here CsvWriter or JsonWriter. Returns the number of
// rows written.
template <typename Writer>
std::uint64_t WriteAll(Writer& writer, std::FILE* out, StoreMessages& messages,
                       Progress& progress) {
    // Static because the stream goes on using it after this function returns: Finish or the fflush
    // in Export still has to empty it.
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    writer.Begin();
    std::uint64_t rows = 0;
    for (bool on = theDatabase.Navigate(NAV_OPEN, 0); on; on = theDatabase.Navigate(NAV_MOVE, 1)) {
        CheckStop();
        CMovieRecord movie;
        // A read can report trouble through the messages even when the call succeeds, so a grown
        // count is a failure as well.
        const int before = messages.Count();
        if (!theDatabase.GetCurrentMovie(movie) || messages.Count() != before)
            throw Refusal("reading row " + std::to_string(rows + 1) +
                          " of the catalogue failed: " + messages.Last());
        writer.Write(movie);
        ++rows;
        // Output is buffered, so a full disk may show up only some rows after the one that did not
        // fit.
        if (std::ferror(out))
            throw Refusal(std::string("cannot write: ") + std::strerror(errno));
        progress.Update(rows, 0, 0);
    }
    // Navigate returns false at the end and on failure alike; ReachedEnd and the messages tell the
    // two apart.
    if (messages.Count() > 0 || !theDatabase.ReachedEnd())
        throw Refusal("reading the catalogue failed after " + std::to_string(rows) +
                      " rows: " + messages.Last());
    // Reached only after a complete read, so JSON cut short on standard output lacks its closing
    // bracket.
    writer.End();
    return rows;
}
}  // namespace

// Checks the options before the database is opened; a UsageError passes to the caller, while
// Refusal and Interrupted are handled here.
int Export(const Options& options) {
    std::string format = options.Value("format");
    if (!format.empty() && format != "csv" && format != "json")
        throw UsageError("--format is csv or json, not '" + format + "'");
    if (options.operands.size() > 1)
        throw UsageError("export writes one file; give at most one FILE");
    const std::string path = options.operands.empty() ? "-" : options.operands[0];
    if (format.empty()) {
        // The path "-" has no extension, so standard output gets CSV unless --format says
        // otherwise.
        const std::string extension = std::filesystem::path(path).extension().string();
        format = extension == ".json" || extension == ".JSON" ? "json" : "csv";
    }

    if (!Opened(theDatabase, kCommand, store::ReadConnectionSettings().server))
        return kExitRefused;
    StoreMessages messages;
    CatchStops();
    Progress progress("exporting");
    std::uint64_t rows = 0;
    try {
        // Lives inside the try, so its destructor has removed the temporary file before a handler
        // reports or ends the process by signal.
        std::unique_ptr<PendingFile> file;
        if (path != "-")
            file = std::make_unique<PendingFile>(path);
        std::FILE* out = file ? file->File() : stdout;
        if (format == "json") {
            JsonWriter writer(out);
            rows = WriteAll(writer, out, messages, progress);
        } else {
            CsvWriter writer(out);
            rows = WriteAll(writer, out, messages, progress);
        }
        if (file) {
            file->Finish();
        } else if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            throw Refusal(std::string("cannot write to standard output: ") + std::strerror(errno));
        }
    } catch (const Refusal& refusal) {
        progress.Clear();
        Say(kCommand, refusal.what());
        return kExitRefused;
    } catch (const Interrupted& stop) {
        progress.Clear();
        Say(kCommand, path == "-" ? "interrupted; the output is incomplete"
                                  : "interrupted; no file was written");
        EndBySignal(stop.signal);
    }
    progress.Clear();
    Say(kCommand, std::to_string(rows) + (rows == 1 ? " row" : " rows") + " written in " +
                      Duration(progress.Seconds()));
    return kExitOk;
}

}  // namespace transfer
