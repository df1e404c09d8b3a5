/*
 * Prints the paired devices as a table, or removes one by ID, and turns the outcome into an exit
 * status: 0 when done, 1 on failure or an unknown ID. Both commands work on the default device
 * file through a Devices of their own; results go to `out` and failures to `err`.
 */
#include "platform/display/web/server/DeviceCommands.h"

#include <ctime>
#include <iomanip>

#include "platform/display/web/server/Devices.h"

namespace web {
namespace {

// Local time to the minute, as people read a list of their devices.
std::string When(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr)
        return "?";
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) > 0 ? text : "?";
}

}  // namespace

int ListDevices(std::ostream& out, std::ostream& err) {
    Devices devices(Devices::DefaultFile());
    std::string why;
    const std::vector<Device> list = devices.List(why);
    // The list is empty both on failure and when nothing is paired; only `why` tells the two
    // apart, so it is tested first.
    if (!why.empty()) {
        err << "quendrix: " << why << "\n";
        return 1;
    }
    if (list.empty()) {
        out << "No device is paired with the web server.\n";
        return 0;
    }
    // std::left stays in force for the rows below, while setw holds for one item only. An ID of 8
    // digits and a time of 16 characters each leave two spaces before the next column.
    out << std::left << std::setw(10) << "ID" << std::setw(18) << "PAIRED" << std::setw(18)
        << "LAST USED" << std::setw(18) << "EXPIRES"
        << "NAME\n";
    for (const Device& d : list) {
        out << std::setw(10) << d.id << std::setw(18) << When(d.issued) << std::setw(18)
            << When(d.lastUsed) << std::setw(18) << When(d.lastUsed + Devices::kLifetime.count())
            << d.name << "\n";
    }
    return 0;
}

int RevokeDevice(const std::string& id, std::ostream& out, std::ostream& err) {
    Devices devices(Devices::DefaultFile());
    std::string name, why;
    switch (devices.Revoke(id, name, why)) {
        case Devices::Revoked::Done:
            out << "Device " << id << " (" << name
                << ") is revoked; its sessions end, and it has to be paired again.\n";
            return 0;
        case Devices::Revoked::Unknown:
            err << "quendrix: no paired device has the ID '" << id
                << "' (see 'quendrix --web-devices')\n";
            return 1;
        case Devices::Revoked::Failed:
            break;
    }
    err << "quendrix: " << why << "\n";
    return 1;
}

}  // namespace web
