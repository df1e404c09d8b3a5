#include "platform/framework/InputRouter.h"

#include "platform/framework/CDialog.h"
#include "platform/framework/CPropertySheet.h"
#include "platform/framework/WindowSystem.h"

namespace afx {

using display::InputEvent;

void InputRouter::Handle(const InputEvent& event, std::chrono::milliseconds now) {
    switch (event.type) {
        case InputEvent::Type::Key:
            HandleKey(event);
            break;
        case InputEvent::Type::Paste:
        case InputEvent::Type::Replace:
            HandlePaste(event);
            break;
        case InputEvent::Type::MousePress:
        case InputEvent::Type::MouseRelease:
        case InputEvent::Type::MouseMove:
        case InputEvent::Type::WheelUp:
        case InputEvent::Type::WheelDown:
        case InputEvent::Type::ScrollTo:
            HandleMouse(event, now);
            break;
        default:
            break;
    }
}

// The window whose tab stops Tab cycles through: the nearest dialog above the focused control and
// below m_top, else the sheet's active page if it has a window, else m_top itself.
CWnd* InputRouter::FocusScope() const {
    CWnd* focus = CWnd::GetFocus();
    if (focus && IsInside(focus, &m_top)) {
        for (CWnd* w = focus->GetParent(); w && w != &m_top; w = w->GetParent()) {
            if (w->IsKindOf(RUNTIME_CLASS(CDialog)))
                return w;
        }
    }
    if (auto* sheet = dynamic_cast<CPropertySheet*>(&m_top)) {
        if (CPropertyPage* page = sheet->GetActivePage(); page && page->m_hWnd)
            return page;
    }
    return &m_top;
}

void InputRouter::HandleKey(const InputEvent& event) {
    if (m_top.PreTranslateInput(event))
        return;
    // Shift+Tab counts as plain and goes backwards; with Alt or Ctrl held, Tab travels on to the
    // focused control like other keys.
    const bool plainTab =
        event.key == display::Key::Tab && !(event.modifiers & (display::ModAlt | display::ModCtrl));
    if (plainTab) {
        MoveFocus(event.modifiers & display::ModShift);
        return;
    }
    WindowSystem& system = WindowSystem::Get();
    CWnd* focus = system.Focus();
    if (!focus || !IsInside(focus, &m_top) || !focus->IsWindowVisible() ||
        !focus->IsWindowEnabled())
        return;
    // The focused control first, then the windows it sits in.
    for (CWnd* w = focus; w && system.Alive(w); w = w->GetParent()) {
        if (w->HandleKey(event))
            return;
        // m_top is the last window offered the key, even if it has a parent of its own.
        if (w == &m_top)
            break;
    }
}

void InputRouter::HandlePaste(const InputEvent& event) {
    // Text for the focused control alone: no shortcut, no default button, no parent sees it.
    WindowSystem& system = WindowSystem::Get();
    CWnd* focus = system.Focus();
    if (focus && IsInside(focus, &m_top) && focus->IsWindowVisible() && focus->IsWindowEnabled())
        focus->HandleKey(event);
}

void InputRouter::MoveFocus(bool backwards) {
    CWnd* scope = FocusScope();
    if (!scope)
        return;
    CWnd* focus = CWnd::GetFocus();
    // With the focus on a sheet's tab strip the scope is the active page, which doesn't contain
    // the strip, so the search gets null instead of a starting point outside the scope.
    CWnd* next = scope->GetNextDlgTabItem(IsInside(focus, scope) ? focus : nullptr, backwards);
    if (next)
        WindowSystem::Get().SetFocus(next, FocusReason::Dialog);
}

void InputRouter::Deliver(CWnd& window, MouseInput::Kind kind, const InputEvent& at,
                          display::MouseButton button, bool afterHold) {
    const LocalPoint local = LocalCell(window, at.x, at.y, at.units);
    MouseInput input;
    input.kind = kind;
    input.x = local.cell.x;
    input.y = local.cell.y;
    input.button = button;
    input.inside = local.inside;
    input.afterHold = afterHold;
    window.HandleMouse(input);
    // The handler may have destroyed the window, so nothing after the call touches it.
    WindowSystem::Get().Invalidate();
}

void InputRouter::HandleMouse(const InputEvent& event, std::chrono::milliseconds now) {
    // Top-level windows lay themselves out in cells; controls may be placed finer.
    if (m_top.PreTranslateInput(InScreenCells(event)))
        return;
    WindowSystem& system = WindowSystem::Get();
    switch (event.type) {
        case InputEvent::Type::MousePress: {
            m_press = {};
            m_press.units = event.units;
            CWnd* target = WindowAt(m_top, event.x, event.y, event.units);
            if (!target || !target->IsWindowEnabled())
                return;
            if (target->IsTabStop())
                system.SetFocus(target, FocusReason::Mouse);
            if (!system.Alive(target))
                return;
            m_press = {true,         target->m_hWnd, event.x, event.y,    now,
                       event.button, false,          false,   event.units};
            Deliver(*target, MouseInput::Kind::Press, event, event.button, false);
            if (event.button == display::MouseButton::Right)
                FireHold();
            return;
        }
        case InputEvent::Type::MouseMove: {
            if (!m_press.active)
                return;
            CWnd* target = system.Lookup(m_press.window);
            if (!target) {
                m_press = {};
                return;
            }
            // A finger never keeps still to the dialog unit: only leaving the cell counts.
            const InputEvent at = InScreenCells(event);
            InputEvent pressed = event;
            pressed.x = m_press.x;
            pressed.y = m_press.y;
            pressed = InScreenCells(pressed);
            if (at.x != pressed.x || at.y != pressed.y)
                m_press.moved = true;
            Deliver(*target, MouseInput::Kind::Move, event, m_press.button, m_press.held);
            return;
        }
        case InputEvent::Type::MouseRelease: {
            if (!m_press.active)
                return;
            const Press press = m_press;
            m_press = {};
            if (CWnd* target = system.Lookup(press.window)) {
                Deliver(*target, MouseInput::Kind::Release, event, press.button, press.held);
            }
            return;
        }
        case InputEvent::Type::WheelUp:
        case InputEvent::Type::WheelDown:
        case InputEvent::Type::ScrollTo: {
            const auto kind = event.type == InputEvent::Type::WheelUp ? MouseInput::Kind::WheelUp
                              : event.type == InputEvent::Type::WheelDown
                                  ? MouseInput::Kind::WheelDown
                                  : MouseInput::Kind::ScrollTo;
            for (CWnd* w = WindowAt(m_top, event.x, event.y, event.units); w; w = w->GetParent()) {
                const LocalPoint local = LocalCell(*w, event.x, event.y, event.units);
                MouseInput input;
                input.kind = kind;
                input.x = local.cell.x;
                input.y = local.cell.y;
                input.row = event.from;
                if (w->IsWindowEnabled() && w->HandleMouse(input))
                    break;
                if (w == &m_top)
                    break;
            }
            system.Invalidate();
            return;
        }
        default:
            return;
    }
}

// Empty when no hold can come: no press, one already held or moved off its cell, or a button other
// than the left.
std::optional<std::chrono::milliseconds> InputRouter::Deadline() const {
    if (!m_press.active || m_press.held || m_press.moved ||
        m_press.button != display::MouseButton::Left) {
        return std::nullopt;
    }
    // With a hold time of 500 ms, a press at 2000 ms is due at 2500 ms.
    return m_press.at + kHoldTime;
}

void InputRouter::TimeReached(std::chrono::milliseconds now) {
    const std::optional<std::chrono::milliseconds> deadline = Deadline();
    // A late call still fires the hold, and FireHold() then marks the press as held or drops it,
    // so it fires once per press.
    if (deadline && now >= *deadline)
        FireHold();
}

void InputRouter::FireHold() {
    WindowSystem& system = WindowSystem::Get();
    CWnd* target = system.Lookup(m_press.window);
    if (!target) {
        m_press = {};
        return;
    }
    // Set before the handler runs, so Deadline() is already empty during it and the later release
    // carries afterHold.
    m_press.held = true;
    // The hold is reported where the press began, not where the pointer is now.
    const LocalPoint local = LocalCell(*target, m_press.x, m_press.y, m_press.units);
    const unsigned before = system.modalRuns;
    target->HandleHold(local.cell);
    // A menu opened by the hold took the rest of the gesture, release included.
    if (system.modalRuns != before)
        m_press = {};
    system.Invalidate();
}

}  // namespace afx
