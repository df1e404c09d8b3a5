#pragma once
// The state of an edit control without any window: text, caret, selection and the part
// of the text in view. Positions are indices into the text; the view is measured in
// cells, by display width. Lines come from the text's own line breaks only (no wrap).

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/Display.h"

namespace afx::controls {

struct EditOptions {
    bool multiLine = false;
    bool readOnly = false;
    bool wantReturn = false;  // Enter inserts a line break (multi-line only)
};

// One cell of the view, ready to draw. A wide character's second cell has ch == 0; the
// zero-width characters after a character (combining marks, joiners) ride on its cell.
struct EditCell {
    char32_t ch = U' ';
    bool selected = false;
    bool mark = false;  // a visible mark standing for a control character
    std::array<char32_t, display::kMaxMarks> marks{};
    friend bool operator==(const EditCell&, const EditCell&) = default;
};

enum class CaretMove {
    Left,
    Right,
    WordLeft,
    WordRight,
    LineStart,
    LineEnd,
    Up,
    Down,
    PageUp,
    PageDown,
    TextStart,
    TextEnd,
};

class EditModel {
  public:
    explicit EditModel(EditOptions options = {});

    const EditOptions& Options() const { return m_options; }
    // Keeps the text; lines are found anew (a single line has none).
    void SetOptions(EditOptions options);

    // Replaces the whole text, as the window text is set: caret at the start, nothing
    // selected, view at the top left.
    void SetText(std::wstring_view text);
    const std::wstring& Text() const { return m_text; }

    int Caret() const { return m_caret; }
    int Anchor() const { return m_anchor; }
    int SelectionStart() const { return std::min(m_anchor, m_caret); }
    int SelectionEnd() const { return std::max(m_anchor, m_caret); }
    bool HasSelection() const { return m_anchor != m_caret; }
    // The caret ends at `caret`; -1 stands for the end of the text (0, -1 selects all).
    void SetSelection(int anchor, int caret);
    void SelectAll() { SetSelection(0, -1); }

    // Editing answers whether the text changed; a read-only edit changes nothing.
    bool Type(std::wstring_view text);
    // Pasted text: line breaks become the edit's own (a space in a single line), a tab a
    // space, and other control characters are dropped; nothing in it acts as a key.
    bool Paste(std::u32string_view text);
    // The text from `from` to `to` becomes `text`, taken as pasted text; the caret ends
    // after it. An empty `text` deletes the range.
    bool ReplaceRange(int from, int to, std::u32string_view text);
    bool Backspace();
    bool DeleteForward();
    // Enter: consumed (a line break inserted) only by a writable multi-line edit with
    // want-return; otherwise it is the dialog's and nothing changes.
    bool Enter();
    // A line break whatever want-return says (Ctrl+Enter in a multi-line edit).
    bool InsertLineBreak();

    void MoveCaret(CaretMove move, bool extendSelection);

    void SetViewSize(int width, int height);
    int ViewWidth() const { return m_viewWidth; }
    int ViewHeight() const { return m_viewHeight; }
    int ScrollX() const { return m_scrollX; }  // first column in view
    int ScrollY() const { return m_scrollY; }  // first line in view

    int LineCount() const { return static_cast<int>(m_lineStarts.size()); }
    int LineOf(int position) const;
    // The caret's cell in the view (may lie outside it only when the view is empty).
    int CaretColumn() const;
    int CaretRow() const { return LineOf(m_caret) - m_scrollY; }
    // The position a click on this view cell puts the caret at.
    int PositionAt(int column, int row) const;
    // One row of the view, exactly ViewWidth() cells.
    std::vector<EditCell> ViewRow(int row) const;

  private:
    int LineStart(int line) const { return m_lineStarts[static_cast<std::size_t>(line)]; }
    int LineEnd(int line) const;  // before its line break
    int ColumnOf(int position) const;
    int PositionAtColumn(int line, int column) const;
    int Next(int position) const;
    int Previous(int position) const;
    int WordBoundary(int position, int direction) const;
    bool IsBreakAt(int position) const;
    void Replace(std::wstring_view text);
    void Reflow();
    void ScrollToCaret();

    EditOptions m_options;
    std::wstring m_text;
    std::vector<int> m_lineStarts{0};
    int m_caret = 0;
    int m_anchor = 0;
    int m_goalColumn = -1;  // kept across Up/Down so the caret returns to its column
    int m_viewWidth = 1;
    int m_viewHeight = 1;
    int m_scrollX = 0;
    int m_scrollY = 0;
};

}  // namespace afx::controls
