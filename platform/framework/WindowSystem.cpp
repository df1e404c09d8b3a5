/*
 * Keeps the links between handles, windows, parents, the focus and the modal frames, and walks the
 * window tree for hit testing, description, tab order and painting. Posted messages name their
 * target by handle and are looked up only on delivery, so a window may go away in between.
 * Painting takes children in list order and hit testing in reverse, so the window drawn last is
 * the one that gets the click. Those two walks and the description leave out a window without
 * WS_VISIBLE together with its whole subtree.
 */
#include "platform/framework/WindowSystem.h"

#include "platform/diagnostics/Log.h"
#include "platform/framework/FieldNames.h"
#include "platform/framework/Resource.h"

namespace afx {

WindowSystem& WindowSystem::Get() {
    static WindowSystem system;
    return system;
}

// Handles count up from 0x100 and are not reused, so a stale one finds nothing instead of a newer
// window. The window must not be registered already, or its old handle would stay in the map.
void WindowSystem::Register(CWnd& window) {
    // A handle is a number the contract types as a pointer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
    window.m_hWnd = reinterpret_cast<HWND>(m_nextHandle++);
    m_windows[window.m_hWnd] = &window;
}

void WindowSystem::Unregister(CWnd& window) {
    if (window.m_hWnd)
        m_windows.erase(window.m_hWnd);
    window.m_hWnd = nullptr;
}

CWnd* WindowSystem::Lookup(HWND handle) const {
    const auto it = m_windows.find(handle);
    return it == m_windows.end() ? nullptr : it->second;
}

// Reads the handle out of the window, so the object itself must still exist. The lookup must lead
// back to the same object.
bool WindowSystem::Alive(const CWnd* window) const {
    return window && window->m_hWnd && Lookup(window->m_hWnd) == window;
}

// Without `owned` the child is linked but its lifetime stays with someone else. Pass `owned` only
// together with a parent: with none, the pointer dies on return and takes the child with it.
void WindowSystem::Link(CWnd& child, CWnd* parent, std::unique_ptr<CWnd> owned) {
    child.m_pParent = parent;
    if (!parent)
        return;
    parent->m_children.push_back(&child);
    if (owned)
        parent->m_ownedChildren.push_back(std::move(owned));
}

// A null answer means there was no parent or that the parent did not own the child. Otherwise the
// caller now holds the only owner, and dropping the result destroys the window.
std::unique_ptr<CWnd> WindowSystem::Unlink(CWnd& child) {
    CWnd* parent = child.m_pParent;
    child.m_pParent = nullptr;
    if (!parent)
        return nullptr;
    std::erase(parent->m_children, &child);
    auto& owned = parent->m_ownedChildren;
    const auto it =
        std::find_if(owned.begin(), owned.end(), [&](const auto& p) { return p.get() == &child; });
    if (it == owned.end())
        return nullptr;
    std::unique_ptr<CWnd> result = std::move(*it);
    owned.erase(it);
    return result;
}

void WindowSystem::Substitute(CWnd& original, CWnd& replacement) {
    CWnd* parent = original.m_pParent;
    replacement.m_hWnd = original.m_hWnd;
    replacement.m_nID = original.m_nID;
    replacement.m_dwStyle = original.m_dwStyle;
    replacement.m_rect = original.m_rect;
    replacement.m_units = original.m_units;
    replacement.m_hasUnits = original.m_hasUnits;
    replacement.m_pParent = parent;
    // The handle now leads to the replacement, so messages already posted to the original reach it
    // too.
    m_windows[replacement.m_hWnd] = &replacement;
    // Replacing in place keeps the position among the siblings, and with it the tab and paint
    // order.
    if (parent)
        std::replace(parent->m_children.begin(), parent->m_children.end(), &original, &replacement);
    if (m_focus == &original)
        m_focus = &replacement;
    // Read while the original still has its handle and parent, which are cleared next.
    const std::wstring text = original.GetTextHook();

    original.m_hWnd = nullptr;
    original.m_pParent = nullptr;
    if (parent) {
        auto& owned = parent->m_ownedChildren;
        const auto it = std::find_if(owned.begin(), owned.end(),
                                     [&](const auto& p) { return p.get() == &original; });
        if (it != owned.end()) {
            // The original may still have a call running on it, so it is set aside instead of
            // being freed here. The replacement is not added to the owned children: its lifetime
            // stays with the caller.
            Bury(std::move(*it));
            owned.erase(it);
        }
    }
    replacement.SetTextHook(text);
    // Comes after the style and rectangle are copied, because a control may set itself up from
    // them, as CEdit does.
    replacement.OnControlCreated();
}

void WindowSystem::SetFocus(CWnd* window, FocusReason reason) {
    if (window && !Alive(window))
        return;
    CWnd* previous = m_focus;
    if (previous == window)
        return;
    // Set before either window is told, so both handlers already see the new focus.
    m_focus = window;
    if (Alive(previous))
        previous->FocusChanged(false, reason);
    // The handler for the loss may have moved the focus again or destroyed `window`; then this
    // gain is no longer true and is not announced.
    if (window && m_focus == window)
        window->FocusChanged(true, reason);
    Invalidate();
}

void WindowSystem::WindowGone(CWnd& window) {
    if (m_focus == &window)
        m_focus = nullptr;
    for (ModalFrame* frame : m_modal) {
        // Only marks the loop as ended; the frame itself stays in m_modal.
        if (frame->window == &window)
            frame->running = false;
    }
}

void WindowSystem::Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    m_posted.push_back({target, message, wParam, lParam});
}

bool WindowSystem::DispatchPosted() {
    if (m_posted.empty())
        return false;
    std::deque<Posted> batch;
    // Messages posted by a handler land in the emptied queue and wait for the next call, so a
    // handler that posts to itself cannot keep this loop going.
    batch.swap(m_posted);
    for (const Posted& message : batch) {
        // Looked up at its turn, since an earlier message of the batch may have destroyed the
        // target.
        CWnd* target = Lookup(message.target);
        if (!target) {
            diag::Write("framework", "a posted message found its window gone; dropped");
            continue;
        }
        target->SendMessage(message.message, message.wParam, message.lParam);
    }
    Invalidate();
    return true;
}

ModalFrame* WindowSystem::FrameOf(const CWnd& window) const {
    for (ModalFrame* frame : m_modal) {
        if (frame->window == &window)
            return frame;
    }
    return nullptr;
}

CWnd* WindowAt(CWnd& root, int x, int y, bool units) {
    if (!(root.GetStyle() & WS_VISIBLE))
        return nullptr;
    if (!(units ? root.ScreenUnitRect() : root.ScreenCellRect()).Contains(x, y))
        return nullptr;
    const auto& children = root.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (CWnd* hit = WindowAt(**it, x, y, units))
            return hit;
    }
    return &root;
}

// The offset from the window's corner is what gets converted, so cells count from that corner.
// Outside the window the cell may be negative or past its size; `inside` tells.
LocalPoint LocalCell(const CWnd& window, int x, int y, bool units) {
    if (!units) {
        const Rect rect = window.ScreenCellRect();
        return {POINT{x - rect.x, y - rect.y}, rect.Contains(x, y)};
    }
    const Rect rect = window.ScreenUnitRect();
    return {POINT{UnitsToCell(x - rect.x, kDialogUnitsPerCellX),
                  UnitsToCell(y - rect.y, kDialogUnitsPerCellY)},
            rect.Contains(x, y)};
}

display::InputEvent InScreenCells(display::InputEvent event) {
    if (event.units) {
        event.x = UnitsToCell(event.x, kDialogUnitsPerCellX);
        event.y = UnitsToCell(event.y, kDialogUnitsPerCellY);
        // Clearing the flag makes a second conversion do nothing.
        event.units = false;
    }
    return event;
}

namespace {
// A window whose Describe leaves `kind` empty adds no node, and its children hang on the nearest
// described ancestor. If 0x100 holds 0x101, which has no kind, and that holds 0x102, then 0x102
// gets 0x100 as its parent.
void DescribeInto(const CWnd& window, std::uint64_t parent, display::Scene& scene) {
    if (!(window.GetStyle() & WS_VISIBLE) || !window.m_hWnd)
        return;
    display::SceneNode node;
    // A window's handle is its node's id on every display.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    node.id = reinterpret_cast<std::uintptr_t>(window.m_hWnd);
    node.parent = parent;
    const Rect rect = window.ScreenUnitRect();
    node.rect = {rect.x, rect.y, rect.width, rect.height};
    node.focused = WindowSystem::Get().Focus() == &window;
    node.disabled = !window.IsWindowEnabled();
    window.Describe(node);
    const std::uint64_t id = node.id;
    // Decided before the node is moved from, since the move may empty `kind`.
    const bool shown = !node.kind.empty();
    if (shown)
        scene.nodes.push_back(std::move(node));
    for (const CWnd* child : window.Children())
        DescribeInto(*child, shown ? id : parent, scene);
}
}  // namespace

void DescribeTree(const CWnd& window, display::Scene& scene) {
    // Parent 0 marks the top node and cannot clash with a window, as handles start at 0x100.
    DescribeInto(window, 0, scene);
    NameFields(scene);
}

bool IsInside(const CWnd* window, const CWnd* ancestor) {
    for (const CWnd* w = window; w; w = w->GetParent()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

namespace {
// A window comes before its own children, and a hidden one hides the stops inside it. The scope
// itself is neither listed nor checked for being visible.
void CollectTabStops(CWnd& window, std::vector<CWnd*>& out) {
    for (CWnd* child : window.Children()) {
        if (!(child->GetStyle() & WS_VISIBLE))
            continue;
        if (child->IsTabStop())
            out.push_back(child);
        CollectTabStops(*child, out);
    }
}
}  // namespace

std::vector<CWnd*> TabStops(CWnd& scope) {
    std::vector<CWnd*> stops;
    CollectTabStops(scope, stops);
    return stops;
}

void PaintTree(CWnd& window, const Painter& parent) {
    if (!(window.GetStyle() & WS_VISIBLE))
        return;
    const Rect rect = window.CellRect();
    Painter own = parent.SubOverflowing(rect, window.PaintOverflow());
    window.PaintCells(own);
    // Made from `parent` again and not from `own`, so the extra width serves the window's own text
    // while its children stay within its box.
    const Painter inner = parent.Sub(rect);
    for (CWnd* child : window.Children())
        PaintTree(*child, inner);
}

}  // namespace afx
