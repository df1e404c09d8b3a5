#pragma once
// The display of one browser session: the program runs on it as on the terminal, but it
// is shown scenes of real controls, sent to the page through the web server, and its
// input is what the page reports. When the server closes the pipe the input is gone.

#include <deque>
#include <memory>

#include "platform/display/Display.h"
#include "platform/display/web/Channel.h"
#include "platform/display/web/MakeWebDisplay.h"
#include "platform/display/web/SceneEncoder.h"

namespace display::web {

class WebDisplay : public Display {
  public:
    // Takes `fd`, the session's end of the pipe to the server.
    explicit WebDisplay(int fd);
    ~WebDisplay() override;

    // The framework lays the sheet out on this many cells; the page fits it to its own
    // width, so the size never changes.
    Size GetSize() const override { return {80, 24}; }
    void Present(const Frame&) override {}
    bool WantsScene() const override { return true; }
    void PresentScene(const Scene& scene) override;
    std::optional<InputEvent> WaitInput(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds Now() const override;
    void Beep() override;
    std::vector<int> WaitFds() const override { return {m_fd}; }

  private:
    void Send(const std::string& message);
    void Take(const Packet& frame);
    void Gone(const char* why);

    int m_fd;
    PacketReader m_reader;
    SceneEncoder m_encoder;
    std::deque<InputEvent> m_pending;
    bool m_gone = false;
};

}  // namespace display::web
