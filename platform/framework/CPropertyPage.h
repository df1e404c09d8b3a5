#pragma once
// One page of a property sheet: a dialog from a template whose caption is the tab's.

#include "platform/framework/CDialog.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)

  public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    ~CPropertyPage() override;

    // The page is becoming the shown one (after OnInitDialog the first time); answers
    // TRUE. It exchanges nothing.
    virtual BOOL OnSetActive();
    // The page is being left; answers TRUE. It neither exchanges nor validates, so no
    // value can hold the user on a page and typed text stays in its fields.
    virtual BOOL OnKillActive();
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnApply();

    // The tab's text: the template's caption (a caption id of 0), or the caption id's
    // number when no such text exists.
    CString GetCaption() const;
    CPropertySheet* GetSheet() const { return m_pSheet; }

  protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  private:
    friend class CPropertySheet;
    UINT m_nIDCaption = 0;
    CPropertySheet* m_pSheet = nullptr;

    DECLARE_MESSAGE_MAP()
};
