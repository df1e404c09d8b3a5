#pragma once
// A display for tests: its input comes from a Script, its clock is the script's, and
// every frame it is shown is kept by the script (as cells and as text).

#include <memory>

#include "platform/display/Display.h"
#include "platform/display/scripted/Script.h"

namespace display {

class ScriptedDisplay : public Display {
  public:
    explicit ScriptedDisplay(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    Size GetSize() const override { return m_script->size(); }
    void Present(const Frame& frame) override { m_script->Presented(frame); }
    std::optional<InputEvent> WaitInput(std::chrono::milliseconds timeout) override {
        return m_script->Next(timeout);
    }
    std::chrono::milliseconds Now() const override { return m_script->Now(); }
    void Beep() override { m_script->Beeped(); }

    Script& script() { return *m_script; }

  private:
    std::shared_ptr<Script> m_script;
};

}  // namespace display
