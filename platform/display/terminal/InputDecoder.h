#pragma once
// Turns the bytes a terminal sends into input events: UTF-8 text, control keys, the
// xterm/VT escape sequences of special keys (with modifiers), SGR and X10 mouse reports
// focus reports, and bracketed paste (the text between the paste marks comes as one Paste
// event, never as keys). Byte-fed: no terminal, no clock of its own. An unfinished sequence
// waits for more bytes until the caller says none came in time (Expire), or until bytes
// come that arrived later than its wait, which is how a lone Esc is told apart from the
// start of a sequence. Text is UTF-8, or the locale's multibyte codeset when told so.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display/Display.h"

namespace display::terminal {

// How long a lone ESC waits for the rest of a sequence before it counts as Esc: short
// enough that Escape answers at once to a person, long enough for a sequence a slow link
// (ssh, a loaded multiplexer) has split right after its ESC.
inline constexpr std::chrono::milliseconds kEscapeDelay{100};
// How long the rest of a sequence that has begun (ESC [, part of a character, a paste) is
// waited for: long enough for a slow link.
inline constexpr std::chrono::milliseconds kSequenceDelay{1000};

class InputDecoder {
  public:
    // Text bytes in the locale's codeset (LC_CTYPE, through mbrtowc) rather than UTF-8.
    void SetLocaleText(bool locale) { m_localeText = locale; }
    void Feed(std::string_view bytes);
    // Bytes that arrived at `at`: what waited before them is first taken as it stands
    // when they came after its wait was over (Escape, then the key typed later).
    void Feed(std::string_view bytes, std::chrono::milliseconds at);
    // While Pending: when what waits counts as complete if nothing else arrives.
    std::chrono::milliseconds Deadline() const {
        return m_lastByte + (LoneEscape() ? kEscapeDelay : kSequenceDelay);
    }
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
    std::chrono::milliseconds m_lastByte{0};
};

}  // namespace display::terminal
