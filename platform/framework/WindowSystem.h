#pragma once
// The framework's window bookkeeping: handles, the focus, posted messages and the
// stack of modal windows. One per process, used only on the program's one thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/framework/CWnd.h"

namespace afx {

class InputRouter;

// One running modal loop.
struct ModalFrame {
    CWnd* window = nullptr;
    HWND handle = nullptr;
    bool running = true;
    int result = 0;
    InputRouter* router = nullptr;
};

class WindowSystem {
  public:
    static WindowSystem& Get();

    // Handles.
    void Register(CWnd& window);
    void Unregister(CWnd& window);
    CWnd* Lookup(HWND handle) const;
    bool Alive(const CWnd* window) const;

    // Tree.
    static void Link(CWnd& child, CWnd* parent, std::unique_ptr<CWnd> owned = nullptr);
    // Unlinks from the parent; answers the owning pointer when the parent owned it.
    static std::unique_ptr<CWnd> Unlink(CWnd& child);
    // `replacement` takes over `original`'s window, handle and place in the tree.
    void Substitute(CWnd& original, CWnd& replacement);
    // Windows waiting to be freed until no call on them can be running.
    void Bury(std::unique_ptr<CWnd> window) { m_graveyard.push_back(std::move(window)); }
    void FreeBuried() { m_graveyard.clear(); }

    // Focus.
    CWnd* Focus() const { return m_focus; }
    void SetFocus(CWnd* window, FocusReason reason);
    void WindowGone(CWnd& window);

    // Posted messages, delivered in order by the running modal loop.
    void Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam);
    // Delivers every message queued so far; answers whether there were any.
    bool DispatchPosted();

    // Modal loops.
    std::vector<ModalFrame*>& Modal() { return m_modal; }
    ModalFrame* TopModal() const { return m_modal.empty() ? nullptr : m_modal.back(); }
    ModalFrame* FrameOf(const CWnd& window) const;
    bool quitting = false;   // the input is gone: every modal loop ends
    bool appActive = false;  // the terminal has the focus
    bool inputPanelButton = false;
    unsigned modalRuns = 0;  // modal loops started so far

    // Every frame is drawn afresh after each input, so nothing needs marking; kept as
    // the one place to hook a cheaper redraw into.
    void Invalidate() {}

  private:
    struct Posted {
        HWND target;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::unordered_map<HWND, CWnd*> m_windows;
    std::uintptr_t m_nextHandle = 0x100;
    CWnd* m_focus = nullptr;
    std::deque<Posted> m_posted;
    std::vector<ModalFrame*> m_modal;
    std::vector<std::unique_ptr<CWnd>> m_graveyard;
};

// The deepest shown window of `root`'s tree under the screen cell (or the point in dialog
// units), or nullptr.
CWnd* WindowAt(CWnd& root, int x, int y, bool units = false);
// A screen point as the cell of `window` it falls in, and whether it lies inside it.
struct LocalPoint {
    POINT cell;
    bool inside;
};
LocalPoint LocalCell(const CWnd& window, int x, int y, bool units);
// A pointer event in screen cells, whatever its display measures in.
display::InputEvent InScreenCells(display::InputEvent event);
// Adds `window` and its shown children to `scene`.
void DescribeTree(const CWnd& window, display::Scene& scene);
// Whether `window` is `ancestor` or lies inside its tree.
bool IsInside(const CWnd* window, const CWnd* ancestor);
// The tab stops of `scope`'s tree, in creation order.
std::vector<CWnd*> TabStops(CWnd& scope);
// Paints `window` and its shown children; `parent` is the painter of its parent (the
// screen for a top-level window).
void PaintTree(CWnd& window, const Painter& parent);

}  // namespace afx
