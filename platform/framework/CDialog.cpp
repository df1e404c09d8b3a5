/*
 * Builds a dialog window and its controls from a resource template, runs it modally and ties its
 * data exchange to OK. DoModal creates the window, runs a loop that EndDialog ends with a result,
 * and then destroys the window. CreateFromTemplate can also make a page inside a parent, without
 * the border. OnInitDialog comes after the controls are made, because its UpdateData(FALSE) looks
 * them up by id.
 */
#include "platform/framework/CDialog.h"

#include "platform/diagnostics/Log.h"
#include "platform/display/CurrentDisplay.h"
#include "platform/framework/Assert.h"
#include "platform/framework/CDataExchange.h"
#include "platform/framework/ModalLoop.h"
#include "platform/framework/ControlRegistry.h"
#include "platform/framework/Resource.h"
#include "platform/framework/WindowSystem.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

BOOL CDialog::CreateFromTemplate(CWnd* pParent) {
    const afx::DialogTemplate* dialog = afx::FindDialogTemplate(m_nIDTemplate);
    // A dialog of its own has a border row and column around its controls.
    const int inset = pParent ? 0 : 1;
    // Without a template the size falls back to 40 by 10 cells, which the border makes 42 by 12
    // for a top-level dialog.
    const afx::Rect size =
        dialog ? afx::DialogUnitsToCells(0, 0, dialog->cx, dialog->cy) : afx::Rect{0, 0, 40, 10};
    const DWORD style = (dialog ? dialog->style : WS_CHILD) | (pParent ? 0 : WS_VISIBLE);
    Create(nullptr, dialog ? dialog->caption : L"", style,
           RECT{0, 0, size.width + 2 * inset, size.height + 2 * inset}, pParent, 0);
    if (!dialog) {
        diag::Write("framework", "no dialog template with id " + std::to_string(m_nIDTemplate));
        ASSERT(FALSE);
        OnInitDialog();
        return FALSE;
    }
    for (const afx::DialogItemTemplate& item : dialog->items) {
        std::unique_ptr<CWnd> control =
            afx::CreateControl(item.windowClass ? item.windowClass : L"");
        if (!control) {
            diag::Write("framework", "no control class for a template item; it stays empty");
            // A plain CWnd takes the place of an unknown class, so the item's id still belongs to
            // a window.
            control = std::make_unique<CWnd>();
        }
        const afx::Rect cells =
            afx::DialogUnitsToCells(item.x, item.y, item.cx, item.cy).Offset(inset, inset);
        // Taken before Link receives the unique_ptr: control can be empty after the move, while
        // the window is still needed for OnControlCreated.
        CWnd& window = *control;
        window.Create(item.windowClass, item.text, item.style,
                      RECT{cells.x, cells.y, cells.Right(), cells.Bottom()}, nullptr,
                      static_cast<UINT>(item.id));
        // The template units get the same one-cell shift as the cell rectangle, so the two agree
        // on the position.
        window.SetTemplateUnits(afx::Rect{item.x, item.y, item.cx, item.cy}.Offset(
            inset * afx::kDialogUnitsPerCellX, inset * afx::kDialogUnitsPerCellY));
        afx::WindowSystem::Link(window, this, std::move(control));
        window.OnControlCreated();
    }
    OnInitDialog();
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd) {
        diag::Write("framework", "DoModal on a dialog that is already shown");
        return -1;
    }
    if (!display::CurrentDisplay()) {
        diag::Write("framework", "no display to show a dialog on");
        return -1;
    }
    CreateFromTemplate(nullptr);
    const int result = afx::RunModalLoop(*this, IDCANCEL);
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int nResult) {
    afx::EndModalLoop(*this, nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    if (!m_hWnd) {
        diag::Write("framework", "UpdateData on a dialog without a window");
        return FALSE;
    }
    CDataExchange exchange(this, bSaveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const afx::DataExchangeFailure&) {
        // Fields before the failing one have already been stored; those after it are not reached.
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A field that fails keeps the dialog open.
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::LayoutTopLevel(display::Size screen) {
    afx::Rect rect = CellRect();
    // A 40-cell dialog on an 80-cell screen starts at column 20; one of 100 cells would give -10,
    // which max raises to 0 so that its left edge stays on the screen.
    rect.x = std::max(0, (screen.width - rect.width) / 2);
    rect.y = std::max(0, (screen.height - rect.height) / 2);
    SetCellRect(rect);
}

bool CDialog::PreTranslateInput(const display::InputEvent& event) {
    if (event.type == display::InputEvent::Type::Key && event.key == display::Key::Escape) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::Describe(display::SceneNode& node) const {
    node.kind = GetParent() ? "page" : "dialog";
    node.text = GetTextHook();
}

void CDialog::PaintCells(afx::Painter& painter) {
    if (GetParent()) {
        painter.Fill({display::Role::Window});
        return;
    }
    const display::Style style{display::Role::Dialog};
    painter.Fill(style);
    painter.Box({0, 0, painter.Width(), painter.Height()}, style);
    const std::wstring title = L" " + GetTextHook() + L" ";
    // A size of 2 is just the two added spaces, so an empty caption leaves the border unbroken.
    // The width limit keeps a long title two cells clear of each side.
    if (title.size() > 2)
        painter.Text(2, 0, title, style, painter.Width() - 4);
}
