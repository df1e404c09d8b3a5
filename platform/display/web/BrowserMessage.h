#pragma once
// What the page sends: one JSON object per WebSocket message, saying what the person did
// (a pointer press, release or move at a point in dialog units, the wheel, a key, text).
// Decoding turns it into the display's input events, or refuses it whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/Display.h"
#include "platform/display/web/Protocol.h"

namespace display::web {

// The largest message the page may send (a paste included), in bytes.
inline constexpr std::size_t kMaxBrowserMessage = protocol::kMaxPageMessageBytes;

struct Decoded {
    std::vector<InputEvent> events;
    std::string error;  // why it was refused; empty when it was not
    bool Refused() const { return !error.empty(); }
};

Decoded DecodeBrowserMessage(std::string_view message);

}  // namespace display::web
