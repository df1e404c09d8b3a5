/*
 * Supplies two small dialogs built from the templates below and turns the notifications and clicks
 * that reach them into strings a test can compare. AfxGetResources hands these templates to the
 * framework, and each dialog names its own by id. The base OnInitDialog runs first and binds the
 * member controls through DoDataExchange; only then are columns, rows or the spin's range set.
 * Each message handler records what came and then passes it on to CDialog.
 */
#include "tests/platform/framework/controls/TestDialogs.h"

#include "platform/text/Utf8.h"

namespace controls_test {

namespace {
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

constexpr afx::DialogItemTemplate kListItems[] = {
    {IDC_LIST, L"IDC_LIST", WC_LISTVIEW, L"List1", 4, 4, 100, 56,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, 0},
};

// The order matters: UDS_AUTOBUDDY makes the up-down take the control just before it as its buddy,
// so IDC_SPIN has to follow IDC_RATING directly.
constexpr afx::DialogItemTemplate kFormItems[] = {
    {IDC_TITLE, L"IDC_TITLE", WC_EDIT, L"", 4, 4, 40, 10, kEdit, 0},
    {IDC_RATING, L"IDC_RATING", WC_EDIT, L"", 4, 20, 20, 10, kEdit, 0},
    {IDC_SPIN, L"IDC_SPIN", UPDOWN_CLASS, L"Spin1", 24, 20, 8, 10,
     WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0},
    {IDC_DESC, L"IDC_DESC", WC_EDIT, L"", 4, 36, 40, 24, kEdit | ES_MULTILINE | ES_AUTOVSCROLL, 0},
    {IDC_ADD, L"IDC_ADD", WC_BUTTON, L"Add", 4, 64, 44, 10,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {-1, nullptr, WC_STATIC, L"min.", 50, 4, 12, 8, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0},
    {IDC_SHOWN, L"IDC_SHOWN", WC_EDIT, L"", 50, 20, 44, 10, kEdit | ES_READONLY, 0},
};

constexpr afx::DialogTemplate kDialogs[] = {
    {IDD_LIST, L"IDD_LIST", L"List", 0, 0, 110, 70, WS_CHILD | WS_CAPTION | DS_SETFONT, 8,
     L"MS Sans Serif", LANG_ENGLISH_US, kListItems},
    {IDD_FORM, L"IDD_FORM", L"Form", 0, 0, 100, 80, WS_CHILD | WS_CAPTION | DS_SETFONT, 8,
     L"MS Sans Serif", LANG_ENGLISH_US, kFormItems},
};

const afx::Resources kResources{kDialogs, {}, nullptr};

std::string State(UINT state) {
    return std::to_string(state);
}
}  // namespace

BOOL ListDialog::OnInitDialog() {
    // Until this call has bound m_list to its window, there is no control to insert columns into.
    CDialog::OnInitDialog();
    m_list.InsertColumn(0, L"Title", LVCFMT_LEFT, 90, -1);
    m_list.InsertColumn(1, L"Rating", LVCFMT_LEFT, 60, -1);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // Calling an empty std::function throws, so a dialog without a fill function just stays empty.
    // The columns exist by now, so the function can set texts in both.
    if (m_fill)
        m_fill(m_list);
    return TRUE;
}

void ListDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
}

BOOL ListDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Both the id and the window have to match, so a notification from another sender is logged as
    // such and not mistaken for the list's.
    if (header->idFrom != static_cast<UINT_PTR>(IDC_LIST) || header->hwndFrom != m_list.m_hWnd) {
        log.push_back("from elsewhere");
    } else if (header->code == LVN_ITEMCHANGED) {
        // The larger structures begin with the NMHDR, and its code tells which one lParam points
        // to, so the cast is valid only after the code was checked.
        const auto* info = reinterpret_cast<const NMLISTVIEW*>(lParam);
        log.push_back(std::to_string(info->iItem) + ": " + State(info->uOldState) + "->" +
                      State(info->uNewState) +
                      (info->uChanged == LVIF_STATE ? "" : " (not LVIF_STATE)"));
    } else if (header->code == GN_CONTEXTMENU) {
        const auto* info = reinterpret_cast<const NMRGINFO*>(lParam);
        log.push_back("hold " + std::to_string(static_cast<int>(info->dwItemSpec)) + " at " +
                      std::to_string(info->ptAction.x) + "," + std::to_string(info->ptAction.y));
        // Read now and not after the test's input is finished, when selection and focus may have
        // moved on.
        stateAtHold.push_back("selected " + std::to_string(m_list.Model().SelectedItem()) +
                              " focused " + std::to_string(m_list.Model().FocusedItem()));
    } else {
        log.push_back("code " + std::to_string(header->code));
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL FormDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_spin.SetRange(0, 10);
    return TRUE;
}

void FormDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SPIN, m_spin);
}

BOOL FormDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // For a control's message the high word is the notification code and the low word the
    // control's id, so other notifications, such as an edit's changes, leave no entry.
    if (HIWORD(wParam) == BN_CLICKED)
        clicks.push_back(std::to_string(LOWORD(wParam)));
    return CDialog::OnCommand(wParam, lParam);
}

std::vector<std::string> RegionText(const display::Frame& frame, afx::Rect rect) {
    std::vector<std::string> lines;
    for (int y = rect.y; y < rect.Bottom(); ++y) {
        std::wstring line;
        for (int x = rect.x; x < rect.Right(); ++x) {
            const char32_t c = frame.At(x, y).ch;
            if (c != 0)
                line += static_cast<wchar_t>(c);
        }
        lines.push_back(Utf8(line));
    }
    return lines;
}

std::string Utf8(std::wstring_view text) {
    // Before :: only namespaces and types are looked up, so the parameter text does not hide the
    // namespace text.
    return text::ToUtf8(text);
}

}  // namespace controls_test

const afx::Resources& AfxGetResources() {
    return controls_test::kResources;
}
