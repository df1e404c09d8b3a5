/*
 * Supplies the dialog templates and small window classes that the framework tests run on, and
 * hands the templates over through AfxGetResources. Template items name their window class by
 * string, so RegisterTestControls has to make those names known before a dialog can build its
 * controls from them. The field, button and list turn display input into text, parent
 * notifications or recorded strings. RecordingPage writes the calls it overrides into a log shared
 * with the test and then passes them on to CPropertyPage, so the log shows their order.
 */
#include "tests/platform/framework/TestWindows.h"

#include "platform/framework/ControlRegistry.h"

namespace framework_test {

namespace {
constexpr DWORD kField = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
// Unlike the control styles above, this one leaves out WS_VISIBLE, so the template itself does not
// ask for the page to be shown.
constexpr DWORD kPage = WS_CHILD | WS_CAPTION;

// In a dialog the order of the items is also the tab order. The label has no WS_TABSTOP, so
// tabbing goes through the name, the age and the button.
constexpr afx::DialogItemTemplate kFirstItems[] = {
    {IDC_NAME, L"IDC_NAME", L"TestField", L"", 7, 7, 80, 12, kField, 0},
    {IDC_AGE, L"IDC_AGE", L"TestField", L"", 7, 23, 40, 12, kField, 0},
    {IDC_GO, L"IDC_GO", L"TestButton", L"Go", 7, 40, 40, 12, kButton, 0},
    {IDC_LABEL, L"IDC_LABEL", L"TestLabel", L"Label", 100, 7, 40, 8, kLabel, 0},
};
constexpr afx::DialogItemTemplate kSecondItems[] = {
    {IDC_NOTE, L"IDC_NOTE", L"TestField", L"", 7, 7, 80, 12, kField, 0},
    {IDC_APPLY, L"IDC_APPLY", L"TestButton", L"Apply", 7, 40, 40, 12, kButton, 0},
};
constexpr afx::DialogItemTemplate kThirdItems[] = {
    {IDC_ROWS, L"IDC_ROWS", L"TestList", L"", 7, 7, 140, 100, kField, 0},
};
constexpr afx::DialogItemTemplate kFormItems[] = {
    {IDC_TEXT, L"IDC_TEXT", L"TestField", L"", 7, 7, 80, 12, kField, 0},
    {IDC_INT, L"IDC_INT", L"TestField", L"", 7, 23, 80, 12, kField, 0},
    {IDC_FLOAT, L"IDC_FLOAT", L"TestField", L"", 7, 39, 80, 12, kField, 0},
    {IDC_OTHER, L"IDC_OTHER", L"TestField", L"", 7, 55, 80, 12, kField, 0},
};
constexpr afx::DialogTemplate kDialogs[] = {
    {IDD_FIRST, L"IDD_FIRST", L"First", 0, 0, 160, 100, kPage, 8, L"MS Sans Serif", LANG_ENGLISH_US,
     kFirstItems},
    {IDD_SECOND, L"IDD_SECOND", L"Second", 0, 0, 160, 100, kPage, 8, L"MS Sans Serif",
     LANG_ENGLISH_US, kSecondItems},
    {IDD_THIRD, L"IDD_THIRD", L"Third", 0, 0, 160, 150, kPage, 8, L"MS Sans Serif", LANG_ENGLISH_US,
     kThirdItems},
    {IDD_FORM, L"IDD_FORM", L"Form", 0, 0, 160, 80, kPage, 8, L"MS Sans Serif", LANG_ENGLISH_US,
     kFormItems},
};
constexpr afx::Resources kResources{kDialogs, {}, nullptr};

// Column first, then row: column 0 of row 1 reads "0,1" in the recorded events.
std::string Cell(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}
}  // namespace

void TestField::SetTextHook(std::wstring_view text) {
    m_value.assign(text);
    // Text set by the program is not selected, so the next typed character is appended: after
    // setting "cd", typing x gives "cdx".
    selected = false;
}

bool TestField::HandleKey(const display::InputEvent& event) {
    // A character with Ctrl or Alt held falls through to the false at the end, so a shortcut does
    // not end up as text.
    if (event.key == display::Key::Char &&
        !(event.modifiers & (display::ModCtrl | display::ModAlt))) {
        if (selected)
            m_value.clear();
        selected = false;
        m_value += static_cast<wchar_t>(event.ch);
        return true;
    }
    if (event.key == display::Key::Backspace) {
        // A selected text goes as a whole, otherwise only the last character: "abc" becomes "" or
        // "ab". The check for empty comes after the clear because pop_back on an empty string is
        // undefined.
        if (selected)
            m_value.clear();
        if (!m_value.empty())
            m_value.pop_back();
        selected = false;
        return true;
    }
    return false;
}

void TestField::FocusChanged(bool gained, afx::FocusReason reason) {
    // A loss of focus is not recorded and leaves the selected flag as it was; the next gain sets
    // it anew.
    if (!gained)
        return;
    focusGained.push_back(reason);
    // Only a gain with the reason Dialog selects the text. With another reason, typing adds to
    // what is there.
    selected = reason == afx::FocusReason::Dialog;
}

void TestField::PaintCells(afx::Painter& painter) {
    display::Style style{display::Role::Field};
    style.focused = GetFocus() == this;
    // The fill comes first and the text is drawn over it, so the cells after the text keep their
    // underscores.
    painter.Fill(style, U'_');
    painter.Text(0, 0, m_value, style);
}

std::optional<POINT> TestField::CaretCell() const {
    // The caret sits behind the last character, counted in cells and not in characters, so a wide
    // character moves it by two.
    return POINT{static_cast<LONG>(display::TextWidth(m_value)), 0};
}

bool TestButton::HandleKey(const display::InputEvent& event) {
    if (event.key == display::Key::Enter || (event.key == display::Key::Char && event.ch == U' ')) {
        NotifyParentCommand(BN_CLICKED);
        return true;
    }
    return false;
}

bool TestButton::HandleMouse(const afx::MouseInput& input) {
    // A click needs a release inside the button. A press dragged off it, or a release that ends a
    // hold, sends nothing, though the input still counts as handled.
    if (input.kind == afx::MouseInput::Kind::Release && input.inside && !input.afterHold) {
        NotifyParentCommand(BN_CLICKED);
    }
    return true;
}

void TestButton::PaintCells(afx::Painter& painter) {
    painter.Text(0, 0, L"<" + GetTextHook() + L">", {display::Role::Button});
}

void TestLabel::PaintCells(afx::Painter& painter) {
    painter.Text(0, 0, GetTextHook(), {display::Role::Label});
}

bool TestList::HandleMouse(const afx::MouseInput& input) {
    using Kind = afx::MouseInput::Kind;
    switch (input.kind) {
        case Kind::Press:
            // Only the right button gets a prefix: "right press 0,1" against "press 0,1".
            events.push_back(
                std::string(input.button == display::MouseButton::Right ? "right " : "") +
                "press " + Cell(input.x, input.y));
            break;
        case Kind::Release:
            events.push_back("release " + Cell(input.x, input.y) +
                             (input.afterHold ? " held" : ""));
            break;
        case Kind::Move:
            events.push_back("move " + Cell(input.x, input.y));
            break;
        case Kind::WheelUp:
            events.push_back("wheel up");
            break;
        case Kind::WheelDown:
            events.push_back("wheel down");
            break;
        // This kind is recorded by its target row, not by the cell under the pointer.
        case Kind::ScrollTo:
            events.push_back("scroll to " + std::to_string(input.row));
            break;
    }
    return true;
}

bool TestList::HandleHold(POINT point) {
    events.push_back("hold " + Cell(point.x, point.y));
    // Only the code is filled in here; the other header fields are zero when NotifyParent gets it.
    // The event is recorded first, so it stands before anything the parent's handler causes.
    NMHDR header{};
    header.code = kHoldCode;
    NotifyParent(header);
    return true;
}

bool TestList::HandleKey(const display::InputEvent& event) {
    if (event.key == display::Key::Down) {
        events.push_back("key down");
        return true;
    }
    return false;
}

void TestList::PaintCells(afx::Painter& painter) {
    for (int row = 0; row < 3; ++row)
        painter.Text(0, row, L"row " + std::to_wstring(row), {display::Role::ListRow});
}

// Covers the same three rows that PaintCells draws: index 2 gives column 1 of row 2, while -1 and
// 3 give no cell.
std::optional<POINT> TestList::ItemCell(int index) const {
    if (index < 0 || index >= 3)
        return std::nullopt;
    return POINT{1, index};
}

// The names have to match the class strings in the item tables above. Each factory call makes a
// new control.
void RegisterTestControls() {
    afx::RegisterControlClass(L"TestField", [] { return std::make_unique<TestField>(); });
    afx::RegisterControlClass(L"TestButton", [] { return std::make_unique<TestButton>(); });
    afx::RegisterControlClass(L"TestLabel", [] { return std::make_unique<TestLabel>(); });
    afx::RegisterControlClass(L"TestList", [] { return std::make_unique<TestList>(); });
}

BOOL RecordingPage::OnInitDialog() {
    // As in the other overrides, the entry is written before the base call, so entries that the
    // base call causes follow it.
    m_log.push_back(m_name + " init");
    return CPropertyPage::OnInitDialog();
}

BOOL RecordingPage::OnSetActive() {
    m_log.push_back(m_name + " set active");
    return CPropertyPage::OnSetActive();
}

BOOL RecordingPage::OnKillActive() {
    m_log.push_back(m_name + " kill active");
    return CPropertyPage::OnKillActive();
}

BOOL RecordingPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    ++commands;
    // The whole wParam is kept here, with the notification code in its high word. The log gets
    // only the control id from the low word: 0x0300000B is logged as "command 11".
    commandIds.push_back(wParam);
    m_log.push_back(m_name + " command " + std::to_string(LOWORD(wParam)));
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL RecordingPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Reads the header at once, so lParam must point to an NMHDR. A hold in TestList shows up as
    // "notify 1000".
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    m_log.push_back(m_name + " notify " + std::to_string(header->code));
    return CPropertyPage::OnNotify(wParam, lParam, pResult);
}

void RecordingPage::DoDataExchange(CDataExchange* pDX) {
    // A set flag means that data goes from the controls to the members, a clear one that it goes
    // the other way.
    m_log.push_back(m_name + (pDX->m_bSaveAndValidate ? " save" : " load"));
    CPropertyPage::DoDataExchange(pDX);
}

}  // namespace framework_test

// Defined outside the namespace, as a global function. The reference stays good for the whole run
// because kResources has static storage.
const afx::Resources& AfxGetResources() {
    return framework_test::kResources;
}
