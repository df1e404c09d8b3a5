/*
 * Draws a centred caption and turns a key or a completed left click into one BN_CLICKED for the
 * parent. The mouse path runs through m_pressed, set by the press, updated by moves and settled by
 * the release, while keys go straight to Click.
 */
#include "platform/framework/controls/CButton.h"

#include <algorithm>

#include "platform/framework/Messages.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)

void CButton::PaintCells(afx::Painter& painter) {
    const display::Style style{display::Role::Button, m_pressed, GetFocus() == this,
                               !IsWindowEnabled()};
    painter.Fill(style);
    const std::wstring text = GetTextHook();
    // A caption of 6 cells in a width of 20 starts at 7; one wider than the button starts at 0 and
    // is limited to the width.
    const int x = std::max(0, (painter.Width() - display::TextWidth(text)) / 2);
    painter.Text(x, (painter.Height() - 1) / 2, text, style, painter.Width() - x);
}

bool CButton::HandleKey(const display::InputEvent& event) {
    // Any modifier leaves the key to the caller, Shift+Enter included.
    if (event.type != display::InputEvent::Type::Key || event.modifiers != display::ModNone)
        return false;
    const bool space = event.key == display::Key::Char && event.ch == U' ';
    if (!space && event.key != display::Key::Enter)
        return false;
    Click();
    return true;
}

bool CButton::HandleMouse(const afx::MouseInput& input) {
    using Kind = afx::MouseInput::Kind;
    if (input.button != display::MouseButton::Left)
        return false;
    switch (input.kind) {
        case Kind::Press:
            m_pressed = true;
            break;
        case Kind::Move:
            // Sliding back on presses the button again.
            m_pressed = input.inside;
            break;
        case Kind::Release: {
            // Sliding off before letting go is the way to change one's mind.
            const bool click = m_pressed && input.inside;
            // Cleared before Click, after which the button may be gone.
            m_pressed = false;
            if (click)
                Click();
            return true;
        }
        default:
            return false;
    }
    Invalidate();
    return true;
}

void CButton::Describe(display::SceneNode& node) const {
    node.kind = "button";
    node.text = GetTextHook();
    node.pressed = m_pressed;
}

void CButton::Click() {
    Invalidate();
    // The handler may close the page and this window with it: nothing after this.
    NotifyParentCommand(BN_CLICKED);
}
