#pragma once
// The phones (and other browsers) paired with the web server, so that one pairing lasts
// across restarts of the server and of the browser. Each device holds a random secret in
// its cookie; the server keeps only the secret's SHA-256, in a file of the user's state
// folder (mode 0600, replaced whole on every change), with the device's name and when it
// was paired and last used. A device unused for kLifetime is forgotten.
//
// The running server and `quendrix --web-revoke` share the file: every change is made
// under a lock on it, and every check re-reads it when it has changed, so a revocation
// counts at once.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct Device {
    std::string id;    // short and public: what --web-devices shows and --web-revoke takes
    std::string hash;  // hexadecimal SHA-256 of the secret
    std::string name;
    std::int64_t issued = 0;  // seconds since the epoch
    std::int64_t lastUsed = 0;
};

// What a browser is called in the list, from its User-Agent ("Chrome on Android").
std::string DeviceName(std::string_view userAgent);

class Devices {
  public:
    static constexpr std::chrono::seconds kLifetime = std::chrono::days(90);

    // $XDG_STATE_HOME/quendrix/web-devices; empty when the user has no home.
    static std::filesystem::path DefaultFile();
    explicit Devices(std::filesystem::path file);

    // Pairs a new device; answers its credential (the cookie's value), or nothing with
    // `why` set when it could not be stored.
    std::optional<std::string> Pair(std::string_view name, std::string& why);
    // The id of the paired, unexpired device whose credential this is; marks it used.
    std::optional<std::string> Check(std::string_view credential);
    // Whether the device is still paired and unexpired.
    bool Paired(const std::string& id);
    // The paired, unexpired devices, oldest first; `why` set when the file is unreadable.
    std::vector<Device> List(std::string& why);
    enum class Revoked { Done, Unknown, Failed };
    // The device's name is put in `name` when it was found.
    Revoked Revoke(std::string_view id, std::string& name, std::string& why);

    static std::int64_t Now();

  private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t modified = 0;
        off_t size = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const struct stat& st);
    // Re-reads the file when it has changed since the last read.
    bool Refresh(std::string& why);
    bool Read(std::vector<Device>& into, Stamp& stamp, std::string& why) const;
    // Re-reads, changes and writes back the list under the file's lock.
    template <typename Change>
    bool Update(Change change, std::string& why);
    bool Write(const std::vector<Device>& devices, std::string& why);
    static bool Expired(const Device& device, std::int64_t now);

    std::filesystem::path m_file;
    std::vector<Device> m_devices;
    Stamp m_stamp;
    bool m_loaded = false;
};

}  // namespace web
