#pragma once
// The edit control: single or multi-line, possibly read-only. It owns its text, caret
// and selection (EditModel) and scrolls to keep the caret in view; it never limits how
// much text it holds (limits are the data exchange's business).

#include <string>

#include "platform/framework/CWnd.h"
#include "platform/framework/controls/EditModel.h"

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)

  public:
    CEdit() = default;

    // -1 as the end means the end of the text: SetSel(0, -1) selects everything.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);

    const afx::controls::EditModel& Model() const { return m_model; }

    // Control hooks.
    void OnControlCreated() override;
    void PaintCells(afx::Painter& painter) override;
    bool HandleKey(const display::InputEvent& event) override;
    bool HandleMouse(const afx::MouseInput& input) override;
    void FocusChanged(bool gained, afx::FocusReason reason) override;
    std::optional<POINT> CaretCell() const override;
    void Describe(display::SceneNode& node) const override;
    void SetTextHook(std::wstring_view text) override;
    std::wstring GetTextHook() const override;
    void SetInputModeHook(std::string_view mode) override { m_inputMode = mode; }

  private:
    void SyncView();
    bool HandleCaretKey(const display::InputEvent& event);
    bool ForwardToUpDown(const display::InputEvent& event);
    void Changed();

    afx::controls::EditModel m_model;
    std::string m_inputMode;
};
