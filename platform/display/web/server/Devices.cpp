/*
 * Keeps the list of paired devices in a text file, one tab-separated line each, with a copy in
 * memory that Refresh renews when the file's stamp differs. Pair, Revoke and the recording of a
 * last use go through Update, which locks, reads the file afresh, applies a callback and has Write
 * replace the file. Check, Paired and List answer from the copy after a Refresh, and Check calls
 * Update only when the recorded use is old enough. The lock orders processes, not threads sharing
 * one Devices, whose members have no mutex.
 */
#include "platform/display/web/server/Devices.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/diagnostics/Log.h"
#include "platform/diagnostics/ReadAll.h"
#include "platform/diagnostics/UserFolders.h"
#include "platform/display/web/server/Access.h"

namespace web {
namespace {

// In hexadecimal these sizes double: an id has 8 digits and a secret 64, so a credential with its
// dot is 73 characters long.
constexpr std::size_t kIdBytes = 4;
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kNameMost = 60;
// Last use is kept to the minute: a write per request would be a write per key.
constexpr std::int64_t kUseResolution = 60;
// Read skips lines starting with '#', so this text is not taken for a device. Write puts it back
// each time, and other '#' lines do not survive a rewrite.
constexpr const char* kHeader =
    "# Quendrix paired devices: id, SHA-256 of the secret, paired, "
    "last used (seconds since 1970), name. Revoke one with quendrix "
    "--web-revoke=ID.\n";

void Log(const std::string& text) {
    diag::Write("web devices", text);
}

// Answers 64 lower-case digits, the form ParseLine demands, or an empty string when the digest
// fails; Pair has to catch that before storing it.
std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(kDigits[digest[i] >> 4]);
        out.push_back(kDigits[digest[i] & 15]);
    }
    return out;
}

bool IsHex(std::string_view text, std::size_t size) {
    return text.size() == size && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool ParseTime(std::string_view text, std::int64_t& out) {
    const char* end = text.data() + text.size();
    // The whole field must be a number: \"12x\" stops at the x, short of the end, and is refused.
    // \"-5\" parses but fails the sign test.
    return !text.empty() && std::from_chars(text.data(), end, out).ptr == end && out >= 0;
}

// One line of the file, or nothing when it is not one of ours.
std::optional<Device> ParseLine(std::string_view line) {
    std::vector<std::string_view> fields;
    // Four tabs end the id, hash, pairing time and last use; whatever follows is the name. Being
    // last, the name needs no terminator of its own.
    for (int i = 0; i < 4; ++i) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    Device device;
    device.id = std::string(fields[0]);
    device.hash = std::string(fields[1]);
    device.name = std::string(line);
    if (!IsHex(device.id, kIdBytes * 2) || !IsHex(device.hash, 64) ||
        !ParseTime(fields[2], device.issued) || !ParseTime(fields[3], device.lastUsed))
        return std::nullopt;
    return device;
}

// Printable and on one line, whatever the browser sent.
std::string CleanName(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (out.size() >= kNameMost)
            break;
        // Dropping tabs and newlines also keeps a name from adding fields or lines to the file.
        // Bytes from 0x7f up go too, so accented letters vanish rather than being replaced.
        if (byte >= 0x20 && byte < 0x7f)
            out.push_back(c);
    }
    return out.empty() ? "a browser" : out;
}

// Held while the list is read, changed and written back, by the server or the command.
class FileLock {
  public:
    // The lock is on a file of its own because Write renames a new file over the list: a lock on
    // the list itself would stay with the replaced inode, and the next process would lock the new
    // one at the same time. Opening creates the file if needed, and flock waits until another
    // holder is done.
    explicit FileLock(const std::filesystem::path& file)
        : m_fd(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Closing the descriptor releases the lock; the lock file itself stays for the next holder.
    ~FileLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd;
};

}  // namespace

std::string DeviceName(std::string_view agent) {
    struct Mark {
        std::string_view in, name;
    };
    // Order matters: Edge and Opera say Chrome too, Chrome says Safari, phones say Linux.
    static constexpr Mark kBrowsers[] = {
        {"Firefox/", "Firefox"},
        {"FxiOS/", "Firefox"},
        {"Edg", "Edge"},
        {"OPR/", "Opera"},
        {"SamsungBrowser/", "Samsung Internet"},
        {"CriOS/", "Chrome"},
        {"Chrome/", "Chrome"},
        {"Safari/", "Safari"},
    };
    static constexpr Mark kSystems[] = {
        {"Android", "Android"}, {"iPhone", "iPhone"}, {"iPad", "iPad"},   {"Windows", "Windows"},
        {"Mac OS X", "macOS"},  {"CrOS", "ChromeOS"}, {"Linux", "Linux"},
    };
    // The first mark found wins, so the specific ones stand ahead. An Android phone's text holds
    // both \"Linux\" and \"Android\" and gives Android; an iPhone's holds \"like Mac OS X\" too
    // and gives iPhone.
    auto find = [&](const auto& marks) -> std::string_view {
        for (const Mark& mark : marks) {
            if (agent.find(mark.in) != std::string_view::npos)
                return mark.name;
        }
        return {};
    };
    const std::string_view browser = find(kBrowsers), system = find(kSystems);
    // With neither part known, the agent text itself becomes the name, cut to kNameMost; an empty
    // one ends up as \"a browser\".
    if (browser.empty() && system.empty())
        return CleanName(agent);
    if (browser.empty() || system.empty())
        return std::string(browser.empty() ? system : browser);
    return std::string(browser) + " on " + std::string(system);
}

std::filesystem::path Devices::DefaultFile() {
    const std::filesystem::path folder = diag::ProgramFolder(diag::UserFolder::State);
    // An empty folder stays an empty path instead of becoming a relative \"web-devices\" in the
    // working directory; Update refuses to write to an empty path.
    return folder.empty() ? folder : folder / "web-devices";
}

Devices::Devices(std::filesystem::path file) : m_file(std::move(file)) {}

std::int64_t Devices::Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool Devices::Expired(const Device& device, std::int64_t now) {
    // The limit counts from the last use, not from pairing, and is itself still allowed: at
    // exactly 90 days, 7,776,000 seconds, a device is valid, and one second later it is not.
    return now - device.lastUsed > kLifetime.count();
}

// A replaced file normally differs in inode, and one edited in place in its time, kept to the
// nanosecond, or its size.
Devices::Stamp Devices::StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            st.st_size};
}

bool Devices::Read(std::vector<Device>& into, Stamp& stamp, std::string& why) const {
    into.clear();
    // This default stamp, with size -1, is what a missing file leaves behind; no existing file can
    // match it.
    stamp = {};
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;  // nothing paired yet
        why = "cannot read " + m_file.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = m_file.string() + " is not a regular file";
        return false;
    }
    // Taken from the open descriptor, so the stamp belongs to the file being read even if another
    // is renamed over the path meanwhile.
    stamp = StampOf(st);
    std::string text;
    if (const int error = diag::ReadAll(fd, text); error != 0) {
        ::close(fd);
        why = "cannot read " + m_file.string() + ": " + std::strerror(error);
        return false;
    }
    ::close(fd);
    std::istringstream lines(text);
    bool strange = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.starts_with('#'))
            continue;
        if (std::optional<Device> device = ParseLine(line))
            into.push_back(std::move(*device));
        else
            strange = true;
    }
    // Skipping a line is not a failure, but Update writes back only the devices read here, so the
    // next write removes such lines from the file.
    if (strange)
        Log("lines of " + m_file.string() + " that are no device were skipped");
    return true;
}

bool Devices::Refresh(std::string& why) {
    struct stat st {};
    Stamp now;
    // When stat fails, `now` keeps the default stamp. That equals the one Read leaves for a
    // missing file, so a list known to be absent is not opened again on each call.
    if (::stat(m_file.c_str(), &st) == 0) {
        now = StampOf(st);
    }
    if (m_loaded && now == m_stamp)
        return true;
    // Read into locals, so that a failure leaves the old list and stamp as they were; callers must
    // still go by the false result and not use m_devices.
    std::vector<Device> devices;
    Stamp stamp;
    if (!Read(devices, stamp, why))
        return false;
    m_devices = std::move(devices);
    m_stamp = stamp;
    m_loaded = true;
    return true;
}

// To be called with the FileLock held, as Update does; otherwise a change made by another process
// since the read would be overwritten.
bool Devices::Write(const std::vector<Device>& devices, std::string& why) {
    std::string text = kHeader;
    for (const Device& d : devices) {
        text += d.id + "\t" + d.hash + "\t" + std::to_string(d.issued) + "\t" +
                std::to_string(d.lastUsed) + "\t" + d.name + "\n";
    }
    // A new file beside the old one, renamed over it: a reader sees the old list or the
    // new one, never half of either, and a crash leaves the old one.
    std::string temporary = m_file.string() + ".XXXXXX";
    // mkostemp puts the name it chose into `temporary` itself, which the rename and unlink below
    // rely on. The file has to be in the same folder because rename cannot cross file systems.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        why = "cannot write beside " + m_file.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size();) {
        // A write may take only part of the text, so `at` moves on by what was taken; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            at += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name pointing
    // at an incomplete file.
    if (ok)
        ok = ::fsync(fd) == 0;
    const int error = errno;
    // The close stands first in the expression so that it runs even when writing has already
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), m_file.c_str()) != 0)
        ok = false;
    if (!ok) {
        why = "cannot write " + m_file.string() + ": " + std::strerror(error ? error : errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// `change` gets the unexpired devices and answers whether to write them. When it answers false,
// Update still returns true and the file stays as it is, so callers learn what happened from
// variables their callback captured. Expired devices leave the file only along with some other
// change.
template <typename Change>
bool Devices::Update(Change change, std::string& why) {
    if (m_file.empty()) {
        why = "there is no home folder to keep paired devices in";
        return false;
    }
    // The folder must exist before the lock file can be created in it.
    if (const std::error_code error = diag::MakePrivateFolders(m_file.parent_path())) {
        why = "cannot make " + m_file.parent_path().string() + ": " + error.message();
        return false;
    }
    const FileLock lock(m_file);
    if (!lock.Held()) {
        why = "cannot lock " + m_file.string() + ": " + std::strerror(errno);
        return false;
    }
    // Read again under the lock instead of starting from m_devices: another process may have
    // written since the last Refresh, and its change would be lost.
    std::vector<Device> devices;
    Stamp stamp;
    if (!Read(devices, stamp, why))
        return false;
    const std::int64_t now = Now();
    std::erase_if(devices, [now](const Device& d) { return Expired(d, now); });
    if (!change(devices))
        return true;  // nothing to write
    if (!Write(devices, why))
        return false;
    m_loaded = false;  // the next check reads what was written
    return Refresh(why);
}

std::optional<std::string> Devices::Pair(std::string_view name, std::string& why) {
    std::string secret, id;
    try {
        secret = RandomHex(kSecretBytes);
        id = RandomHex(kIdBytes);
    } catch (const std::exception& e) {
        why = e.what();
        return std::nullopt;
    }
    // Only the hash goes to the file. The secret itself is in the returned credential and nowhere
    // else, so it cannot be shown again later.
    const std::string hash = Sha256Hex(secret);
    if (hash.empty()) {
        why = "no SHA-256 from the crypto library";
        return std::nullopt;
    }
    bool clash = false;
    const bool ok = Update(
        [&](std::vector<Device>& devices) {
            clash = std::any_of(devices.begin(), devices.end(),
                                [&](const Device& d) { return d.id == id; });
            if (clash)
                return false;
            const std::int64_t now = Now();
            // Appending keeps the file in order of pairing, which is the order List gives.
            devices.push_back({id, hash, CleanName(name), now, now});
            return true;
        },
        why);
    if (!ok)
        return std::nullopt;
    // Update has returned by now and let go of the lock. Calling Pair from inside the callback
    // would wait forever, since a second flock through another descriptor conflicts even within
    // one process.
    if (clash)
        return Pair(name, why);  // one in four thousand million: draw again
    Log("device " + id + " (" + CleanName(name) + ") was paired");
    return id + "." + secret;
}

std::optional<std::string> Devices::Check(std::string_view credential) {
    const auto dot = credential.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string id(credential.substr(0, dot));
    const std::string_view secret = credential.substr(dot + 1);
    // The exact shape is required before the file is looked at, so only 8 hexadecimal digits can
    // reach the log messages below as an id.
    if (!IsHex(id, kIdBytes * 2) || !IsHex(secret, kSecretBytes * 2))
        return std::nullopt;
    std::string why;
    if (!Refresh(why)) {
        Log(why);
        return std::nullopt;
    }
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [&](const Device& d) { return d.id == id; });
    const std::int64_t now = Now();
    if (it == m_devices.end() || Expired(*it, now) || !SameSecret(Sha256Hex(secret), it->hash))
        return std::nullopt;
    // A use 59 seconds after the recorded one writes nothing; at 60 seconds the file is rewritten
    // with the new time.
    if (now - it->lastUsed >= kUseResolution) {
        // Update may replace m_devices, which leaves `it` dangling; from here on only the copied
        // `id` is used. If the device has gone from the file, the loop matches nothing and the
        // Paired test below refuses it.
        const bool ok = Update(
            [&](std::vector<Device>& devices) {
                for (Device& d : devices) {
                    if (d.id == id)
                        d.lastUsed = now;
                }
                return true;
            },
            why);
        // The device stays paired for now; only its last use went unrecorded.
        if (!ok)
            Log("the last use of device " + id + " was not recorded: " + why);
        if (!Paired(id))
            return std::nullopt;  // revoked while this request came in
    }
    return id;
}

// Does not renew the last use, so asking repeatedly will not keep a device from expiring. A file
// that cannot be read counts as not paired.
bool Devices::Paired(const std::string& id) {
    std::string why;
    if (!Refresh(why)) {
        Log(why);
        return false;
    }
    const std::int64_t now = Now();
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const Device& d) { return d.id == id && !Expired(d, now); });
}

std::vector<Device> Devices::List(std::string& why) {
    if (!Refresh(why))
        return {};
    // Expired devices are taken out of a copy; m_devices goes on mirroring the file as its stamp
    // describes it.
    std::vector<Device> devices = m_devices;
    const std::int64_t now = Now();
    std::erase_if(devices, [now](const Device& d) { return Expired(d, now); });
    return devices;
}

Devices::Revoked Devices::Revoke(std::string_view id, std::string& name, std::string& why) {
    bool found = false;
    const bool ok = Update(
        [&](std::vector<Device>& devices) {
            const auto it = std::find_if(devices.begin(), devices.end(),
                                         [&](const Device& d) { return d.id == id; });
            found = it != devices.end();
            if (found) {
                name = it->name;
                devices.erase(it);
            }
            // An unknown id answers false, so nothing is written and Update still succeeds;
            // `found` then separates Unknown from Done.
            return found;
        },
        why);
    // Tested before `found`, which is already true when the device was in the list but writing the
    // shorter list failed.
    if (!ok)
        return Revoked::Failed;
    if (found)
        Log("device " + std::string(id) + " was revoked");
    return found ? Revoked::Done : Revoked::Unknown;
}

}  // namespace web
