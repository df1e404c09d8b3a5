/*
 * Holds a list's rows as text columns plus a few row indices for selection, focus, mark and first
 * row in view, where -1 stands for no such row. The row count is the size of text column 0, so a
 * row exists once that column has an entry for it. Inserts open a gap and shift the indices
 * silently, while SetItemState works out whole new states and hands them to Change, which stores
 * them and calls the sink. Scrolling, paging and bringing a row into view end in one clamp of the
 * first row.
 */
#include "platform/framework/controls/ListViewModel.h"

#include <algorithm>

#include "platform/framework/controls/ListViewTypes.h"

namespace afx::controls {

int ListViewModel::InsertColumn(int column, std::wstring_view heading, int format, int widthPixels,
                                int subItem) {
    if (column < 0)
        return -1;
    column = std::min(column, ColumnCount());
    // Without a subitem of its own a column shows the texts of its index.
    const int shows = subItem >= 0 ? subItem : column;
    // Columns pushed to the right keep their subItem, so they go on showing the same texts.
    m_columns.insert(m_columns.begin() + column,
                     ListColumn{std::wstring(heading), format, widthPixels, shows});
    // The text columns only grow here: showing subitem 3 with one column present makes four.
    // SetItemText refuses subitems beyond them.
    if (static_cast<int>(m_texts.size()) <= shows)
        m_texts.resize(static_cast<std::size_t>(shows) + 1);
    return column;
}

int ListViewModel::InsertItem(int item, std::wstring_view text) {
    item = MakeRow(item);
    if (item >= 0)
        m_texts.front().Set(static_cast<std::size_t>(item), text);
    return item;
}

int ListViewModel::InsertUtf8Item(int item, std::string_view utf8) {
    item = MakeRow(item);
    if (item >= 0)
        m_texts.front().SetUtf8(static_cast<std::size_t>(item), utf8);
    return item;
}

int ListViewModel::MakeRow(int item) {
    if (item < 0)
        return -1;
    const int count = ItemCount();
    item = std::min(item, count);
    // A row past the end comes into being when its text is set.
    if (item == count)
        return item;
    // Columns shorter than column 0 ignore an insert past their end, as they hold no texts there
    // to move.
    for (TextColumn& column : m_texts)
        column.InsertEmpty(static_cast<std::size_t>(item));
    // The indices follow their rows: inserting at 2 turns a selected 2 into 3 and leaves a mark of
    // 1 alone. An index of -1 never matches, since item is at least 0 here.
    for (int* row : {&m_selected, &m_focused, &m_mark}) {
        if (*row >= item)
            ++*row;
    }
    return item;
}

bool ListViewModel::SetItemText(int item, int subItem, std::wstring_view text) {
    if (item < 0 || item >= ItemCount() || subItem < 0)
        return false;
    if (subItem > 0 && subItem >= static_cast<int>(m_texts.size()))
        return false;
    m_texts[static_cast<std::size_t>(subItem)].Set(static_cast<std::size_t>(item), text);
    return true;
}

std::wstring ListViewModel::ItemText(int item, int subItem) const {
    if (item < 0 || subItem < 0 || subItem >= static_cast<int>(m_texts.size()))
        return {};
    // A column may be shorter than the row count; its missing rows read as empty text.
    return m_texts[static_cast<std::size_t>(subItem)].At(static_cast<std::size_t>(item));
}

bool ListViewModel::DeleteAllItems() {
    for (TextColumn& column : m_texts)
        column.Clear();
    m_selected = m_focused = m_mark = -1;
    m_top = 0;
    return true;
}

unsigned ListViewModel::ItemState(int item, unsigned mask) const {
    unsigned state = 0;
    if (item >= 0 && item == m_selected)
        state |= LVIS_SELECTED;
    if (item >= 0 && item == m_focused)
        state |= LVIS_FOCUSED;
    return state & mask;
}

bool ListViewModel::SetItemState(int item, unsigned state, unsigned mask) {
    if (item < 0 || item >= ItemCount())
        return false;
    mask &= LVIS_SELECTED | LVIS_FOCUSED;
    const bool selects = (mask & state & LVIS_SELECTED) != 0;
    const bool focuses = (mask & state & LVIS_FOCUSED) != 0;
    // One row at a time is selected and one focused: the old ones let go first.
    if (selects && m_selected >= 0 && m_selected != item) {
        // Moving both states from row 2 to row 5 reports row 2 going 3 to 1, row 2 going 1 to 0,
        // then row 5 going 0 to 3.
        Change(m_selected, ItemState(m_selected, ~0U) & ~LVIS_SELECTED);
    }
    if (focuses && m_focused >= 0 && m_focused != item) {
        Change(m_focused, ItemState(m_focused, ~0U) & ~LVIS_FOCUSED);
    }
    // A sink may have emptied the list meanwhile.
    if (item >= ItemCount())
        return false;
    // Done before the report, so the sink already finds the mark set and the row in view.
    if (selects) {
        m_mark = item;
        EnsureVisible(item);
    }
    // The state is read again because the sink may have changed it. Bits outside the mask stay:
    // state 2 with mask 2 on a focused row gives 3, with mask 3 gives 2.
    Change(item, (ItemState(item, ~0U) & ~mask) | (state & mask));
    return true;
}

int ListViewModel::SetSelectionMark(int item) {
    const int previous = m_mark;
    m_mark = item >= 0 && item < ItemCount() ? item : -1;
    return previous;
}

void ListViewModel::SetPageRows(int rows) {
    m_pageRows = std::max(1, rows);
    ClampTop();
}

void ListViewModel::ScrollBy(int rows) {
    m_top += rows;
    ClampTop();
}

void ListViewModel::EnsureVisible(int item) {
    if (item < 0 || item >= ItemCount())
        return;
    if (item < m_top)
        m_top = item;
    // Scrolls no further than needed: with five rows in view from 0, row 7 makes the top 3 and
    // becomes the last row shown.
    if (item >= m_top + m_pageRows)
        m_top = item - m_pageRows + 1;
    ClampTop();
}

int ListViewModel::ItemAtRow(int row) const {
    if (row < 0 || row >= m_pageRows)
        return -1;
    const int item = m_top + row;
    return item < ItemCount() ? item : -1;
}

ScrollThumb ListViewModel::Thumb(int track) const {
    const int count = ItemCount();
    if (track <= 0 || count <= m_pageRows)
        return {0, std::max(0, track)};
    // With 100 rows, 10 in view and a track of 20, the length is 2 and the room 18; top 45 starts
    // the thumb at 9, top 90 at 18. The early return keeps lastTop above zero.
    const long long length = std::max(1LL, static_cast<long long>(track) * m_pageRows / count);
    const long long room = track - length;
    const long long lastTop = count - m_pageRows;
    // Rounded, so the thumb touches the bottom exactly when the last row is in view.
    const long long start = (room * m_top + lastTop / 2) / lastTop;
    return {static_cast<int>(start), static_cast<int>(length)};
}

int ListViewModel::KeyTarget(display::Key key) const {
    const int count = ItemCount();
    if (count == 0)
        return -1;
    const int from = m_focused >= 0 ? m_focused : m_selected;
    const int page = std::max(1, m_pageRows - 1);
    // With neither focus nor selection, every stepping key lands on row 0.
    auto step = [&](int delta) { return from < 0 ? 0 : std::clamp(from + delta, 0, count - 1); };
    switch (key) {
        case display::Key::Up:
            return step(-1);
        case display::Key::Down:
            return step(1);
        case display::Key::PageUp:
            return step(-page);
        case display::Key::PageDown:
            return step(page);
        case display::Key::Home:
            return 0;
        case display::Key::End:
            return count - 1;
        default:
            return -1;
    }
}

// Takes the row's complete new state, not a difference. An unchanged state is not reported. The
// sink runs last, after the fields are stored, so it may call back into the model; callers must
// then check their row again.
void ListViewModel::Change(int item, unsigned newState) {
    const unsigned oldState = ItemState(item, ~0U);
    if (oldState == newState)
        return;
    if (newState & LVIS_SELECTED) {
        m_selected = item;
    } else if (m_selected == item) {
        m_selected = -1;
    }
    if (newState & LVIS_FOCUSED) {
        m_focused = item;
    } else if (m_focused == item) {
        m_focused = -1;
    }
    if (m_sink)
        m_sink(ItemChange{item, oldState, newState});
}

void ListViewModel::ClampTop() {
    // With 12 rows and 5 in view the top stays within 0 to 7; when all rows fit it is 0.
    m_top = std::clamp(m_top, 0, std::max(0, ItemCount() - m_pageRows));
}

}  // namespace afx::controls
