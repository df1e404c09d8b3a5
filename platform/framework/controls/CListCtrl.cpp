/*
 * Draws a report-style list, answers its input and describes it to the display, while a
 * ListViewModel holds the rows, selection and scroll position. Painting, key and mouse handling
 * first pass the current height to the model through SyncView, because the page size drives the
 * row loops, the scroll bar and the thumb. The top cell row holds the headings, so view row r is
 * drawn at y = r + 1 and hit testing subtracts one again. The model reports changes through the
 * sink set in the constructor, and these go to the parent as notifications.
 */
#include "platform/framework/controls/CListCtrl.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/framework/Layout.h"
#include "platform/framework/Messages.h"

using afx::controls::ItemChange;
using display::Key;
using display::Role;

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace {
constexpr UINT kChosen = LVIS_SELECTED | LVIS_FOCUSED;
constexpr int kWheelRows = 3;
// Pages of rows sent to a display that scrolls by itself, before and after the view: as
// many as a fast fling crosses while the next rows are asked for (see bench/web).
constexpr int kPagesAround = 4;
constexpr char32_t kEllipsis = U'\u2026';
constexpr char32_t kThumb = U'\u2588';
constexpr char32_t kTrack = U'\u2591';

bool IsNavigationKey(Key key) {
    return key == Key::Up || key == Key::Down || key == Key::PageUp || key == Key::PageDown ||
           key == Key::Home || key == Key::End;
}

// One cell's text between a cell of margin on each side; cut with an ellipsis.
void PaintCellText(afx::Painter& painter, int x, int y, int width, std::wstring_view text,
                   int format, display::Style style) {
    const int room = width - 2;
    if (room <= 0)
        return;
    const int textWidth = display::TextWidth(text);
    if (textWidth > room) {
        // As many whole characters as leave a cell for the ellipsis, which follows them.
        int used = 0;
        std::size_t fits = 0;
        // With width 8, room is 6: an eight-letter word stops after 5 letters, the ellipsis takes
        // the sixth cell and the right margin stays empty. A two-cell character that would reach
        // into the ellipsis's cell is left out whole.
        for (; fits < text.size(); ++fits) {
            const int cells = display::CharWidth(static_cast<char32_t>(text[fits]));
            if (used + cells > room - 1)
                break;
            used += cells;
        }
        painter.Text(x + 1, y, text.substr(0, fits), style, used);
        painter.Put(x + 1 + used, y, kEllipsis, style);
        return;
    }
    // For a text of 3 cells in a room of 6, right alignment gives offset 3 and centring gives 1,
    // with the odd cell falling on the right. Centring is tested last, so it wins if both bits are
    // set.
    int offset = 0;
    if (format & LVCFMT_RIGHT)
        offset = room - textWidth;
    if (format & LVCFMT_CENTER)
        offset = (room - textWidth) / 2;
    painter.Text(x + 1 + offset, y, text, style, room - offset);
}
}  // namespace

CListCtrl::CListCtrl() {
    // The sink captures this object's address, so it is valid only while the control stays where
    // it was constructed.
    m_model.SetChangeSink([this](const ItemChange& change) { ReportChange(change); });
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth,
                            int nSubItem) {
    const int column = m_model.InsertColumn(nCol, lpszColumnHeading ? lpszColumnHeading : L"",
                                            nFormat, nWidth, nSubItem);
    Invalidate();
    return column;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    Invalidate();
    return std::exchange(m_exStyle, dwNewStyle);
}

BOOL CListCtrl::DeleteAllItems() {
    Invalidate();
    return m_model.DeleteAllItems() ? TRUE : FALSE;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    Invalidate();
    return m_model.InsertItem(nItem, lpszItem ? lpszItem : L"");
}

// Text without a NUL passes through the cut unchanged, since find then answers npos and substr
// keeps the whole. Once the text is no longer pending as UTF-8, the LPCTSTR overload does the
// work.
int CListCtrl::InsertItem(int nItem, const CString& strItem) {
    std::string_view utf8;
    if (!strItem.PendingUtf8(utf8))
        return InsertItem(nItem, static_cast<LPCTSTR>(strItem));
    // As through LPCTSTR, the text ends at its first NUL, which only a NUL byte decodes to.
    utf8 = utf8.substr(0, utf8.find('\0'));
    Invalidate();
    return m_model.InsertUtf8Item(nItem, utf8);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
    Invalidate();
    return m_model.SetItemText(nItem, nSubItem, lpszText ? lpszText : L"") ? TRUE : FALSE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    return CString(m_model.ItemText(nItem, nSubItem));
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    Invalidate();
    return m_model.SetItemState(nItem, nState, nMask) ? TRUE : FALSE;
}

// The partial-view flag is ignored. The range is checked here, so a bad index neither scrolls nor
// repaints.
BOOL CListCtrl::EnsureVisible(int nItem, BOOL) {
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    m_model.EnsureVisible(nItem);
    Invalidate();
    return TRUE;
}

void CListCtrl::OnControlCreated() {
    SyncView();
}

void CListCtrl::SyncView() {
    // The first row holds the headings.
    m_model.SetPageRows(CellRect().height - 1);
}

// A negative width means "fit the heading": its text plus the two margin cells that PaintCellText
// keeps. A heading of 4 cells gives a column of 6, so it is not cut unless the content edge clips
// the column.
int CListCtrl::ColumnCells(int column) const {
    const afx::controls::ListColumn& c = m_model.Column(column);
    return c.widthPixels >= 0 ? afx::PixelsToCells(c.widthPixels)
                              : display::TextWidth(c.heading) + 2;
}

// The rightmost cell column belongs to the scroll bar when there is one. Painting, Describe and
// ItemAt share this width, so what is drawn and what can be hit stay the same.
int CListCtrl::ContentWidth() const {
    return CellRect().width - (m_model.NeedsScrollBar() ? 1 : 0);
}

void CListCtrl::PaintCells(afx::Painter& painter) {
    SyncView();
    const bool hasFocus = GetFocus() == this;
    const bool disabled = !IsWindowEnabled();
    const display::Style header{Role::ListHeader, false, false, disabled};
    painter.Fill({0, 0, painter.Width(), 1}, header);
    // A column is drawn only up to the content edge, but x advances by its full width, which ends
    // the loop. With content 20 and columns of 12 and 15, the second is drawn 8 wide and x becomes
    // 27.
    for (int c = 0, x = 0; c < m_model.ColumnCount() && x < ContentWidth(); ++c) {
        const int width = std::min(ColumnCells(c), ContentWidth() - x);
        PaintCellText(painter, x, 0, width, m_model.Column(c).heading, m_model.Column(c).format,
                      header);
        x += ColumnCells(c);
    }
    for (int row = 0; row < m_model.PageRows(); ++row) {
        PaintRow(painter, row + 1, m_model.ItemAtRow(row), hasFocus);
    }
    if (!m_model.NeedsScrollBar())
        return;
    const int track = m_model.PageRows();
    const afx::controls::ScrollThumb thumb = m_model.Thumb(track);
    const display::Style bar{Role::ScrollBar, false, false, disabled};
    for (int row = 0; row < track; ++row) {
        // The thumb covers a half-open range: start 2 and length 3 mark track rows 2 to 4, drawn
        // at y 3 to 5 below the headings.
        const bool onThumb = row >= thumb.start && row < thumb.start + thumb.length;
        painter.Put(painter.Width() - 1, row + 1, onThumb ? kThumb : kTrack, bar);
    }
}

void CListCtrl::PaintRow(afx::Painter& painter, int y, int item, bool hasFocus) {
    display::Style style{Role::ListRow, false, false, !IsWindowEnabled()};
    const int content = ContentWidth();
    painter.Fill({0, y, content, 1}, style);
    // The fill above has already run, so a row with no item is painted as plain background.
    if (item < 0)
        return;
    const bool selected = m_model.ItemState(item, LVIS_SELECTED) != 0;
    // The model keeps its focused item while the control lacks the keyboard focus; only the mark
    // is hidden.
    style.focused = hasFocus && m_model.FocusedItem() == item;
    const bool fullRow = (m_exStyle & LVS_EX_FULLROWSELECT) != 0;
    for (int c = 0, x = 0; c < m_model.ColumnCount() && x < content; ++c) {
        const int width = std::min(ColumnCells(c), content - x);
        display::Style cell = style;
        // Without full-row select only the first column shows the selection.
        cell.selected = selected && (fullRow || c == 0);
        // With full-row select the fill runs to the content edge, so the space after the last
        // column is highlighted as well.
        if (cell.selected)
            painter.Fill({x, y, fullRow ? content - x : width, 1}, cell);
        const afx::controls::ListColumn& column = m_model.Column(c);
        PaintCellText(painter, x, y, width, m_model.ItemText(item, column.subItem), column.format,
                      cell);
        x += ColumnCells(c);
    }
}

// Being const, this cannot call SyncView and uses the page size last set. Cell positions are
// converted to dialog units. The parts follow the order of the headings in items, and the thumb,
// when there is one, comes last.
void CListCtrl::Describe(display::SceneNode& node) const {
    using afx::kDialogUnitsPerCellX;
    using afx::kDialogUnitsPerCellY;
    node.kind = "list";
    node.top = m_model.TopIndex();
    node.count = m_model.ItemCount();
    const int content = ContentWidth();
    for (int c = 0, x = 0; c < m_model.ColumnCount() && x < content; ++c) {
        const int width = std::min(ColumnCells(c), content - x);
        node.items.push_back(m_model.Column(c).heading);
        node.parts.push_back(
            {x * kDialogUnitsPerCellX, 0, width * kDialogUnitsPerCellX, kDialogUnitsPerCellY});
        x += ColumnCells(c);
    }
    if (m_model.NeedsScrollBar()) {
        const afx::controls::ScrollThumb thumb = m_model.Thumb(m_model.PageRows());
        node.parts.push_back({(CellRect().width - 1) * kDialogUnitsPerCellX,
                              (1 + thumb.start) * kDialogUnitsPerCellY, kDialogUnitsPerCellX,
                              thumb.length * kDialogUnitsPerCellY});
    }
    node.pageRows = m_model.PageRows();
    // A page that scrolls by itself is sent the rows around the view as well, so a fling
    // finds them there before it asks; the window moves in whole pages, so scrolling
    // within it sends only the new top row.
    const int page = std::max(1, m_model.PageRows());
    // With a page of 10 and the top row at 57, firstPage is 5 and the rows sent are 10 up to 110,
    // cut to the item count. Tops 50 to 59 give the same window. The additional page at the end is
    // there because a view starting at 57 reaches into the next page; four whole pages still
    // follow it. The minimum page of 1 prevents a division by zero.
    const int firstPage = m_model.TopIndex() / page;
    const int from = std::max(0, (firstPage - kPagesAround) * page);
    const int to = std::min(m_model.ItemCount(), (firstPage + 1 + kPagesAround + 1) * page);
    node.firstRow = from;
    const bool hasFocus = GetFocus() == this;
    for (int item = from; item < to; ++item) {
        std::vector<std::wstring> texts;
        // Columns beyond the content edge were not added to items, so each row carries texts only
        // for the headings sent.
        for (std::size_t c = 0; c < node.items.size(); ++c) {
            const afx::controls::ListColumn& column = m_model.Column(static_cast<int>(c));
            texts.emplace_back(m_model.ItemText(item, column.subItem));
        }
        node.rows.push_back(std::move(texts));
        // Bit 1 is the selection and bit 2 the focus, so a row with both sends 3.
        node.flags.push_back((m_model.ItemState(item, LVIS_SELECTED) ? 1 : 0) |
                             (hasFocus && m_model.FocusedItem() == item ? 2 : 0));
    }
}

// Answers -1 for the headings, the scroll bar and, without full-row select, anything right of the
// first column, which is the only place the selection is drawn then.
int CListCtrl::ItemAt(POINT local) const {
    if (local.y < 1 || local.x < 0 || local.x >= ContentWidth())
        return -1;
    const bool fullRow = (m_exStyle & LVS_EX_FULLROWSELECT) != 0;
    if (!fullRow && (m_model.ColumnCount() == 0 || local.x >= ColumnCells(0)))
        return -1;
    return m_model.ItemAtRow(local.y - 1);
}

bool CListCtrl::HandleKey(const display::InputEvent& event) {
    if (event.type != display::InputEvent::Type::Key)
        return false;
    SyncView();
    const bool shiftF10 = event.key == Key::F10 && event.modifiers == display::ModShift;
    const bool deleteKey = event.key == Key::Delete && event.modifiers == display::ModNone;
    if (shiftF10 || deleteKey) {
        // The keyboard's tap-and-hold: at the focused row, for terminals without a mouse.
        int item = m_model.FocusedItem() >= 0 ? m_model.FocusedItem() : m_model.SelectedItem();
        // Scrolling must come first, as ItemCell answers only for rows in view. If there is still
        // no cell, the menu is requested near the top left corner for item -1, meaning no row.
        m_model.EnsureVisible(item);
        const std::optional<POINT> cell = ItemCell(item);
        if (!cell)
            item = -1;
        SendContextMenu(cell.value_or(POINT{1, 1}), item);
        return true;
    }
    // Shift is let through and moves like the plain key, as only one row can be selected. With
    // Ctrl or Alt the key is left unhandled.
    if (!IsNavigationKey(event.key) || (event.modifiers & (display::ModCtrl | display::ModAlt))) {
        return false;
    }
    // A negative target means there is no row to go to; the key is still consumed.
    const int target = m_model.KeyTarget(event.key);
    if (target >= 0)
        m_model.SetItemState(target, kChosen, kChosen);
    Invalidate();
    return true;
}

bool CListCtrl::HandleMouse(const afx::MouseInput& input) {
    using Kind = afx::MouseInput::Kind;
    SyncView();
    switch (input.kind) {
        case Kind::WheelUp:
        case Kind::WheelDown:
            m_model.ScrollBy(input.kind == Kind::WheelUp ? -kWheelRows : kWheelRows);
            break;
        case Kind::ScrollTo:
            // The page scrolled by itself; the top row follows it, the selection stays.
            m_model.ScrollBy(input.row - m_model.TopIndex());
            break;
        case Kind::Press: {
            if (!input.inside || input.button == display::MouseButton::Middle)
                return true;
            // This test comes before the row test. The bar's cell beside the headings is not part
            // of the track. A press on the track jumps there at once and also starts a drag.
            if (m_model.NeedsScrollBar() && input.x == CellRect().width - 1 && input.y >= 1) {
                m_draggingThumb = true;
                ScrollToTrack(input.y - 1);
                break;
            }
            // Selected and focused at once, whatever the press turns into.
            const int item = ItemAt({input.x, input.y});
            if (item >= 0)
                m_model.SetItemState(item, kChosen, kChosen);
            break;
        }
        case Kind::Move:
            // During a drag x is ignored and y may leave the track, because ScrollToTrack clamps
            // it.
            if (m_draggingThumb)
                ScrollToTrack(input.y - 1);
            break;
        case Kind::Release:
            m_draggingThumb = false;
            break;
    }
    Invalidate();
    return true;
}

// Maps the track's first row to the first item and its last row to the last possible top, rounding
// to the nearest. With 100 items and a track of 20, lastTop is 80: row 10 gives (800 + 9) / 19 =
// 42 and row 19 gives 80. The product is taken in long long so that long lists do not overflow,
// and a track of one row would otherwise divide by zero.
void CListCtrl::ScrollToTrack(int trackRow) {
    const int track = m_model.PageRows();
    const int lastTop = std::max(0, GetItemCount() - track);
    const int row = std::clamp(trackRow, 0, std::max(0, track - 1));
    const long long top =
        track <= 1 ? 0 : (static_cast<long long>(row) * lastTop + (track - 1) / 2) / (track - 1);
    m_model.ScrollBy(static_cast<int>(top) - m_model.TopIndex());
}

bool CListCtrl::HandleHold(POINT point) {
    // Only a row has a context menu: a hold elsewhere must not act on another row.
    const int item = ItemAt(point);
    if (item < 0)
        return false;
    SendContextMenu(point, item);
    return true;
}

void CListCtrl::FocusChanged(bool, afx::FocusReason) {
    Invalidate();
}

// The reverse of ItemAt: x is 1 to pass the cell margin, and y skips the headings. Rows scrolled
// out of view have no cell.
std::optional<POINT> CListCtrl::ItemCell(int index) const {
    const int row = index - m_model.TopIndex();
    if (index < 0 || index >= GetItemCount() || row < 0 || row >= m_model.PageRows())
        return std::nullopt;
    return POINT{1, row + 1};
}

void CListCtrl::ReportChange(const ItemChange& change) {
    NMLISTVIEW info{};
    info.hdr.code = LVN_ITEMCHANGED;
    info.iItem = change.item;
    info.uNewState = change.newState;
    info.uOldState = change.oldState;
    // Tells the parent that the state fields are the ones that carry the change.
    info.uChanged = LVIF_STATE;
    Invalidate();
    NotifyParent(info.hdr);
}

void CListCtrl::SendContextMenu(POINT local, int item) {
    NMRGINFO info{};
    info.hdr.code = GN_CONTEXTMENU;
    POINT screen = local;
    ClientToScreen(&screen);
    info.ptAction = screen;
    // An item of -1 wraps to the highest DWORD, so a receiver has to cast back to int to recognise
    // "no row".
    info.dwItemSpec = static_cast<DWORD>(item);
    Invalidate();
    NotifyParent(info.hdr);
}
