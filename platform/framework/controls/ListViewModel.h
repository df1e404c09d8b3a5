#pragma once
// The state of a report-view list without any window: columns, rows of texts, one
// selected row, the focused row, the selection mark and the rows in view. State changes
// are reported through a sink one row at a time, in the order the platform's list view
// reports them (the old row loses its selection, then its focus, then the new row gains
// both), each reported right after it took effect.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/Display.h"
#include "platform/framework/controls/TextColumn.h"

namespace afx::controls {

struct ListColumn {
    std::wstring heading;
    int format = 0;
    int widthPixels = 0;
    int subItem = 0;  // whose texts the column shows
};

struct ItemChange {
    int item;
    unsigned oldState;
    unsigned newState;
    friend bool operator==(const ItemChange&, const ItemChange&) = default;
};

struct ScrollThumb {
    int start = 0;
    int length = 0;
};

class ListViewModel {
  public:
    using ChangeSink = std::function<void(const ItemChange&)>;
    void SetChangeSink(ChangeSink sink) { m_sink = std::move(sink); }

    // Answers the new column's index, or -1.
    int InsertColumn(int column, std::wstring_view heading, int format, int widthPixels,
                     int subItem);
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const ListColumn& Column(int column) const {
        return m_columns[static_cast<std::size_t>(column)];
    }

    // Answers the new row's index (past the end means at the end), or -1.
    int InsertItem(int item, std::wstring_view text);
    // The same with the text these UTF-8 bytes decode to, coded straight from them.
    int InsertUtf8Item(int item, std::string_view utf8);
    bool SetItemText(int item, int subItem, std::wstring_view text);
    std::wstring ItemText(int item, int subItem) const;
    int ItemCount() const { return static_cast<int>(m_texts.front().Size()); }
    // Empties the list: no selection, no focus, no mark. Reports no changes.
    bool DeleteAllItems();

    unsigned ItemState(int item, unsigned mask) const;
    // Selection and focus only; other state bits are ignored. -1 and rows that do not
    // exist are refused. Selecting a row makes it the selection mark and brings it
    // into view.
    bool SetItemState(int item, unsigned state, unsigned mask);
    int SelectedItem() const { return m_selected; }
    int FocusedItem() const { return m_focused; }
    int SelectionMark() const { return m_mark; }
    int SetSelectionMark(int item);

    // The view: the rows under the headings.
    void SetPageRows(int rows);
    int PageRows() const { return m_pageRows; }
    int TopIndex() const { return m_top; }
    void ScrollBy(int rows);
    void EnsureVisible(int item);
    // The row shown on view row `row` (0 = the first under the headings), or -1.
    int ItemAtRow(int row) const;
    // Whether the rows do not fit, and where the thumb lies on a track of `track` cells.
    bool NeedsScrollBar() const { return ItemCount() > m_pageRows; }
    ScrollThumb Thumb(int track) const;

    // The row a navigation key moves the selection to, or -1 when it is not one (or the
    // list is empty). It moves from the focused row, else the selected one; PageUp and
    // PageDown move a page less one row, so one row stays in view.
    int KeyTarget(display::Key key) const;

  private:
    // Answers where the new row goes, with room made for it there, or -1.
    int MakeRow(int item);
    void Change(int item, unsigned newState);
    void ClampTop();

    std::vector<ListColumn> m_columns;
    std::vector<TextColumn> m_texts{1};  // by subitem; [0] holds the rows' own texts
    int m_selected = -1;
    int m_focused = -1;
    int m_mark = -1;
    int m_top = 0;
    int m_pageRows = 1;
    ChangeSink m_sink;
};

}  // namespace afx::controls
