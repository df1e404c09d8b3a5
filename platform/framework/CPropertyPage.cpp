#include "platform/framework/CPropertyPage.h"

#include <string>

#include "platform/diagnostics/Log.h"
#include "platform/framework/Resource.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    return TRUE;
}

// Closing the sheet is not an OK or a Cancel of a page: neither does anything.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnApply() {
    return TRUE;
}

CString CPropertyPage::GetCaption() const {
    // The program has no string table, so a caption id can only be shown as itself.
    if (m_nIDCaption != 0) {
        diag::Write("framework", "page caption id " + std::to_string(m_nIDCaption) +
                                     " has no string; the id is shown");
        return CString(std::to_wstring(m_nIDCaption));
    }
    const afx::DialogTemplate* dialog = afx::FindDialogTemplate(m_nIDTemplate);
    return CString(dialog && dialog->caption ? dialog->caption : L"");
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return CDialog::OnNotify(wParam, lParam, pResult);
}
