#include "ui/PropSheet.h"

IMPLEMENT_DYNAMIC(CPropSheet, CPropertySheet)

CPropSheet::CPropSheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage) {}

CPropSheet::~CPropSheet() {}

BEGIN_MESSAGE_MAP(CPropSheet, CPropertySheet)
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

void CPropSheet::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CWnd::OnActivate(nState, pWndOther, bMinimized);

    // Only a real activation asks for the input panel; a tap on the window already has it.
    if (nState == WA_ACTIVE) {
        ShowWindow(SW_SHOW);
        SHFullScreen(m_hWnd, SHFS_SHOWSIPBUTTON);
    }
}
