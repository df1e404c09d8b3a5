/*
 * Draws the frame around a property sheet's pages with three child windows and handles clicks on
 * it. The parts read titles, captions and the active page from the sheet whenever they need them,
 * so there is no copy to refresh. SheetChrome creates the parts, hands their ownership to the
 * window tree and keeps plain pointers to them. Layout must run before the screen rectangles mean
 * anything. CloseBoxX and TabSpan supply the geometry for painting, hit testing and those
 * rectangles alike, so clicks land on what was drawn.
 */
#include "platform/framework/SheetChrome.h"

#include "platform/framework/CPropertySheet.h"
#include "platform/framework/Resource.h"
#include "platform/framework/WindowSystem.h"

namespace afx {

namespace {
// Its length in characters is also used as its width in cells, so each character here must take
// one cell.
constexpr std::wstring_view kCloseBox = L"[×]";
constexpr std::wstring_view kKeyboardMark = L"⌨";
constexpr std::wstring_view kKeys = L" Tab Move  Alt+1-3 Page  Ctrl+Q Quit";

display::UnitRect Units(const Rect& cells) {
    const Rect units = CellsToDialogUnits(cells);
    return {units.x, units.y, units.width, units.height};
}

// Both forms add two cells, so tabs do not shift when the active page changes: "Pen" is five cells
// wide as "[Pen]" and as " Pen ". A missing page gets an empty caption.
std::wstring TabLabel(const CPropertySheet& sheet, int index) {
    const CPropertyPage* page = sheet.GetPage(index);
    const std::wstring caption = page ? page->GetCaption().Str() : std::wstring();
    return index == sheet.GetActiveIndex() ? L"[" + caption + L"]" : L" " + caption + L" ";
}
}  // namespace

class SheetCaption : public CWnd {
  public:
    explicit SheetCaption(CPropertySheet& sheet) : m_sheet(sheet) {}

    // The box ends flush with the right edge: in a 60-cell bar it starts at cell 57.
    int CloseBoxX() const { return CellRect().width - static_cast<int>(kCloseBox.size()); }

    void PaintCells(Painter& painter) override {
        const display::Style caption{display::Role::Caption};
        painter.Fill(caption);
        const std::wstring title = m_sheet.GetTitle().Str();
        const int width = display::TextWidth(title);
        // Centred, but never left of cell 1: a 10-cell title in a 40-cell bar starts at 15. A long
        // one starts at 1 and gets 34 cells, ending just before the keyboard mark at 35. The mark
        // and the close box are painted afterwards, so they stay on top of any title that reaches
        // them.
        painter.Text(std::max(1, (painter.Width() - width) / 2), 0, title, caption,
                     painter.Width() - 6);
        if (WindowSystem::Get().inputPanelButton)
            painter.Text(CloseBoxX() - 2, 0, kKeyboardMark, caption);
        painter.Text(CloseBoxX(), 0, kCloseBox, {display::Role::CaptionButton});
    }

    void Describe(display::SceneNode& node) const override {
        node.kind = "caption";
        node.text = m_sheet.GetTitle().Str();
        node.parts.push_back(Units({CloseBoxX(), 0, static_cast<int>(kCloseBox.size()), 1}));
        node.flags.push_back(WindowSystem::Get().inputPanelButton ? 1 : 0);
    }

    bool HandleMouse(const MouseInput& input) override {
        // No upper bound is needed on x, because a point inside the bar cannot lie past the box.
        const bool onClose = input.inside && input.x >= CloseBoxX();
        if (input.kind == MouseInput::Kind::Press)
            m_pressedClose = onClose;
        if (input.kind == MouseInput::Kind::Release) {
            // Closing takes a press and a release both on the box, so sliding off before letting
            // go cancels it; a release after a hold does not count either.
            const bool close = m_pressedClose && onClose && !input.afterHold;
            // Cleared before WM_CLOSE goes out, so this object is not touched after a handler that
            // may close the sheet.
            m_pressedClose = false;
            if (close)
                m_sheet.SendMessage(WM_CLOSE);
        }
        return true;
    }

  private:
    CPropertySheet& m_sheet;
    bool m_pressedClose = false;
};

class TabStrip : public CWnd {
  public:
    explicit TabStrip(CPropertySheet& sheet) : m_sheet(sheet) {}

    // Tab i's first cell and width, relative to the strip.
    std::pair<int, int> TabSpan(int index) const {
        // Adds up the labels before this one, with a one-cell gap after each. Three labels of five
        // cells start at 0, 6 and 12.
        int x = 0;
        for (int i = 0; i < index; ++i)
            x += display::TextWidth(TabLabel(m_sheet, i)) + 1;
        return {x, display::TextWidth(TabLabel(m_sheet, index))};
    }

    int Width() const {
        const int n = m_sheet.GetPageCount();
        // Without pages there is no last tab to measure. Otherwise the width ends with the last
        // label and has no trailing gap: 17 cells for three labels of five.
        if (n == 0)
            return 0;
        const auto [x, w] = TabSpan(n - 1);
        return x + w;
    }

    void PaintCells(Painter& painter) override {
        const display::Style line{display::Role::Window};
        // The rule is drawn first and shows through in the gaps and after the last tab.
        painter.Fill(line, U'─');
        for (int i = 0; i < m_sheet.GetPageCount(); ++i) {
            const auto [x, w] = TabSpan(i);
            const bool active = i == m_sheet.GetActiveIndex();
            painter.Text(x, 0, TabLabel(m_sheet, i),
                         {active ? display::Role::ActiveTab : display::Role::Tab}, w);
        }
    }

    void Describe(display::SceneNode& node) const override {
        node.kind = "tabs";
        node.active = m_sheet.GetActiveIndex();
        for (int i = 0; i < m_sheet.GetPageCount(); ++i) {
            const CPropertyPage* page = m_sheet.GetPage(i);
            // The bare caption, while the part beside it covers the whole label with its brackets
            // or blanks.
            node.items.push_back(page ? page->GetCaption().Str() : std::wstring());
            const auto [x, w] = TabSpan(i);
            node.parts.push_back(Units({x, 0, w, 1}));
        }
    }

    bool HandleMouse(const MouseInput& input) override {
        // Tabs switch on the press, unlike the close box, which waits for the release. A press in
        // a gap matches no tab and changes nothing.
        if (input.kind != MouseInput::Kind::Press || !input.inside)
            return true;
        for (int i = 0; i < m_sheet.GetPageCount(); ++i) {
            const auto [x, w] = TabSpan(i);
            if (input.x >= x && input.x < x + w) {
                m_sheet.SetActivePage(i);
                break;
            }
        }
        return true;
    }

  private:
    CPropertySheet& m_sheet;
};

class KeyLine : public CWnd {
  public:
    void PaintCells(Painter& painter) override {
        const display::Style style{display::Role::StatusBar};
        painter.Fill(style);
        painter.Text(0, 0, kKeys, style);
    }
};

namespace {
// The plain pointer is taken before the move, because Link receives the ownership. Create gets no
// parent and an empty rectangle: Link attaches the part to the sheet, and Layout gives it its
// size.
template <typename Part>
Part* MakePart(CPropertySheet& sheet, std::unique_ptr<Part> part) {
    Part* raw = part.get();
    raw->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, nullptr, 0);
    WindowSystem::Link(*raw, &sheet, std::move(part));
    return raw;
}
}  // namespace

SheetChrome::SheetChrome(CPropertySheet& sheet)
    : m_sheet(sheet),
      m_caption(MakePart(sheet, std::make_unique<SheetCaption>(sheet))),
      m_tabs(MakePart(sheet, std::make_unique<TabStrip>(sheet))),
      m_keys(MakePart(sheet, std::make_unique<KeyLine>())) {}

// Coordinates are relative to the sheet. With pages of 20 rows, the pages take rows 2 to 21, row
// 22 is left between, and the key line goes on row 23. The tab strip is inset by one cell on each
// side.
void SheetChrome::Layout(int width, int pageHeight) {
    m_caption->SetCellRect({0, 0, width, 1});
    m_tabs->SetCellRect({1, 1, std::max(0, width - 2), 1});
    m_keys->SetCellRect({0, kPageTop + pageHeight + 1, width, 1});
}

int SheetChrome::TabsWidth() const {
    return m_tabs->Width();
}

// An index outside the pages gives nothing. The rectangle is not cut to the strip, so a tab beyond
// its end still reports its full width.
std::optional<Rect> SheetChrome::TabScreenRect(int index) const {
    if (index < 0 || index >= m_sheet.GetPageCount())
        return std::nullopt;
    const auto [x, w] = m_tabs->TabSpan(index);
    const Rect strip = m_tabs->ScreenCellRect();
    return Rect{strip.x + x, strip.y, w, 1};
}

Rect SheetChrome::CloseBoxScreenRect() const {
    const Rect bar = m_caption->ScreenCellRect();
    return {bar.x + m_caption->CloseBoxX(), bar.y, static_cast<int>(kCloseBox.size()), 1};
}

}  // namespace afx
