#pragma once
// Turns the bytes a terminal sends into input events: UTF-8 text, control keys, the
// xterm/VT escape sequences of special keys (with modifiers), SGR and X10 mouse reports
// and focus reports. Pure and byte-fed: no terminal, no clock. An unfinished sequence
// waits for more bytes until the caller says none came in time (Expire), which is how a
// lone Esc is told apart from the start of a sequence.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display/Display.h"

namespace display::terminal {

class InputDecoder {
  public:
    void Feed(std::string_view bytes);
    // No more bytes came in time: whatever waits is taken as it stands (a lone ESC is
    // Escape, ESC plus a key is Alt+key, a cut-off sequence is dropped).
    void Expire();
    // Bytes are waiting for the rest of their sequence.
    bool Pending() const { return !m_buffer.empty(); }
    bool HasEvents() const { return !m_events.empty(); }
    std::optional<InputEvent> Take();

  private:
    void Decode(bool final);

    std::string m_buffer;
    std::deque<InputEvent> m_events;
};

}  // namespace display::terminal
