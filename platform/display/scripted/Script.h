#pragma once
// What a scripted display plays and what it saw. Steps play in order: raw input,
// time passing on the virtual clock, checks that run in the middle of a modal loop,
// and expansions that turn into more steps when they are reached (so positions can be
// computed from the screen as it is then). The script outlives any one display, so a
// display made anew goes on where the last one stopped.

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/Display.h"

namespace display {

struct ScriptStep {
    enum class Kind { Input, Wait, Check, Expand };
    Kind kind = Kind::Input;
    InputEvent event;
    std::chrono::milliseconds wait{0};
    std::function<void()> check;
    std::function<std::vector<ScriptStep>()> expand;

    static ScriptStep Input(InputEvent e) {
        ScriptStep s;
        s.event = std::move(e);
        return s;
    }
    static ScriptStep Wait(std::chrono::milliseconds d) {
        ScriptStep s;
        s.kind = Kind::Wait;
        s.wait = d;
        return s;
    }
    static ScriptStep Check(std::function<void()> f) {
        ScriptStep s;
        s.kind = Kind::Check;
        s.check = std::move(f);
        return s;
    }
    static ScriptStep Expand(std::function<std::vector<ScriptStep>()> f) {
        ScriptStep s;
        s.kind = Kind::Expand;
        s.expand = std::move(f);
        return s;
    }
};

class Script {
  public:
    explicit Script(Size size = {80, 24}) : m_size(size) {}

    void Add(ScriptStep step) { m_steps.push_back(std::move(step)); }
    void Add(InputEvent event) { Add(ScriptStep::Input(std::move(event))); }
    bool Exhausted() const { return m_steps.empty(); }
    std::size_t Remaining() const { return m_steps.size(); }

    // What the display reads: the next input, waiting at most `timeout` of virtual time
    // (negative: as long as the script says); nothing when that time passed first.
    // An exhausted script answers Hangup.
    std::optional<InputEvent> Next(std::chrono::milliseconds timeout);

    Size size() const { return m_size; }
    std::chrono::milliseconds Now() const { return m_now; }

    // What the display saw. `observer` sees every frame as it is presented.
    void Presented(const Frame& frame);
    void ObserveFrames(std::function<void(const Frame&)> observer) {
        m_observer = std::move(observer);
    }
    const Frame& LastFrame() const { return m_last; }
    int FramesPresented() const { return m_frames; }
    void Beeped() { ++m_beeps; }
    int Beeps() const { return m_beeps; }
    int Hangups() const { return m_hangups; }

  private:
    std::deque<ScriptStep> m_steps;
    Size m_size;
    std::chrono::milliseconds m_now{0};
    Frame m_last;
    std::function<void(const Frame&)> m_observer;
    int m_frames = 0;
    int m_beeps = 0;
    int m_hangups = 0;
};

// A frame as text: one line per row, continuation cells left out, trailing spaces cut.
std::string FrameText(const Frame& frame);

}  // namespace display
