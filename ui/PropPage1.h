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
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void DoDataExchange(CDataExchange* pDX);

  public:
    virtual BOOL OnInitDialog();
    virtual BOOL OnSetActive();

  protected:
    afx_msg void OnItemChangedMovies(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};
