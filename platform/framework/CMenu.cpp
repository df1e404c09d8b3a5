/*
 * Keeps a popup menu as a plain list of items and turns the user's choice into a returned id or a
 * posted WM_COMMAND. CreatePopupMenu must come first, since appending and tracking refuse a menu
 * without a handle. The handle is only a running number that marks the menu as existing; the items
 * live in the object.
 */
#include "platform/framework/CMenu.h"

#include "platform/diagnostics/Log.h"
#include "platform/framework/PopupMenu.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {
std::uintptr_t g_nextMenu = 1;
}

CMenu::CMenu() = default;

CMenu::~CMenu() {
    DestroyMenu();
}

BOOL CMenu::CreatePopupMenu() {
    if (m_hMenu)
        return FALSE;
    // A handle is a number the contract types as a pointer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
    m_hMenu = reinterpret_cast<HMENU>(g_nextMenu++);
    m_items.clear();
    return TRUE;
}

BOOL CMenu::AppendMenuW(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem) {
    if (!m_hMenu) {
        diag::Write("framework", "AppendMenu on a menu that was not created");
        return FALSE;
    }
    m_items.push_back({nFlags, nIDNewItem, lpszNewItem ? lpszNewItem : L""});
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT) {
    if (!m_hMenu || m_items.empty()) {
        diag::Write("framework", "TrackPopupMenu on an empty or missing menu");
        return FALSE;
    }
    // Tracking is modal, so the owner is remembered by handle and looked up again afterwards
    // rather than reached through a pointer that may be stale by then.
    const HWND owner = pWnd ? pWnd->m_hWnd : nullptr;
    const std::optional<std::size_t> chosen = afx::TrackMenu(m_items, x, y);
    if (!chosen)
        return FALSE;
    const UINT_PTR id = m_items[*chosen].id;
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(id);
    // Posted, as the platform does: it arrives after the handler that opened the menu.
    if (CWnd* target = CWnd::FromHandle(owner)) {
        // Only the low 16 bits of the id travel: 0x12345 arrives as 0x2345, with 0 as the
        // notification code.
        target->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    }
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    m_hMenu = nullptr;
    m_items.clear();
    return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
    return static_cast<UINT>(m_items.size());
}
