/*
 * Shows a list of items as a modal window and answers which one was chosen. TrackMenu keeps the
 * window on its stack while RunModalLoop runs, until a key or mouse handler calls EndModalLoop
 * with an index or -1. Item i sits on row i + 1, below the top border; painting, hit testing,
 * Describe and OpenMenuItems each compute that row, so they must change together. Keyboard and
 * mouse move the same highlight, which skips separators and disabled items.
 */
#include "platform/framework/PopupMenu.h"

#include <algorithm>

#include "platform/framework/ModalLoop.h"
#include "platform/framework/Resource.h"
#include "platform/framework/WindowSystem.h"

namespace afx {
namespace {

using display::InputEvent;

// Works on its own copy of the items. Its final position and size come from LayoutTopLevel, not
// from the rectangle given to Create.
class PopupMenuWindow : public CWnd {
  public:
    PopupMenuWindow(const std::vector<CMenu::Item>& items, int x, int y)
        : m_items(items), m_x(x), m_y(y) {
        // The point belongs to the window the menu opens over: when a resize moves that
        // window, the menu moves with it and stays by what was pressed.
        const std::vector<CWnd*> below = ModalWindows();
        if (!below.empty()) {
            // Kept as a handle and looked up again at each layout. A menu opened at (30, 12) over
            // a window at (20, 5) stores (10, 7); if the window moves to (24, 6), the menu follows
            // to (34, 13).
            m_anchor = below.back()->m_hWnd;
            const Rect origin = below.back()->ScreenCellRect();
            m_x -= origin.x;
            m_y -= origin.y;
        }
        // Start on the first item that can be chosen, so Enter works at once; with none, the
        // highlight stays -1 and Enter does nothing.
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (Selectable(i)) {
                m_highlight = static_cast<int>(i);
                break;
            }
        }
    }

    void LayoutTopLevel(display::Size screen) override {
        int textWidth = 0;
        for (const CMenu::Item& item : m_items)
            textWidth = std::max(textWidth, display::TextWidth(item.text));
        // Four extra cells: a border and a blank on each side of the text. The two extra rows
        // below are the borders, so three items with a longest text of 10 cells make a box of 14
        // by 5.
        const int width = std::min(textWidth + 4, std::max(1, screen.width));
        const int height =
            std::min(static_cast<int>(m_items.size()) + 2, std::max(1, screen.height));
        int x = m_x, y = m_y;
        if (const CWnd* anchor = WindowSystem::Get().Lookup(m_anchor)) {
            x += anchor->ScreenCellRect().x;
            y += anchor->ScreenCellRect().y;
        }
        // Slides the box back onto the screen: at x = 75 on an 80-cell screen, a 14-cell menu
        // moves to 66. The inner max keeps the upper bound from going below 0, which std::clamp
        // does not allow.
        x = std::clamp(x, 0, std::max(0, screen.width - width));
        y = std::clamp(y, 0, std::max(0, screen.height - height));
        SetCellRect({x, y, width, height});
    }

    void PaintCells(Painter& painter) override {
        const display::Style frame{display::Role::Menu};
        painter.Fill(frame);
        painter.Box({0, 0, painter.Width(), painter.Height()}, frame);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const int row = 1 + static_cast<int>(i);
            const CMenu::Item& item = m_items[i];
            if (item.flags & MF_SEPARATOR) {
                painter.Fill({1, row, painter.Width() - 2, 1}, frame, U'─');
                continue;
            }
            display::Style style = frame;
            style.selected = static_cast<int>(i) == m_highlight;
            style.disabled = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
            // Fill the row between the borders first, so the highlight spans it and not just the
            // text.
            painter.Fill({1, row, painter.Width() - 2, 1}, style);
            painter.Text(2, row, item.text, style, painter.Width() - 4);
        }
    }

    void Describe(display::SceneNode& node) const override {
        node.kind = "menu";
        node.active = m_highlight;
        const Rect cells = CellRect();
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const CMenu::Item& item = m_items[i];
            node.items.push_back(item.text);
            // 2 is a separator, 1 a disabled item, 0 one that can be chosen. Items, flags and
            // parts get one entry per item, separators included, so one index serves all three.
            node.flags.push_back((item.flags & MF_SEPARATOR)                ? 2
                                 : (item.flags & (MF_GRAYED | MF_DISABLED)) ? 1
                                                                            : 0);
            // Relative to the menu's corner, in dialog units: one cell in and one row down, past
            // the border.
            node.parts.push_back(
                {kDialogUnitsPerCellX, (1 + static_cast<int>(i)) * kDialogUnitsPerCellY,
                 std::max(0, cells.width - 2) * kDialogUnitsPerCellX, kDialogUnitsPerCellY});
        }
    }

    // Answers true on every path, so the menu claims all input while it is open, including events
    // it does nothing with.
    bool PreTranslateInput(const InputEvent& event) override {
        switch (event.type) {
            case InputEvent::Type::Key:
                OnMenuKey(event);
                return true;
            case InputEvent::Type::MousePress:
                if (!CellRect().Contains(event.x, event.y)) {
                    EndModalLoop(*this, -1);
                    return true;
                }
                m_pressedInside = true;
                HighlightAt(event.y);
                return true;
            case InputEvent::Type::MouseMove:
                // Moves count just after a press inside, so the pointer passing over does not
                // disturb a highlight set by keys.
                if (m_pressedInside)
                    HighlightAt(event.y);
                return true;
            case InputEvent::Type::MouseRelease:
                // The release of the press that opened the menu chooses nothing.
                if (m_pressedInside && CellRect().Contains(event.x, event.y)) {
                    const int index = ItemAt(event.y);
                    // Letting go on a separator or a disabled item leaves the menu open.
                    if (index >= 0 && Selectable(static_cast<std::size_t>(index)))
                        Choose(index);
                }
                m_pressedInside = false;
                return true;
            default:
                return true;
        }
    }

    const std::vector<CMenu::Item>& Items() const { return m_items; }

  private:
    void OnMenuKey(const InputEvent& event) {
        switch (event.key) {
            case display::Key::Escape:
                EndModalLoop(*this, -1);
                break;
            case display::Key::Enter:
                if (m_highlight >= 0)
                    Choose(m_highlight);
                break;
            case display::Key::Up:
                Step(-1);
                break;
            case display::Key::Down:
                Step(1);
                break;
            case display::Key::Home:
                // One place before the first item, so that Step tries index 0 first; End does the
                // same from the other side.
                m_highlight = -1;
                Step(1);
                break;
            case display::Key::End:
                m_highlight = static_cast<int>(m_items.size());
                Step(-1);
                break;
            default:
                break;
        }
        WindowSystem::Get().Invalidate();
    }

    bool Selectable(std::size_t i) const {
        return i < m_items.size() && !(m_items[i].flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
    }

    // Moves to the next selectable item in the given direction, without wrapping. If items 1 and 2
    // are a separator and a disabled item, Down goes from 0 to 3; when nothing further on can be
    // chosen, the highlight stays put.
    void Step(int delta) {
        const int n = static_cast<int>(m_items.size());
        for (int i = m_highlight + delta; i >= 0 && i < n; i += delta) {
            if (Selectable(static_cast<std::size_t>(i))) {
                m_highlight = i;
                return;
            }
        }
    }

    int ItemAt(int screenY) const {
        // For a menu whose top is row 5, the border is row 5 and row 6 gives index 0. Both borders
        // and anything beyond give -1, which callers must test before casting to an unsigned
        // index.
        const int index = screenY - CellRect().y - 1;
        return index >= 0 && index < static_cast<int>(m_items.size()) ? index : -1;
    }

    void HighlightAt(int screenY) {
        const int index = ItemAt(screenY);
        // A row that cannot be chosen leaves the highlight on the previous item.
        if (index >= 0 && Selectable(static_cast<std::size_t>(index)))
            m_highlight = index;
        WindowSystem::Get().Invalidate();
    }

    void Choose(int index) { EndModalLoop(*this, index); }

    std::vector<CMenu::Item> m_items;
    int m_x, m_y;  // from the anchor's corner, or from the screen's without one
    HWND m_anchor = nullptr;
    int m_highlight = -1;
    bool m_pressedInside = false;
};

}  // namespace

std::optional<std::size_t> TrackMenu(const std::vector<CMenu::Item>& items, int x, int y) {
    PopupMenuWindow window(items, x, y);
    window.Create(nullptr, L"", WS_VISIBLE, RECT{x, y, x, y}, nullptr, 0);
    const int result = RunModalLoop(window, -1);
    window.DestroyWindow();
    // The upper bound matters too: End in a menu with nothing selectable leaves the highlight at
    // items.size(), and Enter then ends the loop with that value, which counts as a dismissal.
    if (result < 0 || result >= static_cast<int>(items.size()))
        return std::nullopt;
    return static_cast<std::size_t>(result);
}

// Nothing means that the topmost modal window is not a menu, or that there is none; an open menu
// without items gives an empty list instead.
std::optional<std::vector<OpenMenuItem>> OpenMenuItems() {
    const std::vector<CWnd*> windows = ModalWindows();
    if (windows.empty())
        return std::nullopt;
    auto* menu = dynamic_cast<PopupMenuWindow*>(windows.back());
    if (!menu)
        return std::nullopt;
    std::vector<OpenMenuItem> items;
    const Rect rect = menu->CellRect();
    for (std::size_t i = 0; i < menu->Items().size(); ++i) {
        // Two cells in and one row down from the corner, where PaintCells starts the text.
        // Separators are listed as well, so positions here match TrackMenu's indices.
        items.push_back({menu->Items()[i].text, rect.x + 2, rect.y + 1 + static_cast<int>(i)});
    }
    return items;
}

}  // namespace afx
