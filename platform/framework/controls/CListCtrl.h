#pragma once
// The list view, in report view with single selection (the only view and selection
// kind the program asks for): column headings over rows of texts, a scroll indicator
// when the rows do not fit. It reports every change of a row's selection or focus to
// its parent as LVN_ITEMCHANGED, and a tap-and-hold or right-click on a row, or
// Shift+F10 or Delete, as the shell's GN_CONTEXTMENU with the screen cell in ptAction.
// A press on a row selects and focuses it at once, before any hold, so what follows
// the hold acts on the pressed row. Drawing costs only the rows in view.

#include "platform/framework/CString.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/controls/ListViewModel.h"
#include "platform/framework/controls/ListViewTypes.h"

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)

  public:
    CListCtrl();

    // A width of -1 fits the heading.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT,
                     int nWidth = -1, int nSubItem = -1);
    // Answers the previous extended style.
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    DWORD GetExtendedStyle() const { return m_exStyle; }

    BOOL DeleteAllItems();
    int InsertItem(int nItem, LPCTSTR lpszItem);
    // The same text as through LPCTSTR; text read from the store and not yet decoded is
    // stored straight from its UTF-8 bytes.
    int InsertItem(int nItem, const CString& strItem);
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemCount() const { return m_model.ItemCount(); }

    // -1 and rows that do not exist are refused (FALSE) and change nothing. Selecting a
    // row makes it the selection mark.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const { return m_model.ItemState(nItem, nMask); }
    // -1 when there is none; DeleteAllItems clears it.
    int GetSelectionMark() const { return m_model.SelectionMark(); }
    int SetSelectionMark(int iIndex) { return m_model.SetSelectionMark(iIndex); }

    int GetTopIndex() const { return m_model.TopIndex(); }
    int GetCountPerPage() const { return m_model.PageRows(); }
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);

    const afx::controls::ListViewModel& Model() const { return m_model; }

    // Control hooks.
    void OnControlCreated() override;
    void PaintCells(afx::Painter& painter) override;
    bool HandleKey(const display::InputEvent& event) override;
    bool HandleMouse(const afx::MouseInput& input) override;
    bool HandleHold(POINT point) override;
    void FocusChanged(bool gained, afx::FocusReason reason) override;
    std::optional<POINT> ItemCell(int index) const override;
    void Describe(display::SceneNode& node) const override;

  private:
    void SyncView();
    int ColumnCells(int column) const;
    int ContentWidth() const;
    int ItemAt(POINT local) const;
    void ScrollToTrack(int trackRow);
    void PaintRow(afx::Painter& painter, int y, int item, bool hasFocus);
    void ReportChange(const afx::controls::ItemChange& change);
    void SendContextMenu(POINT local, int item);

    afx::controls::ListViewModel m_model;
    DWORD m_exStyle = 0;
    bool m_draggingThumb = false;
};
