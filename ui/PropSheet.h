#pragma once
// The main property sheet: hosts the three pages and asks the shell for the input-panel
// button whenever it becomes active.

#include "platform/framework/Afx.h"

class CPropSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CPropSheet)

  public:
    CPropSheet(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    virtual ~CPropSheet();

  protected:
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    DECLARE_MESSAGE_MAP()
};
