#pragma once
// What a property sheet draws around its pages: the caption bar (caption, the
// input-panel keyboard mark, the close box), the tab strip, and the line of main keys.
// Each is a child window of the sheet, so clicks reach them by the usual hit testing.

#include <optional>
#include <string>

#include "platform/framework/CWnd.h"
#include "platform/framework/Layout.h"

class CPropertySheet;

namespace afx {

class SheetCaption;
class TabStrip;
class KeyLine;

class SheetChrome {
  public:
    explicit SheetChrome(CPropertySheet& sheet);

    // Places the parts for a sheet of `width` cells whose pages are `pageHeight` rows.
    void Layout(int width, int pageHeight);
    int TabsWidth() const;
    // The screen rectangle of tab `index`, of the close box.
    std::optional<Rect> TabScreenRect(int index) const;
    Rect CloseBoxScreenRect() const;

    static constexpr int kPageTop = 2;  // rows above the pages: caption, tabs

  private:
    CPropertySheet& m_sheet;
    SheetCaption* m_caption;
    TabStrip* m_tabs;
    KeyLine* m_keys;
};

}  // namespace afx
