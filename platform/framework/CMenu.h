#pragma once
// Popup menus. TrackPopupMenu runs modally at the given screen cell; choosing an item
// posts WM_COMMAND with its id to the owner, so the command arrives after the handler
// that opened the menu has returned. Dismissing it sends nothing.

#include <string>
#include <vector>

#include "platform/framework/CObject.h"
#include "platform/framework/CWnd.h"

struct HmenuTag;
using HMENU = HmenuTag*;

class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)

  public:
    CMenu();
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;

    BOOL CreatePopupMenu();
    BOOL AppendMenuW(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = NULL);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = NULL) {
        return AppendMenuW(nFlags, nIDNewItem, lpszNewItem);
    }
    // Answers TRUE when an item was chosen (with TPM_RETURNCMD: its id, sending nothing).
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = NULL);
    BOOL DestroyMenu();
    UINT GetMenuItemCount() const;

    struct Item {
        UINT flags;
        UINT_PTR id;
        std::wstring text;
    };
    const std::vector<Item>& Items() const { return m_items; }

  private:
    std::vector<Item> m_items;
};
