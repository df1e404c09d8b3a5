#pragma once
// Dialogs built from a template of the program's resources, with data exchange.

#include "platform/framework/CWnd.h"

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

  public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    ~CDialog() override;

    // Runs the dialog on its own, centred on the screen; answers IDOK, IDCANCEL, the
    // value given to EndDialog, or -1 when it cannot be shown.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    // Members to controls (FALSE) or controls to members (TRUE). Saving answers FALSE
    // when a field fails conversion or validation; the user has then been told and the
    // field has the focus.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Runs the initial UpdateData(FALSE), which binds the DDX_Control members.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    UINT GetTemplateId() const { return m_nIDTemplate; }

    // Makes this dialog's window from its template as a child of `parent` (or as a
    // top-level window), then runs OnInitDialog. Answers FALSE when the template is
    // missing (the window is then made empty, so the program can go on).
    BOOL CreateFromTemplate(CWnd* pParent);

    void LayoutTopLevel(display::Size screen) override;
    bool PreTranslateInput(const display::InputEvent& event) override;
    void PaintCells(afx::Painter& painter) override;
    void Describe(display::SceneNode& node) const override;

  protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

    DECLARE_MESSAGE_MAP()
};
