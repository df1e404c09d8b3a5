#pragma once
// The dialog manager of one modal window: it routes keys (the window's own keys first,
// then Tab and Shift+Tab, then the focused control and its parents) and the mouse (hit
// testing, capture, the press-and-hold timing, the wheel). Controls answer whether they
// handled an input; what nobody takes is dropped, never turned into a command.

#include <chrono>
#include <optional>

#include "platform/display/Display.h"
#include "platform/framework/CWnd.h"

namespace afx {

inline constexpr std::chrono::milliseconds kHoldTime{500};

class InputRouter {
  public:
    explicit InputRouter(CWnd& top) : m_top(top) {}

    void Handle(const display::InputEvent& event, std::chrono::milliseconds now);
    // When the press-and-hold timer runs out, if it runs.
    std::optional<std::chrono::milliseconds> Deadline() const;
    void TimeReached(std::chrono::milliseconds now);

    // The window whose tab stops Tab walks through.
    CWnd* FocusScope() const;

  private:
    void HandleKey(const display::InputEvent& event);
    void HandlePaste(const display::InputEvent& event);
    void HandleMouse(const display::InputEvent& event, std::chrono::milliseconds now);
    void MoveFocus(bool backwards);
    void Deliver(CWnd& window, MouseInput::Kind kind, const display::InputEvent& at,
                 display::MouseButton button, bool afterHold);
    void FireHold();

    struct Press {
        bool active = false;
        HWND window = nullptr;
        int x = 0, y = 0;
        std::chrono::milliseconds at{0};
        display::MouseButton button = display::MouseButton::Left;
        bool moved = false;
        bool held = false;
        bool units = false;  // x and y are dialog units
    };
    CWnd& m_top;
    Press m_press;
};

}  // namespace afx
