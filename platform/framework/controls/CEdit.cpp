/*
 * A text field that turns keys, pastes and mouse input into calls on m_model, which holds the
 * text, caret and selection, and paints the rows the model lays out. When a model call made for
 * user input answers true, Changed sends EN_CHANGE to the parent; text set by the program through
 * SetTextHook or ReplaceSel sends none from here. The model works from its own copy of the options
 * and view size, so OnControlCreated and SetReadOnly pass on the style, and SyncView the size,
 * before they are relied on.
 */
#include "platform/framework/controls/CEdit.h"

#include <algorithm>

#include "platform/display/TextOffsets.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Resource.h"
#include "platform/framework/controls/CSpinButtonCtrl.h"

using afx::controls::CaretMove;
using afx::controls::EditCell;
using display::Key;

IMPLEMENT_DYNAMIC(CEdit, CWnd)

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    // A start of -1 only drops the selection.
    if (nStartChar == -1) {
        // Both ends go to the caret, so the selection collapses without the caret moving.
        m_model.SetSelection(m_model.Caret(), m_model.Caret());
    } else {
        m_model.SetSelection(nStartChar, nEndChar);
    }
    Invalidate();
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = m_model.SelectionStart();
    nEndChar = m_model.SelectionEnd();
}

// Lifts the model's read-only option for one Type call and then puts the old value back; the
// ES_READONLY style is not touched. A null text counts as empty.
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
    // The program may change a read-only edit; only the user may not.
    afx::controls::EditOptions options = m_model.Options();
    const bool readOnly = options.readOnly;
    options.readOnly = false;
    m_model.SetOptions(options);
    m_model.Type(lpszNewText ? lpszNewText : L"");
    options.readOnly = readOnly;
    m_model.SetOptions(options);
    Invalidate();
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    if (bReadOnly) {
        ModifyStyle(0, ES_READONLY);
    } else {
        ModifyStyle(ES_READONLY, 0);
    }
    // The style alone is not enough: painting, Describe and the paste check ask the model's
    // options.
    afx::controls::EditOptions options = m_model.Options();
    options.readOnly = bReadOnly != FALSE;
    m_model.SetOptions(options);
    return TRUE;
}

void CEdit::OnControlCreated() {
    const DWORD style = GetStyle();
    m_model.SetOptions({.multiLine = (style & ES_MULTILINE) != 0,
                        .readOnly = (style & ES_READONLY) != 0,
                        .wantReturn = (style & ES_WANTRETURN) != 0});
    SyncView();
}

void CEdit::SyncView() {
    const afx::Rect rect = CellRect();
    // A single-line edit gets one row however tall its box is: 20 by 3 cells gives a view of 20 by
    // 1.
    m_model.SetViewSize(rect.width, m_model.Options().multiLine ? rect.height : 1);
}

void CEdit::PaintCells(afx::Painter& painter) {
    // The window may have been resized since the last call, and the rows below are laid out for
    // the view size.
    SyncView();
    const bool focused = GetFocus() == this;
    const display::Style base{
        m_model.Options().readOnly ? display::Role::ReadOnlyField : display::Role::Field, false,
        focused, !IsWindowEnabled()};
    // Cells past the end of a row's text are not visited below, so they get the field's look from
    // this fill.
    painter.Fill(base);
    const int rows = m_model.Options().multiLine ? m_model.ViewHeight() : 1;
    for (int y = 0; y < rows; ++y) {
        const std::vector<EditCell> cells = m_model.ViewRow(y);
        for (int x = 0; x < static_cast<int>(cells.size()); ++x) {
            const EditCell& cell = cells[static_cast<std::size_t>(x)];
            // Put has already written both cells of the wide character. The index x is a screen
            // column, so skipping the entry keeps later ones in place.
            if (cell.ch == 0)
                continue;  // the second half of a wide character
            display::Style style = base;
            // Like the platform's edits, the selection shows only while focused.
            style.selected = cell.selected && focused;
            if (cell.mark)
                style.role = display::Role::Mark;
            painter.Put(x, y, cell.ch, style);
            for (char32_t mark : cell.marks) {
                if (mark != 0)
                    painter.AddMark(x, y, mark);
            }
        }
    }
}

void CEdit::Describe(display::SceneNode& node) const {
    node.kind = "edit";
    node.text = m_model.Text();
    node.caret = m_model.Caret();
    node.anchor = m_model.Anchor();
    node.readOnly = m_model.Options().readOnly;
    node.multiLine = m_model.Options().multiLine;
    node.inputMode = m_inputMode;
}

bool CEdit::HandleKey(const display::InputEvent& event) {
    if (event.type == display::InputEvent::Type::Paste) {
        // True means the event was handled, not that text changed: a read-only edit swallows the
        // paste.
        if (!m_model.Options().readOnly && m_model.Paste(event.text))
            Changed();
        return true;
    }
    if (event.type == display::InputEvent::Type::Replace) {
        // A range never splits a character: it widens to the characters it touches.
        const std::wstring& text = m_model.Text();
        // The two offsets may come in either order. The last argument picks the side for an offset
        // inside a character: false goes back to its start, true goes on to its end.
        const int from =
            display::PositionOfBrowserOffset(text, std::min(event.from, event.to), false);
        const int to = display::PositionOfBrowserOffset(text, std::max(event.from, event.to), true);
        if (m_model.ReplaceRange(from, to, event.text))
            Changed();
        return true;
    }
    if (event.type != display::InputEvent::Type::Key)
        return false;
    const bool ctrl = (event.modifiers & display::ModCtrl) != 0;
    const bool alt = (event.modifiers & display::ModAlt) != 0;
    if (alt) {
        // A terminal that holds a lone Esc back (GNU screen) sends it glued to the next
        // key, as Alt+key: the typed character still goes in. (The sheet took its own
        // Alt+digit page keys before the edit sees anything.)
        if (ctrl || event.key != Key::Char || event.ch < 0x20)
            return false;
        if (m_model.Type(std::wstring(1, static_cast<wchar_t>(event.ch))))
            Changed();
        return true;
    }
    switch (event.key) {
        case Key::Char:
            if (ctrl) {
                // Other Ctrl combinations are left to the caller.
                if (event.ch != U'a')
                    return false;
                m_model.SelectAll();
                Invalidate();
                return true;
            }
            if (event.ch < 0x20)
                return false;
            if (m_model.Type(std::wstring(1, static_cast<wchar_t>(event.ch))))
                Changed();
            return true;
        case Key::Backspace:
            // The key is taken even when the model had nothing to delete, so it does not travel
            // on.
            if (m_model.Backspace())
                Changed();
            return true;
        case Key::Delete:
            if (m_model.DeleteForward())
                Changed();
            return true;
        // Ctrl+Enter asks for a line break outright, while plain Enter leaves the choice to the
        // model, which was given wantReturn. When either answers false the key goes back to the
        // caller.
        case Key::Enter:
            // Enter is the dialog's unless the edit takes line breaks; the text stays.
            if (ctrl ? m_model.InsertLineBreak() : m_model.Enter()) {
                Changed();
                return true;
            }
            return false;
        case Key::Up:
        case Key::Down:
            // Only the bare arrows are offered to an up-down; with Shift or Ctrl they stay caret
            // keys.
            if (event.modifiers == display::ModNone && ForwardToUpDown(event))
                return true;
            return HandleCaretKey(event);
        default:
            return HandleCaretKey(event);
    }
}

// Answers false for a key that moves no caret. The text is untouched here, so this works in a
// read-only edit as well and sends no EN_CHANGE.
bool CEdit::HandleCaretKey(const display::InputEvent& event) {
    const bool shift = (event.modifiers & display::ModShift) != 0;
    const bool ctrl = (event.modifiers & display::ModCtrl) != 0;
    CaretMove move{};
    switch (event.key) {
        case Key::Left:
            move = ctrl ? CaretMove::WordLeft : CaretMove::Left;
            break;
        case Key::Right:
            move = ctrl ? CaretMove::WordRight : CaretMove::Right;
            break;
        case Key::Home:
            move = ctrl ? CaretMove::TextStart : CaretMove::LineStart;
            break;
        case Key::End:
            move = ctrl ? CaretMove::TextEnd : CaretMove::LineEnd;
            break;
        case Key::Up:
            move = CaretMove::Up;
            break;
        case Key::Down:
            move = CaretMove::Down;
            break;
        case Key::PageUp:
            move = CaretMove::PageUp;
            break;
        case Key::PageDown:
            move = CaretMove::PageDown;
            break;
        default:
            return false;
    }
    m_model.MoveCaret(move, shift);
    Invalidate();
    return true;
}

bool CEdit::ForwardToUpDown(const display::InputEvent& event) {
    // An up-down with arrow keys takes Up and Down from its buddy.
    CWnd* parent = GetParent();
    if (!parent)
        return false;
    // The link is looked up from the up-down's side, by asking each sibling for its buddy. The
    // first match takes the key, and later ones get nothing.
    for (CWnd* sibling : parent->Children()) {
        auto* upDown = dynamic_cast<CSpinButtonCtrl*>(sibling);
        if (upDown && upDown->GetBuddy() == this && (upDown->GetStyle() & UDS_ARROWKEYS)) {
            upDown->Step(event.key == Key::Up ? +1 : -1);
            return true;
        }
    }
    return false;
}

bool CEdit::HandleMouse(const afx::MouseInput& input) {
    using Kind = afx::MouseInput::Kind;
    if (input.button != display::MouseButton::Left)
        return false;
    switch (input.kind) {
        case Kind::Press: {
            // PositionAt depends on the view size, and a press may arrive after a resize but
            // before the next paint.
            SyncView();
            const int position = m_model.PositionAt(input.x, input.y);
            // Equal ends put the anchor and the caret on the same spot, which is where a drag then
            // starts.
            m_model.SetSelection(position, position);
            break;
        }
        // After a press at position 3, moving to 7 selects 3 to 7, and moving back to 1 selects 1
        // to 3, because the anchor stays at 3.
        case Kind::Move:
            // Dragging selects from where the press put the caret.
            m_model.SetSelection(m_model.Anchor(), m_model.PositionAt(input.x, input.y));
            break;
        case Kind::Release:
            break;
        default:
            return false;
    }
    Invalidate();
    return true;
}

// With another reason the selection is kept, and so it is when the focus leaves: PaintCells only
// stops showing it.
void CEdit::FocusChanged(bool gained, afx::FocusReason reason) {
    // Tabbing in selects the whole text, so typing replaces it.
    if (gained && reason == afx::FocusReason::Dialog)
        m_model.SelectAll();
    Invalidate();
}

std::optional<POINT> CEdit::CaretCell() const {
    const int x = m_model.CaretColumn(), y = m_model.CaretRow();
    // A caret scrolled out of view has no cell. In a view 10 cells wide, columns 0 to 9 count and
    // column 10 does not.
    if (x < 0 || y < 0 || x >= m_model.ViewWidth() || y >= m_model.ViewHeight())
        return std::nullopt;
    return POINT{x, y};
}

// Does not go through Changed, so a parent may set the text from its EN_CHANGE handler without
// calling itself again.
void CEdit::SetTextHook(std::wstring_view text) {
    m_model.SetText(text);
    Invalidate();
}

std::wstring CEdit::GetTextHook() const {
    return m_model.Text();
}

// Call it only after the model holds the new text, since the parent may read the edit while
// handling the notice.
void CEdit::Changed() {
    NotifyParentCommand(EN_CHANGE);
    Invalidate();
}
