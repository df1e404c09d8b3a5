#pragma once
// The page a browser that is not (or no longer) paired gets in place of the sheet: how
// to pair, and a field for the code the server shows.

#include <string>
#include <string_view>

namespace web {

enum class PairingState {
    New,       // no credential came with the request
    Ended,     // its credential was revoked or expired
    Wrong,     // a pairing code was wrong or no longer valid
    CodesOff,  // too many wrong codes: pairing by code is off
};

std::string PairingPage(PairingState state);

}  // namespace web
