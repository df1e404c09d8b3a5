#pragma once
// Static text. A label longer than its box runs on to the right rather than being cut,
// as the template's boxes are measured for a proportional font.

#include "platform/framework/CWnd.h"

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)

  public:
    CStatic() = default;

    // Control hooks.
    void PaintCells(afx::Painter& painter) override;
    int PaintOverflow() const override;
    void Describe(display::SceneNode& node) const override;
    bool IsTabStop() const override { return false; }
};
