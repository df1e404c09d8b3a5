#pragma once
// The up-down control: two arrows that step a position through a range, stopping at
// the ends. With auto-buddy its buddy is the control just before it in the template;
// with set-buddy-integer each step writes the position into the buddy as a decimal
// integer, after reading the buddy's text to learn where to step from (UpDownModel.h
// says what a text that is no whole number does). With arrow keys, Up and Down in the
// buddy step it too.

#include "platform/framework/CWnd.h"
#include "platform/framework/controls/UpDownModel.h"

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)

  public:
    CSpinButtonCtrl() = default;

    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& lower, int& upper) const;
    // Answers the previous position.
    int SetPos(int nPos);
    int GetPos() const { return m_model.Position(); }
    // Answers the previous buddy.
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;

    // One step up (+1) or down (-1), as a tap on an arrow does.
    void Step(int direction);

    // Control hooks.
    void OnControlCreated() override;
    void PaintCells(afx::Painter& painter) override;
    bool HandleKey(const display::InputEvent& event) override;
    bool HandleMouse(const afx::MouseInput& input) override;
    void Describe(display::SceneNode& node) const override;

  private:
    bool SetsBuddyInteger() const;
    void ShowInBuddy();

    afx::controls::UpDownModel m_model;
    // By handle: a buddy that DDX_Control takes over keeps its handle, not its object.
    HWND m_hWndBuddy = nullptr;
};
