#pragma once
// quendrix --web-devices and --web-revoke=ID: the paired devices, seen and revoked from
// the command line while a server runs or not. Each answers the exit status.

#include <ostream>
#include <string>

namespace web {

int ListDevices(std::ostream& out, std::ostream& err);
int RevokeDevice(const std::string& id, std::ostream& out, std::ostream& err);

}  // namespace web
