#pragma once
// Windows: objects in a tree (sheet -> caption, tab strip, pages -> controls), each
// with a handle that maps back to the object. Every message goes through WindowProc,
// which searches the message maps (each chained to its base's) and then falls back on
// DefWindowProc.
//
// How a control plugs in (the controls in platform/framework/controls/ do this):
//  - Derive from CWnd. A dialog creates each control of its template through the class
//    registered for the template's window class (afx::RegisterControlClass,
//    ControlRegistry.h; the standard ones are registered by
//    afx::controls::RegisterStandardControls(), declared in
//    platform/framework/controls/Controls.h, which the registry calls before the first
//    class is looked up or added);
//    DDX_Control then lets a member object of the same class take over that window and
//    its handle. Either way OnControlCreated() runs once the window has its handle, id,
//    style, text, rectangle (cells, relative to the parent) and parent, and every
//    control before it in the template already exists (so an up-down finds its buddy
//    with GetWindow(GW_HWNDPREV)-style lookups: PreviousSibling()).
//  - PaintCells(painter): draw yourself on every frame. The painter's origin is your
//    top-left cell and it clips to your rectangle (plus PaintOverflow() cells to the
//    right). Use the roles and styles of display/Display.h; text by display width;
//    control characters become marks by themselves (Painter does it).
//  - HandleKey(event): the focused control gets each key after the sheet's own keys
//    (close, tab switching) and the dialog manager's Tab/Shift+Tab. Answer true when
//    handled; Enter, Space and Esc that no control takes are dropped, never turned
//    into commands.
//  - HandleMouse(input): a press over you (topmost window under the cell), then the
//    moves and the release that follow, even outside you (captured). Coordinates are
//    relative to your top-left cell. A press first gives you the focus if you are a
//    tab stop. Wheel events go to the window under the pointer.
//  - HandleHold(point): a press held 500 ms without moving, or a right-click (after
//    its press was delivered), at `point` (relative to you). The list view answers by
//    sending GN_CONTEXTMENU. The release that follows comes with afterHold set.
//  - FocusChanged(gained, reason): the keyboard focus came or went. Tabbing in and a
//    failed validation come with FocusReason::Dialog (an edit selects its text then).
//  - IsTabStop(): whether Tab stops here (default: WS_TABSTOP, visible, enabled).
//  - CaretCell(): where the terminal cursor shows while you have the focus.
//  - SetTextHook/GetTextHook: a control that keeps its own text (the edit) overrides
//    both; SetWindowText/GetWindowText and WM_SETTEXT/WM_GETTEXT go through them.
//  - ItemCell(index): the cell where item `index` shows (the list's rows), if visible;
//    used to open a menu at a row from the keyboard and by the test driver.
//  - NotifyParentCommand(BN_CLICKED) sends WM_COMMAND to the parent;
//    NotifyParent(header) fills the header's hwndFrom and idFrom and sends WM_NOTIFY.
//  - Describe(node): the kind and contents a display of real controls shows (Scene.h).
//  - Dialog units to cells: afx::DialogUnitsToCells and afx::PixelsToCells (Layout.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/Display.h"
#include "platform/framework/CCmdTarget.h"
#include "platform/framework/CString.h"
#include "platform/framework/Layout.h"
#include "platform/framework/Painter.h"
#include "platform/framework/WinMain.h"

namespace afx {

enum class FocusReason {
    Program,  // SetFocus from code
    Dialog,   // Tab, Shift+Tab, a page shown, a field that failed validation
    Mouse,    // a press on the window
};

struct MouseInput {
    // ScrollTo: the person scrolled a list so that row `row` is the first in view.
    enum class Kind { Press, Release, Move, WheelUp, WheelDown, ScrollTo };
    Kind kind = Kind::Press;
    int x = 0;  // relative to the window's top-left cell
    int y = 0;
    display::MouseButton button = display::MouseButton::Left;
    bool inside = true;      // the cell lies within the window
    bool afterHold = false;  // Release: a hold or right-click already acted; no tap
    int row = 0;             // ScrollTo
};

class WindowSystem;

}  // namespace afx

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)

  public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    static CWnd* FromHandle(HWND hWnd);
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT: as on the platform

    // Creation; `rect` is in cells relative to the parent (the screen for a top-level
    // window). The class name is informational here.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID);
    virtual BOOL DestroyWindow();

    // State.
    int GetDlgCtrlID() const { return m_nID; }
    int SetDlgCtrlID(int nID);
    DWORD GetStyle() const { return m_dwStyle; }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    CWnd* GetParent() const { return m_pParent; }
    CWnd* GetDlgItem(int nID) const;
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
    const std::vector<CWnd*>& Children() const { return m_children; }
    CWnd* PreviousSibling() const;
    CWnd* NextSibling() const;

    void SetWindowText(LPCTSTR lpszString);
    void SetWindowTextW(LPCTSTR lpszString) { SetWindowText(lpszString); }
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;

    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;  // this window and all its parents are shown
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;

    CWnd* SetFocus();  // answers the window that had the focus
    static CWnd* GetFocus();

    void GetClientRect(LPRECT lpRect) const;  // cells: 0, 0, width, height
    void GetWindowRect(LPRECT lpRect) const;  // screen cells
    void ClientToScreen(LPPOINT lpPoint) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    afx::Rect CellRect() const { return m_rect; }  // relative to the parent
    afx::Rect ScreenCellRect() const;
    void SetCellRect(const afx::Rect& rect) { m_rect = rect; }
    // Dialog units, relative to the parent: a template's own rectangle when the window
    // came from one, otherwise its cells in dialog units.
    afx::Rect UnitRect() const;
    afx::Rect ScreenUnitRect() const;
    void SetTemplateUnits(const afx::Rect& units) { m_units = units, m_hasUnits = true; }
    // Every frame is drawn afresh; this only asks for a frame soon.
    void Invalidate(BOOL bErase = TRUE);
    void UpdateWindow() {}

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queued; delivered by the running modal loop after the current message returns.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Message handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);

    // ---- Control hooks (see the top of this file) ----
    virtual void OnControlCreated() {}
    virtual void PaintCells(afx::Painter& painter);
    virtual int PaintOverflow() const { return 0; }
    virtual bool HandleKey(const display::InputEvent& event);
    virtual bool HandleMouse(const afx::MouseInput& input);
    virtual bool HandleHold(POINT point);
    virtual void FocusChanged(bool gained, afx::FocusReason reason);
    virtual bool IsTabStop() const;
    virtual std::optional<POINT> CaretCell() const { return std::nullopt; }
    virtual void SetTextHook(std::wstring_view text) { m_text.assign(text); }
    // The data exchange reads a number from this control ("numeric", "decimal"): an edit
    // tells a touch screen which keyboard to bring up. Changes nothing it accepts.
    virtual void SetInputModeHook(std::string_view) {}
    virtual std::wstring GetTextHook() const { return m_text; }
    virtual std::optional<POINT> ItemCell(int index) const;
    // What a display of real controls shows for this window: the framework has filled
    // the id, rectangle, focus and disabled look; a control sets its kind and contents.
    virtual void Describe(display::SceneNode& node) const;

    // ---- Top-level hooks (sheets, message boxes, menus; the framework's own) ----
    // Places a top-level window on a screen of `screen` cells.
    virtual void LayoutTopLevel(display::Size screen);
    // The smallest screen this top-level window is shown whole on (nothing: any).
    virtual display::Size MinimumScreen() const { return {}; }
    // Sees every input first while this window is the topmost modal one; mouse cells
    // are screen cells. Answer true when handled.
    virtual bool PreTranslateInput(const display::InputEvent& event);
    // Whether this top-level window takes part in activation (WM_ACTIVATE).
    virtual bool TakesActivation() const { return false; }

  protected:
    void NotifyParentCommand(UINT nCode);
    LRESULT NotifyParent(NMHDR& header);
    // After the window is gone (its handle unmapped).
    virtual void PostNcDestroy() {}

    // For windows the framework makes itself, from templates; kept with the parent.
    void AdoptChild(std::unique_ptr<CWnd> child);

  private:
    friend class afx::WindowSystem;

    int m_nID = 0;
    DWORD m_dwStyle = 0;
    std::wstring m_text;
    afx::Rect m_rect;
    afx::Rect m_units;
    bool m_hasUnits = false;
    CWnd* m_pParent = nullptr;
    std::vector<CWnd*> m_children;                       // in creation (and tab) order
    std::vector<std::unique_ptr<CWnd>> m_ownedChildren;  // made by the framework

    DECLARE_MESSAGE_MAP()
};
