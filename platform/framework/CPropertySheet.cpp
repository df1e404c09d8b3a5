/*
 * Runs a set of dialog pages as one modal window in which a single page is shown at a time.
 * DoModal creates the window and its chrome, lays them out, shows the start page and blocks in the
 * modal loop until EndDialog ends it. Page switches from keys and callers go through SetActivePage
 * to ShowPage, which makes page windows on demand. m_nActive is -1 while no page is shown, and
 * m_chrome exists only during DoModal, so layout does nothing outside it.
 */
#include "platform/framework/CPropertySheet.h"

#include <algorithm>

#include "platform/diagnostics/Log.h"
#include "platform/display/CurrentDisplay.h"
#include "platform/framework/ModalLoop.h"
#include "platform/framework/Resource.h"
#include "platform/framework/SheetChrome.h"
#include "platform/framework/WindowSystem.h"

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
END_MESSAGE_MAP()

namespace {
constexpr int kMinimumSheetWidth = 44;

// A page not yet selected has no window, so its size is worked out from its template, or taken as
// 40 by 10 cells when there is no template.
afx::Rect PageCells(const CPropertyPage& page) {
    if (page.m_hWnd)
        return page.CellRect();
    const afx::DialogTemplate* dialog = afx::FindDialogTemplate(page.GetTemplateId());
    return dialog ? afx::DialogUnitsToCells(0, 0, dialog->cx, dialog->cy) : afx::Rect{0, 0, 40, 10};
}
}  // namespace

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption), m_pParentWnd(pParentWnd), m_nStartPage(iSelectPage) {}

// The window is destroyed here and not left to the base destructor, because by then virtual calls
// would no longer reach this class's overrides.
CPropertySheet::~CPropertySheet() {
    if (m_hWnd)
        DestroyWindow();
}

// The sheet stores the bare pointer and never deletes it, so a page must outlive its stay on the
// sheet.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (!pPage)
        return;
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
    if (m_hWnd)
        LayoutTopLevel(display::CurrentDisplay() ? display::CurrentDisplay()->GetSize()
                                                 : display::Size{});
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    const int index = GetPageIndex(pPage);
    if (index < 0)
        return;
    if (pPage->m_hWnd)
        pPage->DestroyWindow();
    m_pages.erase(m_pages.begin() + index);
    pPage->m_pSheet = nullptr;
    // The index is reset first because ShowPage returns early for the active index. Removing
    // active page 1 of three moves the old page 2 to index 1; without the reset it would count as
    // already shown. Removing the last page falls back to the new last one.
    if (m_nActive == index) {
        m_nActive = -1;
        if (m_hWnd && !m_pages.empty())
            ShowPage(std::min(index, GetPageCount() - 1));
    } else if (m_nActive > index) {
        // The active page itself stays, but its index shifts: with page 2 active, removing page 0
        // makes it page 1.
        --m_nActive;
    }
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<std::size_t>(nPage)]
                                                : nullptr;
}

// Until a page has been shown, the start page is answered, or nullptr if its index is out of
// range.
CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_nActive >= 0 ? m_nActive : static_cast<int>(m_nStartPage));
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    const auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    if (!GetPage(nPage))
        return FALSE;
    // Without a window the choice is only remembered, for DoModal to show later.
    if (!m_hWnd) {
        m_nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return ShowPage(nPage) ? TRUE : FALSE;
}

// A null or foreign page has index -1, which the other overload refuses.
BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) {
    return SetActivePage(GetPageIndex(pPage));
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT) {
    m_strCaption = lpszText;
    if (m_hWnd)
        SetWindowText(lpszText);
}

// The page keeps the size its template gave it; only its position is forced to the page area's
// corner.
bool CPropertySheet::CreatePageWindow(CPropertyPage& page) {
    const bool made = page.CreateFromTemplate(this);
    const afx::Rect size = page.CellRect();
    page.SetCellRect({1, afx::SheetChrome::kPageTop, size.width, size.height});
    return made;
}

// Leaving the old page comes first, as its OnKillActive can refuse the switch and leave everything
// as it was. Asking for the page already active succeeds without calling its handlers again.
bool CPropertySheet::ShowPage(int nPage) {
    CPropertyPage* page = GetPage(nPage);
    if (!page)
        return false;
    if (nPage == m_nActive)
        return true;
    if (CPropertyPage* old = GetPage(m_nActive); old && old->m_hWnd) {
        if (!old->OnKillActive())
            return false;
        old->ShowWindow(SW_HIDE);
    }
    if (!page->m_hWnd)
        CreatePageWindow(*page);
    if (!page->m_hWnd)
        return false;
    // Set before the page is shown and told, so that OnSetActive already finds the new index in
    // GetActiveIndex.
    m_nActive = nPage;
    page->ShowWindow(SW_SHOW);
    if (!page->OnSetActive())
        diag::Write("framework",
                    "a page answered FALSE to its activation; it is shown all the same");
    // OnSetActive may itself have switched pages or destroyed this one, so the focus moves only if
    // this page is still the active one. A page without tab stops clears the focus.
    if (page->m_hWnd && GetActiveIndex() == nPage) {
        const std::vector<CWnd*> stops = afx::TabStops(*page);
        afx::WindowSystem::Get().SetFocus(stops.empty() ? nullptr : stops.front(),
                                          afx::FocusReason::Dialog);
    }
    return true;
}

// Takes the largest width and the largest height over all pages, shown or not, so the sheet keeps
// its size when pages change. Pages of 30 by 8 and 24 by 12 give 30 by 12.
afx::Rect CPropertySheet::PageArea() const {
    int width = 0, height = 0;
    for (const CPropertyPage* page : m_pages) {
        const afx::Rect cells = PageCells(*page);
        width = std::max(width, cells.width);
        height = std::max(height, cells.height);
    }
    return {1, afx::SheetChrome::kPageTop, width, height};
}

display::Size CPropertySheet::MinimumScreen() const {
    if (!m_chrome)
        return {};
    // The pages in their box under the caption and the tabs, and the key line below.
    const afx::Rect pages = PageArea();
    // With pages 40 wide and tabs 30 wide the candidates are 42, 32 and 44, so the minimum width
    // wins. The 2 added to the page width leaves a column for each side of the box.
    return {std::max({pages.width + 2, m_chrome->TabsWidth() + 2, kMinimumSheetWidth}),
            pages.height + afx::SheetChrome::kPageTop + 2};
}

// Takes the wanted size, cut to the screen, and centres it. A sheet 44 wide starts at column 18 on
// a screen of 80; on a screen of 30 it becomes 30 wide at column 0.
void CPropertySheet::LayoutTopLevel(display::Size screen) {
    if (!m_chrome)
        return;
    const afx::Rect pages = PageArea();
    const display::Size whole = MinimumScreen();
    const int width = std::min(whole.width, std::max(screen.width, 1));
    const int height = std::min(whole.height, std::max(screen.height, 1));
    SetCellRect({std::max(0, (screen.width - width) / 2), std::max(0, (screen.height - height) / 2),
                 width, height});
    m_chrome->Layout(width, pages.height);
}

void CPropertySheet::Describe(display::SceneNode& node) const {
    node.kind = "sheet";
    node.text = m_strCaption.Str();
}

void CPropertySheet::PaintCells(afx::Painter& painter) {
    const display::Style window{display::Role::Window};
    painter.Fill(window);
    const afx::Rect pages = PageArea();
    painter.Box({0, 1, painter.Width(), pages.height + 2}, window);
}

bool CPropertySheet::PreTranslateInput(const display::InputEvent& event) {
    using display::Key;
    if (event.type != display::InputEvent::Type::Key)
        return false;
    const bool ctrl = event.modifiers & display::ModCtrl, alt = event.modifiers & display::ModAlt;
    const bool shift = event.modifiers & display::ModShift;
    // Shift+F10 is deliberately let through. Closing goes by way of WM_CLOSE, so a message handler
    // can still take it before DefWindowProc ends the loop.
    if ((event.key == Key::F10 && !shift) ||
        (event.key == Key::Char && ctrl && (event.ch == U'q' || event.ch == U'Q'))) {
        SendMessage(WM_CLOSE);
        return true;
    }
    // Alt+1 selects index 0. A digit beyond the last page changes nothing, yet the key is still
    // consumed.
    if (event.key == Key::Char && alt && !ctrl && event.ch >= U'1' && event.ch <= U'9') {
        SetActivePage(static_cast<int>(event.ch - U'1'));
        return true;
    }
    if (ctrl && (event.key == Key::PageUp || event.key == Key::PageDown) && GetPageCount() > 0) {
        const int n = GetPageCount();
        // Going back is done as n - 1 steps forward, which keeps the remainder from turning
        // negative: with three pages, page 0 goes to (0 + 2) % 3 = 2.
        const int step = event.key == Key::PageUp ? n - 1 : 1;
        SetActivePage((std::max(m_nActive, 0) + step) % n);
        return true;
    }
    return false;
}

// Closing only ends the modal loop with IDCANCEL; the window itself is destroyed by DoModal once
// the loop has returned.
LRESULT CPropertySheet::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        EndDialog(IDCANCEL);
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

std::optional<afx::Rect> CPropertySheet::TabScreenRect(int nPage) const {
    if (!m_chrome || !m_hWnd)
        return std::nullopt;
    return m_chrome->TabScreenRect(nPage);
}

std::optional<afx::Rect> CPropertySheet::CloseBoxScreenRect() const {
    if (!m_chrome || !m_hWnd)
        return std::nullopt;
    return m_chrome->CloseBoxScreenRect();
}

void CPropertySheet::EndDialog(int nEndID) {
    afx::EndModalLoop(*this, nEndID);
}

INT_PTR CPropertySheet::DoModal() {
    if (m_hWnd) {
        diag::Write("framework", "DoModal on a sheet that is already shown");
        return -1;
    }
    display::Display* display = display::CurrentDisplay();
    if (!display) {
        diag::Write("framework", "no display to show the sheet on");
        return -1;
    }
    if (m_pages.empty())
        diag::Write("framework", "a sheet without pages is shown empty");
    // The rectangle is empty because LayoutTopLevel sets the real one, and that needs the chrome
    // made on the next line.
    Create(nullptr, m_strCaption, WS_VISIBLE | WS_CAPTION, RECT{0, 0, 0, 0}, nullptr, 0);
    m_chrome = std::make_unique<afx::SheetChrome>(*this);
    m_nActive = -1;
    LayoutTopLevel(display->GetSize());
    // A start index out of range falls back to page 0. On a sheet without pages ShowPage just
    // answers false.
    ShowPage(GetPage(static_cast<int>(m_nStartPage)) ? static_cast<int>(m_nStartPage) : 0);
    const int result = afx::RunModalLoop(*this, IDCANCEL);
    DestroyWindow();
    m_chrome.reset();
    m_nActive = -1;
    return result;
}
