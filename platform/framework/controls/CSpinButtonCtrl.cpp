/*
 * Steps a position through a range and mirrors it into a buddy control. Arrow keys, the wheel and
 * presses end in Step, which takes its starting point from the buddy's text when the buddy shows
 * the integer, moves the model and writes the result back through ShowInBuddy. The buddy is kept
 * as a handle and looked up at each use, so a missing one simply skips the mirroring.
 */
#include "platform/framework/controls/CSpinButtonCtrl.h"

#include <algorithm>

#include "platform/framework/Resource.h"
#include "platform/framework/controls/CEdit.h"

using afx::controls::UpDownModel;

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {
constexpr char32_t kUpArrow = U'\u25B2';
constexpr char32_t kDownArrow = U'\u25BC';
}  // namespace

// The buddy's text is not rewritten here; it changes at the next SetPos or Step.
void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    m_model.SetRange(nLower, nUpper);
    Invalidate();
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    lower = m_model.Lower();
    upper = m_model.Upper();
}

int CSpinButtonCtrl::SetPos(int nPos) {
    const int previous = m_model.SetPosition(nPos);
    ShowInBuddy();
    return previous;
}

// Null detaches the buddy. The handle is copied now, so the buddy's window must already exist.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    CWnd* previous = GetBuddy();
    m_hWndBuddy = pWndBuddy ? pWndBuddy->m_hWnd : nullptr;
    return previous;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    return m_hWndBuddy ? CWnd::FromHandle(m_hWndBuddy) : nullptr;
}

// A number typed into the buddy takes part in the step: with the position at 5 and 12 in the
// buddy, the model is told that 12 is shown. Without a buddy, or without the style, shown stays
// empty.
void CSpinButtonCtrl::Step(int direction) {
    std::optional<double> shown;
    if (CWnd* buddy = GetBuddy(); buddy && SetsBuddyInteger()) {
        shown = UpDownModel::ParseBuddyText(buddy->GetTextHook());
    }
    m_model.Step(direction, shown);
    ShowInBuddy();
    Invalidate();
}

void CSpinButtonCtrl::ShowInBuddy() {
    CWnd* buddy = GetBuddy();
    if (!buddy || !SetsBuddyInteger())
        return;
    buddy->SetWindowText(UpDownModel::FormatPosition(m_model.Position()).c_str());
    // The new number is selected, so typing replaces it.
    if (auto* edit = dynamic_cast<CEdit*>(buddy))
        edit->SetSel(0, -1);
}

bool CSpinButtonCtrl::SetsBuddyInteger() const {
    return (GetStyle() & UDS_SETBUDDYINT) != 0;
}

void CSpinButtonCtrl::OnControlCreated() {
    // Relies on the buddy being created before this control, as its sibling just ahead.
    if (GetStyle() & UDS_AUTOBUDDY)
        SetBuddy(PreviousSibling());
}

void CSpinButtonCtrl::PaintCells(afx::Painter& painter) {
    const display::Style style{display::Role::Button, false, false, !IsWindowEnabled()};
    painter.Fill(style);
    // Arrows one above the other when there is room, else side by side.
    if (painter.Height() >= 2) {
        painter.Put(painter.Width() / 2, 0, kUpArrow, style);
        painter.Put(painter.Width() / 2, painter.Height() - 1, kDownArrow, style);
    } else {
        // In a single cell only the up arrow is drawn.
        painter.Put(0, 0, kUpArrow, style);
        if (painter.Width() >= 2)
            painter.Put(painter.Width() - 1, 0, kDownArrow, style);
    }
}

bool CSpinButtonCtrl::HandleKey(const display::InputEvent& event) {
    if (event.type != display::InputEvent::Type::Key || event.modifiers != display::ModNone)
        return false;
    if (event.key != display::Key::Up && event.key != display::Key::Down)
        return false;
    Step(event.key == display::Key::Up ? +1 : -1);
    return true;
}

void CSpinButtonCtrl::Describe(display::SceneNode& node) const {
    node.kind = "updown";
    node.low = m_model.Lower();
    node.high = m_model.Upper();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    node.buddy = reinterpret_cast<std::uintptr_t>(m_hWndBuddy);
    // The halves a press steps up and down by, as HandleMouse divides the cells.
    const afx::Rect cells = CellRect();
    const afx::Rect units = UnitRect();
    if (cells.height >= 2) {
        // Rounds the upper half up, as HandleMouse does: 3 cells give a split after 2, and there y
        // 0 and 1 step up. The minimum keeps the second part's height from going negative.
        const int split =
            std::min(units.height, (cells.height + 1) / 2 * afx::kDialogUnitsPerCellY);
        node.parts = {{0, 0, units.width, split}, {0, split, units.width, units.height - split}};
    } else {
        const int split = std::min(units.width, (cells.width + 1) / 2 * afx::kDialogUnitsPerCellX);
        node.parts = {{0, 0, split, units.height}, {split, 0, units.width - split, units.height}};
    }
}

bool CSpinButtonCtrl::HandleMouse(const afx::MouseInput& input) {
    using Kind = afx::MouseInput::Kind;
    if (input.kind == Kind::WheelUp || input.kind == Kind::WheelDown) {
        Step(input.kind == Kind::WheelUp ? +1 : -1);
        return true;
    }
    if (input.button != display::MouseButton::Left)
        return false;
    // Other left-button events are consumed without a step, so one click steps once.
    if (input.kind != Kind::Press)
        return true;
    const afx::Rect rect = CellRect();
    // The middle cell counts as up: in a width of 5, x 0 to 2 step up and 3 to 4 step down.
    const bool up = rect.height >= 2 ? input.y * 2 < rect.height : input.x * 2 < rect.width;
    Step(up ? +1 : -1);
    return true;
}
