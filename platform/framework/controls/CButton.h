#pragma once
// The push button: Enter, Space or a click (press and release on it) sends BN_CLICKED
// to the parent as WM_COMMAND.

#include "platform/framework/CWnd.h"

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)

  public:
    CButton() = default;

    // Control hooks.
    void PaintCells(afx::Painter& painter) override;
    bool HandleKey(const display::InputEvent& event) override;
    bool HandleMouse(const afx::MouseInput& input) override;
    void Describe(display::SceneNode& node) const override;

  private:
    void Click();

    bool m_pressed = false;  // the mouse is held down on it
};
