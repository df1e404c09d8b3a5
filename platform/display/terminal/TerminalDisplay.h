#pragma once
// The display on a real terminal: frames go out through ncurses (only the changes are
// sent) in the locale's character set, input is read from the terminal as it comes (each
// piece with its time, by InputReader) and decoded here,
// resizes, the stop signals and suspends come in through a self-pipe. The terminal is set
// up when the object is made and put back by Restore, at destruction, on a fatal signal
// and before the process stops (Ctrl+Z, SIGTSTP); it is taken again when it continues.

#include <termios.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include <string>

#include "platform/display/Display.h"
#include "platform/display/terminal/Codeset.h"
#include "platform/display/terminal/InputDecoder.h"
#include "platform/display/terminal/InputReader.h"
#include "platform/display/terminal/Palette.h"
#include "platform/display/terminal/Signals.h"

struct screen;  // ncurses' SCREEN

namespace display::terminal {

class TerminalDisplay final : public Display {
  public:
    // Sets up the terminal on `inFd`/`outFd`; nullptr, with a diagnostics entry, when
    // they are not a usable terminal.
    static std::unique_ptr<TerminalDisplay> Open(int inFd, int outFd);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    Size GetSize() const override { return m_size; }
    void Present(const Frame& frame) override;
    std::optional<InputEvent> WaitInput(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds Now() const override;
    void Beep() override;
    void Restore() override;
    std::vector<int> WaitFds() const override;

  private:
    TerminalDisplay(int inFd, int outFd);
    bool Start();
    void Resume();
    void Suspend();
    void TakeSignals();
    // Feeds what the reader has read to the decoder; answers whether there was any.
    bool TakeInput();
    Size QuerySize() const;
    void DrawRow(const Frame& frame, int y, int width);

    int m_inFd;
    int m_outFd;
    std::FILE* m_in = nullptr;
    std::FILE* m_out = nullptr;
    ::screen* m_screen = nullptr;
    termios m_original{};
    std::unique_ptr<Signals> m_signals;
    Palette m_palette;
    Codeset m_codeset;
    std::string m_modesOn;  // the input reports the description describes
    std::string m_modesOff;
    InputDecoder m_decoder;
    std::unique_ptr<InputReader> m_reader;
    std::deque<InputEvent> m_queue;
    Size m_size;
    bool m_active = false;  // the terminal is in program mode
    bool m_hungUp = false;
    bool m_cursorShown = false;
};

// The factory for display::SetDisplayFactory: the terminal on standard input and output.
std::unique_ptr<Display> MakeTerminalDisplay();

}  // namespace display::terminal
