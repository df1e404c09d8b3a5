#pragma once
// Turns the bytes a terminal sends into input events: UTF-8 text, control keys, the
// xterm/VT escape sequences of special keys (with modifiers), SGR and X10 mouse reports
// focus reports, and bracketed paste (the text between the paste marks comes as one Paste
// event, never as keys). Byte-fed: no terminal, no clock. An unfinished sequence waits for
// more bytes until the caller says none came in time (Expire), which is how a lone Esc is
// told apart from the start of a sequence. Text is UTF-8, or the locale's multibyte
// codeset when told so.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display/Display.h"

namespace display::terminal {

class InputDecoder {
  public:
    // Text bytes in the locale's codeset (LC_CTYPE, through mbrtowc) rather than UTF-8.
    void SetLocaleText(bool locale) { m_localeText = locale; }
    void Feed(std::string_view bytes);
    // No more bytes came in time: whatever waits is taken as it stands (a lone ESC is
    // Escape, ESC plus a key is Alt+key, a cut-off sequence is dropped).
    void Expire();
    // Bytes are waiting for the rest of their sequence.
    bool Pending() const { return !m_buffer.empty() || m_inPaste; }
    // Only a lone ESC waits: the one case where a short wait tells a key from a sequence.
    // Anything longer (ESC [, a part of a character, a paste) has begun and waits long.
    bool LoneEscape() const { return !m_inPaste && m_buffer == "\x1b"; }
    bool HasEvents() const { return !m_events.empty(); }
    std::optional<InputEvent> Take();

  private:
    void Decode(bool final);
    // Inside a paste: takes text up to the end mark; answers the bytes used.
    std::size_t DecodePaste(std::string_view rest, bool final);
    void AppendText(std::string_view bytes, bool final, std::size_t& used);
    void EmitPaste();

    std::string m_buffer;
    std::deque<InputEvent> m_events;
    bool m_localeText = false;
    bool m_inPaste = false;
    std::u32string m_paste;
};

}  // namespace display::terminal
