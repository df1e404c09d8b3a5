/*
 * Keeps the state of one window (cell rectangle, style, id, parent and children) and routes its
 * messages. SendMessage runs WindowProc at once: OnWndMsg tries the message map, and DefWindowProc
 * serves the text messages no entry took. PostMessage instead queues by handle in WindowSystem,
 * the shared object that also answers for focus and handle lookup. The window exists from Create
 * to DestroyWindow, while the C++ object may live longer and be created again.
 */
#include "platform/framework/CWnd.h"

#include <algorithm>
#include <cwchar>

#include "platform/diagnostics/Log.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/Resource.h"
#include "platform/framework/WindowSystem.h"

using afx::WindowSystem;

namespace {
// Message parameters carry pointers and handles, as the contract's messages define them.
template <typename T>
LPARAM PointerParam(T* pointer) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<LPARAM>(pointer);
}
template <typename T>
T* ParamPointer(LPARAM param) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
    return reinterpret_cast<T*>(param);
}
}  // namespace

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd* afx::WindowFromHandle(HWND hWnd) {
    return CWnd::FromHandle(hWnd);
}

CWnd::CWnd() = default;

// Virtual calls made from here reach only this class's versions, so a derived class whose own
// handlers must see WM_DESTROY has to destroy the window in its own destructor.
CWnd::~CWnd() {
    if (m_hWnd)
        DestroyWindow();
    // A main window that never had a handle (its DoModal failed) is not forgotten by
    // DestroyWindow; nothing may reach it after it is gone.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    // Children that outlive this window must not keep a pointer to it, and those freed below must
    // not try to unlink themselves from it.
    for (CWnd* child : m_children)
        child->m_pParent = nullptr;
    m_children.clear();
    // Moved to a local first, so the member list is already empty while the children's destructors
    // run.
    std::vector<std::unique_ptr<CWnd>> owned = std::move(m_ownedChildren);
    owned.clear();
    // A window whose handle was taken over, or that never had one, may still be linked.
    // The parent's owning pointer is this very object, already being destroyed.
    if (m_pParent)
        WindowSystem::Unlink(*this).release();  // NOLINT(bugprone-unused-return-value)
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    return WindowSystem::Get().Lookup(hWnd);
}

// Fails only if the window already exists; the class name is not used. WM_CREATE is sent last, so
// its handler finds the id, style, rectangle, parent and text in place, and its answer is ignored.
BOOL CWnd::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID) {
    if (m_hWnd) {
        diag::Write("framework", "Create on a window that already exists");
        return FALSE;
    }
    WindowSystem& system = WindowSystem::Get();
    system.Register(*this);
    m_nID = static_cast<int>(nID);
    m_dwStyle = dwStyle;
    // Corners become a position and a size: left 5, top 2, right 25, bottom 10 is stored as 20
    // wide and 8 high at (5, 2).
    m_rect = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    WindowSystem::Link(*this, pParentWnd);
    SetTextHook(lpszWindowName ? lpszWindowName : L"");
    SendMessage(WM_CREATE);
    return TRUE;
}

void CWnd::AdoptChild(std::unique_ptr<CWnd> child) {
    // The reference is taken now because `child` is moved away in the last statement.
    CWnd& window = *child;
    // `child` owns the window now; the old parent's pointer to it is let go.
    if (window.m_pParent)
        WindowSystem::Unlink(window).release();  // NOLINT(bugprone-unused-return-value)
    WindowSystem::Link(window, this, std::move(child));
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    WindowSystem& system = WindowSystem::Get();
    // Sent before anything is taken apart, so the handler can still use the handle, the text and
    // the children.
    SendMessage(WM_DESTROY);
    // Children last to first; the ones made by the framework are freed with this
    // window's list of them.
    std::vector<std::unique_ptr<CWnd>> owned = std::move(m_ownedChildren);
    m_ownedChildren.clear();
    // `owned` lives until this function ends, so the children it holds stay valid objects through
    // the whole loop.
    while (!m_children.empty()) {
        CWnd* child = m_children.back();
        if (child->m_hWnd) {
            child->DestroyWindow();
        } else {
            // Owned or not, it is freed with `owned` or by its owner, never here.
            WindowSystem::Unlink(*child).release();  // NOLINT(bugprone-unused-return-value)
        }
        // Makes sure the loop advances even if the child is still listed after its teardown. Only
        // its address is compared, so the child need not exist any more.
        if (!m_children.empty() && m_children.back() == child)
            m_children.pop_back();
    }
    system.WindowGone(*this);
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    system.Unregister(*this);
    // If the parent owned this window, the ownership comes back here. It is handed on instead of
    // dropped, since freeing the object now would destroy it in the middle of its own method, with
    // PostNcDestroy still to come.
    if (std::unique_ptr<CWnd> self = WindowSystem::Unlink(*this))
        system.Bury(std::move(self));
    PostNcDestroy();
    system.Invalidate();
    return TRUE;
}

int CWnd::SetDlgCtrlID(int nID) {
    return std::exchange(m_nID, nID);
}

// Removal comes before adding, so a bit named in both ends up set. Answers TRUE only if the style
// really changed.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
    const DWORD before = m_dwStyle;
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    WindowSystem::Get().Invalidate();
    return before != m_dwStyle;
}

// Looks at direct children only; if ids repeat, the first in the list wins.
CWnd* CWnd::GetDlgItem(int nID) const {
    for (CWnd* child : m_children) {
        if (child->m_nID == nID)
            return child;
    }
    return nullptr;
}

// A control that is null or not a tab stop starts the round at the first stop, or at the last when
// going back.
CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the contract's getter is const
    const std::vector<CWnd*> stops = afx::TabStops(const_cast<CWnd&>(*this));
    if (stops.empty())
        return nullptr;
    const auto it = std::find(stops.begin(), stops.end(), pWndCtl);
    if (it == stops.end())
        return bPrevious ? stops.back() : stops.front();
    const auto index = static_cast<std::size_t>(it - stops.begin());
    const std::size_t n = stops.size();
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from underflowing:
    // with three stops, back from 0 is (0 + 2) % 3 = 2.
    return stops[bPrevious ? (index + n - 1) % n : (index + 1) % n];
}

CWnd* CWnd::PreviousSibling() const {
    if (!m_pParent)
        return nullptr;
    const auto& siblings = m_pParent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
}

CWnd* CWnd::NextSibling() const {
    if (!m_pParent)
        return nullptr;
    const auto& siblings = m_pParent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
}

// The text travels as a message, so a handler for WM_SETTEXT can take it; otherwise DefWindowProc
// stores it through SetTextHook. Null counts as empty text.
void CWnd::SetWindowText(LPCTSTR lpszString) {
    SendMessage(WM_SETTEXT, 0, PointerParam(lpszString ? lpszString : L""));
}

// The contract's getters are const; they ask the window through its message handler.
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(
        WM_GETTEXT, static_cast<WPARAM>(nMaxCount), PointerParam(lpszStringBuf)));
}

// Reads the text hook directly, with no length limit and without sending WM_GETTEXT, so a handler
// for that message is not asked.
void CWnd::GetWindowText(CString& rString) const {
    rString = CString(GetTextHook());
}

int CWnd::GetWindowTextLength() const {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH));
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
    if (CWnd* item = GetDlgItem(nID))
        item->SetWindowText(lpszString);
}

// A missing item empties the string and answers 0, the same as an item with no text.
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    CWnd* item = GetDlgItem(nID);
    if (!item) {
        rString.Empty();
        return 0;
    }
    item->GetWindowText(rString);
    return rString.GetLength();
}

// Changes only this window's own flag and answers whether that flag was set before, not whether
// the call worked.
BOOL CWnd::ShowWindow(int nCmdShow) {
    const BOOL wasVisible = (m_dwStyle & WS_VISIBLE) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        m_dwStyle &= ~WS_VISIBLE;
        // The focus may sit on a descendant, so the whole subtree is checked; otherwise a hidden
        // control would go on holding it.
        if (afx::IsInside(GetFocus(), this))
            WindowSystem::Get().SetFocus(nullptr, afx::FocusReason::Program);
    } else {
        m_dwStyle |= WS_VISIBLE;
    }
    WindowSystem::Get().Invalidate();
    return wasVisible;
}

// One hidden ancestor is enough to make the window invisible, whatever its own flag says, and it
// also needs a handle.
BOOL CWnd::IsWindowVisible() const {
    for (const CWnd* w = this; w; w = w->m_pParent) {
        if (!(w->m_dwStyle & WS_VISIBLE))
            return FALSE;
    }
    return m_hWnd ? TRUE : FALSE;
}

// Answers whether the window was disabled before the call, not its new state.
BOOL CWnd::EnableWindow(BOOL bEnable) {
    const BOOL wasDisabled = (m_dwStyle & WS_DISABLED) ? TRUE : FALSE;
    if (bEnable) {
        m_dwStyle &= ~WS_DISABLED;
    } else {
        m_dwStyle |= WS_DISABLED;
        if (GetFocus() == this)
            WindowSystem::Get().SetFocus(nullptr, afx::FocusReason::Program);
    }
    WindowSystem::Get().Invalidate();
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return (m_dwStyle & WS_DISABLED) ? FALSE : TRUE;
}

// Answers the window that had the focus before, read before the change; it may be null.
CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    WindowSystem::Get().SetFocus(this, afx::FocusReason::Program);
    return previous;
}

CWnd* CWnd::GetFocus() {
    return WindowSystem::Get().Focus();
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    if (lpRect)
        *lpRect = {0, 0, m_rect.width, m_rect.height};
}

// A stored rectangle is relative to the parent, so the origins of all ancestors are added: a child
// at (2, 1) in a page at (1, 3) in a sheet at (18, 5) lies at (21, 9).
afx::Rect CWnd::ScreenCellRect() const {
    afx::Rect rect = m_rect;
    for (const CWnd* p = m_pParent; p; p = p->m_pParent)
        rect = rect.Offset(p->m_rect.x, p->m_rect.y);
    return rect;
}

// Dialog units that were stored are preferred; without them they are derived from the cells.
afx::Rect CWnd::UnitRect() const {
    return m_hasUnits ? m_units : afx::CellsToDialogUnits(m_rect);
}

afx::Rect CWnd::ScreenUnitRect() const {
    afx::Rect rect = UnitRect();
    for (const CWnd* p = m_pParent; p; p = p->m_pParent) {
        const afx::Rect origin = p->UnitRect();
        rect = rect.Offset(origin.x, origin.y);
    }
    return rect;
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    if (!lpRect)
        return;
    const afx::Rect rect = ScreenCellRect();
    *lpRect = {rect.x, rect.y, rect.Right(), rect.Bottom()};
}

// The client area starts at the window's own corner, with no allowance for a frame, so the screen
// position is the whole offset.
void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    if (!lpPoint)
        return;
    const afx::Rect rect = ScreenCellRect();
    lpPoint->x += rect.x;
    lpPoint->y += rect.y;
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    if (!lpPoint)
        return;
    const afx::Rect rect = ScreenCellRect();
    lpPoint->x -= rect.x;
    lpPoint->y -= rect.y;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL) {
    m_rect = {x, y, nWidth, nHeight};
    WindowSystem::Get().Invalidate();
}

void CWnd::Invalidate(BOOL) {
    WindowSystem::Get().Invalidate();
}

// Runs the handler before returning and does not need a handle, unlike PostMessage.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd)
        return FALSE;
    WindowSystem::Get().Post(m_hWnd, message, wParam, lParam);
    return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// WM_COMMAND and WM_NOTIFY have lookups of their own, as their entries also match on a code and an
// id. FALSE means nobody took the message, which makes WindowProc fall back to DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
        case WM_COMMAND:
            if (!OnCommand(wParam, lParam))
                return FALSE;
            *pResult = 1;
            return TRUE;
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (!OnNotify(wParam, lParam, &result))
                return FALSE;
            *pResult = result;
            return TRUE;
        }
        default:
            break;
    }
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
    if (!entry)
        return FALSE;
    entry->pfn(this, {message, wParam, lParam, pResult});
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            SetTextHook(lParam ? ParamPointer<const wchar_t>(lParam) : L"");
            WindowSystem::Get().Invalidate();
            return TRUE;
        case WM_GETTEXT: {
            auto* buffer = ParamPointer<wchar_t>(lParam);
            const auto capacity = static_cast<std::size_t>(wParam);
            if (!buffer || capacity == 0)
                return 0;
            const std::wstring text = GetTextHook();
            // The capacity includes the terminator: a buffer of 5 gets 4 characters of "abcdef"
            // and a zero, and the answer is 4. Capacity 0 was turned away above, as subtracting 1
            // would wrap round.
            const std::size_t n = std::min(text.size(), capacity - 1);
            std::wmemcpy(buffer, text.data(), n);
            buffer[n] = L'\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(GetTextHook().size());
        default:
            return 0;
    }
}

// The low word of wParam is the id and the high word the notification code, which is 0 for a menu
// choice. The handler's own result is dropped; OnWndMsg reports 1 for any command that was taken.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (!entry)
        return FALSE;
    LRESULT ignored = 0;
    entry->pfn(this, {WM_COMMAND, wParam, lParam, &ignored});
    return TRUE;
}

// Code and id for the lookup come from the header, not from wParam. A caller that wants no result
// may pass a null pResult.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* header = ParamPointer<const NMHDR>(lParam);
    if (!header)
        return FALSE;
    const AFX_MSGMAP_ENTRY* entry =
        FindMessageEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    if (!entry)
        return FALSE;
    LRESULT ignored = 0;
    entry->pfn(this, {WM_NOTIFY, wParam, lParam, pResult ? pResult : &ignored});
    return TRUE;
}

void CWnd::OnActivate(UINT, CWnd*, BOOL) {}

void CWnd::PaintCells(afx::Painter&) {}

// As with the other input defaults here, false says that the window did not use the event.
bool CWnd::HandleKey(const display::InputEvent&) {
    return false;
}

bool CWnd::HandleMouse(const afx::MouseInput&) {
    return false;
}

bool CWnd::HandleHold(POINT) {
    return false;
}

void CWnd::FocusChanged(bool, afx::FocusReason) {}

// Looks at this window's own flags only; a hidden or disabled ancestor is not considered here.
bool CWnd::IsTabStop() const {
    return (m_dwStyle & WS_TABSTOP) && (m_dwStyle & WS_VISIBLE) && !(m_dwStyle & WS_DISABLED);
}

std::optional<POINT> CWnd::ItemCell(int) const {
    return std::nullopt;
}

void CWnd::Describe(display::SceneNode&) const {}

void CWnd::LayoutTopLevel(display::Size) {}

bool CWnd::PreTranslateInput(const display::InputEvent&) {
    return false;
}

// Sent, not posted, so the parent has finished handling it when this returns. Id 5 with code 2 is
// packed as 0x00020005, and lParam carries this window's handle.
void CWnd::NotifyParentCommand(UINT nCode) {
    if (!m_pParent)
        return;
    m_pParent->SendMessage(WM_COMMAND,
                           MAKEWPARAM(static_cast<WORD>(m_nID), static_cast<WORD>(nCode)),
                           PointerParam(m_hWnd));
}

// Fills in the sender's handle and id; the caller must have set the code, which the parent's
// lookup uses. The header's address is passed, which works for a local header because the message
// is handled before this returns.
LRESULT CWnd::NotifyParent(NMHDR& header) {
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(m_nID);
    if (!m_pParent)
        return 0;
    return m_pParent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(m_nID), PointerParam(&header));
}
