#pragma once
// A modal property sheet: a caption bar with a close box, a tab strip with one tab per
// page, the active page, and a line of the main keys. Each page's window is made on
// its first selection.

#include <memory>
#include <optional>
#include <vector>

#include "platform/framework/CPropertyPage.h"
#include "platform/framework/CWnd.h"

namespace afx {
class SheetChrome;
}

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)

  public:
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    // Tabs stand in call order.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_nActive; }
    int GetPageIndex(CPropertyPage* pPage) const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
    CString GetTitle() const { return m_strCaption; }

    // Runs until the sheet is closed (Ctrl+Q, F10, the close box, or the input gone);
    // answers IDCANCEL then, or -1 when the sheet cannot be shown.
    virtual INT_PTR DoModal();
    void EndDialog(int nEndID);

    // Where tab `nPage` and the close box are on the screen while the sheet is shown.
    std::optional<afx::Rect> TabScreenRect(int nPage) const;
    std::optional<afx::Rect> CloseBoxScreenRect() const;

    void LayoutTopLevel(display::Size screen) override;
    display::Size MinimumScreen() const override;
    bool PreTranslateInput(const display::InputEvent& event) override;
    bool TakesActivation() const override { return true; }
    void PaintCells(afx::Painter& painter) override;
    void Describe(display::SceneNode& node) const override;

  protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    friend class afx::SheetChrome;
    bool ShowPage(int nPage);
    bool CreatePageWindow(CPropertyPage& page);
    afx::Rect PageArea() const;  // relative to the sheet

    CString m_strCaption;
    CWnd* m_pParentWnd = nullptr;
    UINT m_nStartPage = 0;
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = -1;
    std::unique_ptr<afx::SheetChrome> m_chrome;

    DECLARE_MESSAGE_MAP()
};
