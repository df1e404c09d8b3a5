/*
 * Lets a test act as the user of the framework's windows: it queues input in a script, which a
 * scripted display plays, and then asks what was shown. Methods with fixed coordinates or keys
 * append their events at once. Those that aim at a control, row, tab or menu item append a
 * function instead, which finds its target and makes the events when it runs, because the window
 * need not exist while the test is still being written out. Such a function reports a missing
 * target as a test failure. The display factory and the two handlers are process-wide, installed
 * by the constructor and given up by the destructor.
 */
#include "tests/support/ScriptDriver.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/display/CurrentDisplay.h"
#include "platform/display/scripted/ScriptedDisplay.h"
#include "platform/framework/CPropertySheet.h"
#include "platform/framework/MessageBox.h"
#include "platform/framework/ModalLoop.h"
#include "platform/framework/ModuleSetup.h"
#include "platform/framework/PopupMenu.h"
#include "platform/framework/WindowSystem.h"

namespace testing_support {

using display::InputEvent;
using display::MouseButton;
using display::ScriptStep;
using Steps = std::vector<ScriptStep>;

namespace {

// Searches depth first and answers the first match. A hidden window ends the search of its whole
// branch, so a control on a page not shown is not found. The parent check keeps a top window from
// matching by its own id.
CWnd* FindShown(CWnd& window, int id) {
    if (!window.IsWindowVisible())
        return nullptr;
    if (window.GetDlgCtrlID() == id && window.GetParent())
        return &window;
    for (CWnd* child : window.Children()) {
        if (CWnd* found = FindShown(*child, id))
            return found;
    }
    return nullptr;
}

// The last modal window is taken as the top one; null when none is open.
CWnd* TopWindow() {
    const std::vector<CWnd*> windows = afx::ModalWindows();
    return windows.empty() ? nullptr : windows.back();
}

// Searches from the top down and passes over windows that are not sheets, so a sheet is still
// found with another dialog above it.
CPropertySheet* TopSheet() {
    const std::vector<CWnd*> windows = afx::ModalWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto* sheet = dynamic_cast<CPropertySheet*>(*it))
            return sheet;
    }
    return nullptr;
}

Steps ClickSteps(int x, int y, MouseButton button = MouseButton::Left) {
    return {ScriptStep::Input(InputEvent::Mouse(InputEvent::Type::MousePress, x, y, button)),
            ScriptStep::Input(InputEvent::Mouse(InputEvent::Type::MouseRelease, x, y, button))};
}

// ItemCell counts from the control's own corner, so the control's place on the screen is added: a
// control at (2, 5) with the row at (1, 3) gives (3, 8). A missing control or a row out of view is
// reported here, and callers need only add no steps.
std::optional<POINT> RowCell(int id, int row) {
    CWnd* control = ScriptDriver::Control(id);
    if (!control) {
        ADD_FAILURE() << "no control " << id << " on the screen";
        return std::nullopt;
    }
    const std::optional<POINT> cell = control->ItemCell(row);
    if (!cell) {
        ADD_FAILURE() << "row " << row << " of control " << id << " is not in view";
        return std::nullopt;
    }
    const afx::Rect rect = control->ScreenCellRect();
    return POINT{rect.x + cell->x, rect.y + cell->y};
}

}  // namespace

ScriptDriver::ScriptDriver(display::Size size) : m_script(std::make_shared<display::Script>(size)) {
    afx::InitializeModule();
    // Done before the handler below is installed, so this call does not appear in m_fullScreen.
    SHFullScreen(nullptr, SHFS_HIDESIPBUTTON);  // each test starts without the request
    // The factory holds its own share of the script rather than the driver, so a display made from
    // it keeps the script alive.
    std::shared_ptr<display::Script> script = m_script;
    display::SetDisplayFactory(
        [script] { return std::make_unique<display::ScriptedDisplay>(script); });
    // The text is noted before the request is passed on, so it is there even while the box is
    // still open. The handler captures this driver, which must therefore stay at its address until
    // the destructor takes the handler out.
    m_previousBox = shell::SetMessageBoxHandler([this](const shell::MessageBoxRequest& request) {
        m_boxes.push_back(request.text);
        return m_previousBox ? m_previousBox(request) : shell::DefaultMessageBox(request);
    });
    // Passes the request to the earlier handler if there is one, and otherwise answers TRUE.
    m_previousFullScreen = shell::SetFullScreenHandler([this](HWND window, DWORD flags) -> BOOL {
        m_fullScreen.push_back({window, flags});
        return m_previousFullScreen ? m_previousFullScreen(window, flags) : TRUE;
    });
}

// Puts back the handlers found at construction. Drivers that overlap must end in reverse order, or
// a handler of one already gone would be installed again.
ScriptDriver::~ScriptDriver() {
    shell::SetMessageBoxHandler(std::move(m_previousBox));
    shell::SetFullScreenHandler(std::move(m_previousFullScreen));
    display::SetDisplayFactory(nullptr);
}

// Like the other input methods, this only queues the event and returns the driver, so a chain of
// calls reads in the order it is played.
ScriptDriver& ScriptDriver::Key(display::Key key, std::uint8_t modifiers) {
    m_script->Add(InputEvent::KeyPress(key, modifiers));
    return *this;
}

ScriptDriver& ScriptDriver::Char(char32_t c, std::uint8_t modifiers) {
    m_script->Add(InputEvent::Char(c, modifiers));
    return *this;
}

// Newline and tab become key presses and not characters: "ab\n" queues a, b and Enter.
ScriptDriver& ScriptDriver::Type(std::wstring_view text) {
    for (wchar_t c : text) {
        if (c == L'\n') {
            Key(display::Key::Enter);
        } else if (c == L'\t') {
            Key(display::Key::Tab);
        } else {
            Char(static_cast<char32_t>(c));
        }
    }
    return *this;
}

ScriptDriver& ScriptDriver::Press(int x, int y, MouseButton button) {
    m_script->Add(InputEvent::Mouse(InputEvent::Type::MousePress, x, y, button));
    return *this;
}

ScriptDriver& ScriptDriver::Release(int x, int y, MouseButton button) {
    m_script->Add(InputEvent::Mouse(InputEvent::Type::MouseRelease, x, y, button));
    return *this;
}

ScriptDriver& ScriptDriver::Move(int x, int y) {
    m_script->Add(InputEvent::Mouse(InputEvent::Type::MouseMove, x, y));
    return *this;
}

ScriptDriver& ScriptDriver::Click(int x, int y) {
    return Press(x, y).Release(x, y);
}

ScriptDriver& ScriptDriver::Wheel(int x, int y, bool up) {
    m_script->Add(
        InputEvent::Mouse(up ? InputEvent::Type::WheelUp : InputEvent::Type::WheelDown, x, y));
    return *this;
}

// The wanted top position travels in the event's from field, while x and y say where the pointer
// is.
ScriptDriver& ScriptDriver::ScrollTo(int x, int y, int top) {
    InputEvent event = InputEvent::Mouse(InputEvent::Type::ScrollTo, x, y);
    event.from = top;
    m_script->Add(event);
    return *this;
}

ScriptDriver& ScriptDriver::Wait(std::chrono::milliseconds time) {
    m_script->Add(ScriptStep::Wait(time));
    return *this;
}

ScriptDriver& ScriptDriver::Resize(int width, int height) {
    InputEvent event;
    event.type = InputEvent::Type::Resize;
    event.size = {width, height};
    m_script->Add(event);
    return *this;
}

ScriptDriver& ScriptDriver::FocusIn() {
    InputEvent event;
    event.type = InputEvent::Type::FocusIn;
    m_script->Add(event);
    return *this;
}

ScriptDriver& ScriptDriver::FocusOut() {
    InputEvent event;
    event.type = InputEvent::Type::FocusOut;
    m_script->Add(event);
    return *this;
}

ScriptDriver& ScriptDriver::Hangup() {
    InputEvent event;
    event.type = InputEvent::Type::Hangup;
    m_script->Add(event);
    return *this;
}

// The function runs later, as a step between inputs, so whatever it captures by reference must
// still exist while the script plays.
ScriptDriver& ScriptDriver::Check(std::function<void()> check) {
    m_script->Add(ScriptStep::Check(std::move(check)));
    return *this;
}

// The base of the methods that aim at something on the screen: the function's steps depend on what
// is open at the moment it is called.
ScriptDriver& ScriptDriver::Expand(std::function<Steps()> expand) {
    m_script->Add(ScriptStep::Expand(std::move(expand)));
    return *this;
}

ScriptDriver& ScriptDriver::Tap(int id) {
    return Expand([id]() -> Steps {
        CWnd* control = Control(id);
        if (!control) {
            ADD_FAILURE() << "Tap: no control " << id << " on the screen";
            return {};
        }
        const afx::Rect rect = control->ScreenCellRect();
        // Aims at the middle cell, the left or upper one of two: a control at x 4 and 10 wide is
        // hit at 4 + 9 / 2 = 8. One that is a single cell wide is hit on that cell.
        return ClickSteps(rect.x + (rect.width - 1) / 2, rect.y + (rect.height - 1) / 2);
    });
}

ScriptDriver& ScriptDriver::TypeInto(int id, std::wstring_view text) {
    // A copy, because the view's text may be gone by the time the function runs.
    const std::wstring typed(text);
    return Expand([id, typed]() -> Steps {
        CWnd* control = Control(id);
        if (!control || !control->GetParent()) {
            ADD_FAILURE() << "TypeInto: no control " << id << " on the screen";
            return {};
        }
        Steps steps;
        // The control is reached as a user would reach it, by pressing Tab, with the number of
        // presses worked out from the parent's tab order.
        const std::vector<CWnd*> stops = afx::TabStops(*control->GetParent());
        const auto target = std::find(stops.begin(), stops.end(), control);
        if (target == stops.end()) {
            // Not a tab stop: click it instead.
            const afx::Rect rect = control->ScreenCellRect();
            steps = ClickSteps(rect.x, rect.y);
        } else {
            const auto n = static_cast<int>(stops.size());
            const int to = static_cast<int>(target - stops.begin());
            const auto focus = std::find(stops.begin(), stops.end(), CWnd::GetFocus());
            // With the focus on none of the stops, the first Tab is taken to land on stop 0, so
            // stop number 2 needs three presses.
            int presses = to + 1;
            if (focus != stops.end()) {
                // Counts forward around the ring; adding n keeps the difference from going
                // negative. With 5 stops, the focus on 3 and the target 1, it is (1 - 3 + 5) % 5 =
                // 3 presses: 4, 0, 1.
                presses = (to - static_cast<int>(focus - stops.begin()) + n) % n;
                if (presses == 0)
                    presses = n;  // around once, so it is entered anew
            }
            for (int i = 0; i < presses; ++i)
                steps.push_back(ScriptStep::Input(InputEvent::KeyPress(display::Key::Tab)));
        }
        // Only newline is turned into a key here. A tab is sent as a character, unlike in Type, so
        // it is not a Tab press that would leave the control.
        for (wchar_t c : typed) {
            steps.push_back(ScriptStep::Input(c == L'\n'
                                                  ? InputEvent::KeyPress(display::Key::Enter)
                                                  : InputEvent::Char(static_cast<char32_t>(c))));
        }
        return steps;
    });
}

// The row's cell is looked up when the step runs, so earlier steps may scroll or refill the list.
ScriptDriver& ScriptDriver::TapRow(int id, int row) {
    return Expand([id, row]() -> Steps {
        const std::optional<POINT> cell = RowCell(id, row);
        return cell ? ClickSteps(cell->x, cell->y) : Steps{};
    });
}

ScriptDriver& ScriptDriver::TapHoldRow(int id, int row) {
    return Expand([id, row]() -> Steps {
        const std::optional<POINT> cell = RowCell(id, row);
        if (!cell)
            return {};
        // The wait stands between press and release at the same cell, so the button stays down for
        // 600 ms without moving.
        return {
            ScriptStep::Input(InputEvent::Mouse(InputEvent::Type::MousePress, cell->x, cell->y)),
            ScriptStep::Wait(std::chrono::milliseconds{600}),
            ScriptStep::Input(InputEvent::Mouse(InputEvent::Type::MouseRelease, cell->x, cell->y))};
    });
}

ScriptDriver& ScriptDriver::RightClickRow(int id, int row) {
    return Expand([id, row]() -> Steps {
        const std::optional<POINT> cell = RowCell(id, row);
        return cell ? ClickSteps(cell->x, cell->y, MouseButton::Right) : Steps{};
    });
}

// The text must equal the item's exactly, and the first match is clicked. No open menu and no such
// item are reported as different failures.
ScriptDriver& ScriptDriver::ChooseMenuItem(std::wstring text) {
    return Expand([text]() -> Steps {
        const auto items = afx::OpenMenuItems();
        if (!items) {
            ADD_FAILURE() << "ChooseMenuItem: no menu is open";
            return {};
        }
        for (const afx::OpenMenuItem& item : *items) {
            if (item.text == text)
                return ClickSteps(item.x, item.y);
        }
        ADD_FAILURE() << "ChooseMenuItem: the open menu has no such item";
        return {};
    });
}

// With no menu open the failure is reported and Escape is sent all the same.
ScriptDriver& ScriptDriver::DismissMenu() {
    return Expand([]() -> Steps {
        if (!afx::OpenMenuItems())
            ADD_FAILURE() << "DismissMenu: no menu is open";
        return {ScriptStep::Input(InputEvent::KeyPress(display::Key::Escape))};
    });
}

// Enter is sent only when a box is open, so that it cannot press a button in the window beneath.
ScriptDriver& ScriptDriver::DismissMessageBox() {
    return Expand([]() -> Steps {
        if (!afx::OpenMessageBoxText()) {
            ADD_FAILURE() << "DismissMessageBox: no message box is open";
            return {};
        }
        return {ScriptStep::Input(InputEvent::KeyPress(display::Key::Enter))};
    });
}

ScriptDriver& ScriptDriver::SelectTab(int index) {
    return Expand([index]() -> Steps {
        CPropertySheet* sheet = TopSheet();
        // A missing sheet and a missing tab both end as an empty value and share one message.
        const std::optional<afx::Rect> tab = sheet ? sheet->TabScreenRect(index) : std::nullopt;
        if (!tab) {
            ADD_FAILURE() << "SelectTab: no tab " << index << " on the screen";
            return {};
        }
        return ClickSteps(tab->x + tab->width / 2, tab->y);
    });
}

ScriptDriver& ScriptDriver::CloseSheet() {
    return Expand([]() -> Steps {
        CPropertySheet* sheet = TopSheet();
        const std::optional<afx::Rect> box = sheet ? sheet->CloseBoxScreenRect() : std::nullopt;
        if (!box) {
            ADD_FAILURE() << "CloseSheet: no sheet on the screen";
            return {};
        }
        // Clicks one cell to the right of the box's left edge, on its first row.
        return ClickSteps(box->x + 1, box->y);
    });
}

std::string ScriptDriver::ScreenText() const {
    return display::FrameText(m_script->LastFrame());
}

const display::Frame& ScriptDriver::LastFrame() const {
    return m_script->LastFrame();
}

int ScriptDriver::FramesPresented() const {
    return m_script->FramesPresented();
}

// Looks only in the top modal window, so a control of a dialog beneath it counts as absent, as
// does one that is hidden.
CWnd* ScriptDriver::Control(int id) {
    CWnd* top = TopWindow();
    return top ? FindShown(*top, id) : nullptr;
}

// A missing control also gives an empty string, but with a test failure, which tells it from a
// control that holds no text.
std::wstring ScriptDriver::ControlText(int id) {
    CWnd* control = Control(id);
    if (!control) {
        ADD_FAILURE() << "ControlText: no control " << id << " on the screen";
        return {};
    }
    CString text;
    control->GetWindowText(text);
    return text.Str();
}

// Answers for the box open now, so it is of use inside a Check; the texts of boxes already closed
// remain in m_boxes.
std::optional<std::wstring> ScriptDriver::MessageBoxText() {
    return afx::OpenMessageBoxText();
}

int ScriptDriver::Beeps() const {
    return m_script->Beeps();
}

}  // namespace testing_support
