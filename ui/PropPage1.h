#pragma once
// The Overview page: every movie with its rating; a selected row is the current movie,
// and tap-and-hold offers to delete it.

#include "platform/framework/Afx.h"
#include "res/resource.h"

class CPropPage1 : public CPropertyPage {
    DECLARE_DYNCREATE(CPropPage1)

  public:
    CPropPage1();
    virtual ~CPropPage1();

    enum { IDD = IDD_OVERVIEW_PAGE };
    CListCtrl m_listMovies;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void DoDataExchange(CDataExchange* pDX) override;

  public:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

  protected:
    afx_msg void OnItemChangedMovies(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};
