#pragma once
// Drives the framework through the scripted display. Each step is queued now and
// played inside the modal loops; the helpers (tap the control with id N, type into a
// field, hold a list row, choose a menu item, ...) work out their raw input when they
// are played, from the windows on the screen at that moment. Readers tell what the
// user would see. When the script runs out the display answers Hangup, which closes
// every modal window, so a test never hangs.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/scripted/Script.h"
#include "platform/framework/CWnd.h"
#include "platform/shell/Shell.h"

namespace testing_support {

class ScriptDriver {
  public:
    // Sets up the framework's module (once per process), makes the scripted display the
    // current one and records message boxes and SHFullScreen calls.
    explicit ScriptDriver(display::Size size = {80, 24});
    ~ScriptDriver();
    ScriptDriver(const ScriptDriver&) = delete;
    ScriptDriver& operator=(const ScriptDriver&) = delete;

    // Raw input.
    ScriptDriver& Key(display::Key key, std::uint8_t modifiers = display::ModNone);
    ScriptDriver& Char(char32_t c, std::uint8_t modifiers = display::ModNone);
    ScriptDriver& Type(std::wstring_view text);  // '\n' is Enter, '\t' is Tab
    ScriptDriver& Press(int x, int y, display::MouseButton button = display::MouseButton::Left);
    ScriptDriver& Release(int x, int y, display::MouseButton button = display::MouseButton::Left);
    ScriptDriver& Move(int x, int y);
    ScriptDriver& Click(int x, int y);
    ScriptDriver& Wheel(int x, int y, bool up);
    // The list at the cell scrolled by a display that scrolls it itself (a browser).
    ScriptDriver& ScrollTo(int x, int y, int top);
    ScriptDriver& Wait(std::chrono::milliseconds time);
    ScriptDriver& Resize(int width, int height);
    ScriptDriver& FocusIn();
    ScriptDriver& FocusOut();
    ScriptDriver& Hangup();
    // Runs in the middle of the modal loop, after the latest frame was shown.
    ScriptDriver& Check(std::function<void()> check);

    // Helpers, worked out when played. A helper that cannot find its target fails the
    // test and plays nothing.
    ScriptDriver& Tap(int id);  // a click on the control's middle
    ScriptDriver& TypeInto(int id,
                           std::wstring_view text);  // tabs to it (its text selected), types
    ScriptDriver& TapRow(int id, int row);
    ScriptDriver& TapHoldRow(int id, int row);  // held 600 ms without moving
    ScriptDriver& RightClickRow(int id, int row);
    ScriptDriver& ChooseMenuItem(std::wstring text);
    ScriptDriver& DismissMenu();
    ScriptDriver& DismissMessageBox();
    ScriptDriver& SelectTab(int index);  // a click on the tab
    ScriptDriver& CloseSheet();          // a click on the close box

    // Readers.
    std::string ScreenText() const;
    const display::Frame& LastFrame() const;
    int FramesPresented() const;
    // The shown control with the id in the topmost modal window, or nullptr.
    static CWnd* Control(int id);
    static std::wstring ControlText(int id);
    static std::optional<std::wstring> MessageBoxText();                       // the box open now
    const std::vector<std::wstring>& MessageBoxes() const { return m_boxes; }  // every box shown
    int Beeps() const;
    struct FullScreenCall {
        HWND window;
        DWORD flags;
    };
    const std::vector<FullScreenCall>& FullScreenCalls() const { return m_fullScreen; }
    display::Script& script() { return *m_script; }
    bool Exhausted() const { return m_script->Exhausted(); }

  private:
    ScriptDriver& Expand(std::function<std::vector<display::ScriptStep>()> expand);

    std::shared_ptr<display::Script> m_script;
    std::vector<std::wstring> m_boxes;
    std::vector<FullScreenCall> m_fullScreen;
    shell::MessageBoxHandler m_previousBox;
    shell::FullScreenHandler m_previousFullScreen;
};

}  // namespace testing_support
