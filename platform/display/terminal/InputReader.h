#pragma once
// Reads the terminal as its bytes come, on a thread of its own, and keeps each piece with
// the time it arrived. The program's logic stays on its one thread and takes the pieces
// when it looks; however late it looks (a long store call), the decoder still sees which
// bytes came together and which came apart, so an Escape typed before a key stays two
// keys. The reader only reads: it never decodes, draws or calls into the program.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace display::terminal {

class InputReader {
  public:
    struct Piece {
        std::string bytes;
        std::chrono::milliseconds at;  // on the steady clock, as TerminalDisplay::Now
    };

    // Starts reading `fd` (not owned); Running says whether the thread could start.
    explicit InputReader(int fd);
    // Stops the thread; bytes not read stay in the terminal.
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    bool Running() const { return m_thread.joinable(); }
    // Readable while pieces (or the end) wait to be taken.
    int ReadyFd() const { return m_readyRead; }
    // The pieces read since the last call, oldest first.
    std::deque<Piece> Take();
    // Why the terminal can no longer be read (it closed), once every piece before is
    // taken; empty while it can.
    std::string End() const;
    // Bytes have come that are not among the pieces yet (still in the terminal, or being
    // read); a Take after a false answer has every byte that came before the call.
    bool Unread() const;

    static std::chrono::milliseconds Now();

  private:
    void Run();
    void Wake();

    int m_fd;
    int m_readyRead = -1, m_readyWrite = -1;
    int m_stopRead = -1, m_stopWrite = -1;
    mutable std::mutex m_mutex;
    std::deque<Piece> m_pieces;
    std::string m_end;
    bool m_reading = false;
    std::thread m_thread;
};

}  // namespace display::terminal
