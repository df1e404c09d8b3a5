/*
 * Keeps an edit control's text, caret, selection and scroll offsets in step with each other. Edits
 * gather in Replace, which rebuilds the table of line starts before scrolling, because finding the
 * caret's line depends on that table. Positions are indexes into the text while columns are
 * display cells, and the two differ wherever a character is wide or has no width; ColumnOf and
 * PositionAtColumn convert between them. The selection lies between anchor and caret, and is empty
 * when they are equal.
 */
#include "platform/framework/controls/EditModel.h"

#include <cwctype>

#include "platform/display/Display.h"
#include "platform/framework/controls/Graphemes.h"

namespace afx::controls {

namespace {
int Width(wchar_t c) {
    return display::CharWidth(static_cast<char32_t>(c));
}
bool IsLineBreakChar(wchar_t c) {
    return c == L'\r' || c == L'\n';
}
}  // namespace

EditModel::EditModel(EditOptions options) : m_options(options) {}

// A change of the multi-line option changes what counts as a line, so the reflow must come before
// the scroll.
void EditModel::SetOptions(EditOptions options) {
    m_options = options;
    Reflow();
    ScrollToCaret();
}

// Works on a read-only edit too and stores the text unfiltered, so a single line can come to hold
// break characters. A goal column of -1 means none is remembered.
void EditModel::SetText(std::wstring_view text) {
    m_text.assign(text);
    m_caret = m_anchor = 0;
    m_goalColumn = -1;
    m_scrollX = m_scrollY = 0;
    Reflow();
}

void EditModel::SetSelection(int anchor, int caret) {
    const int length = static_cast<int>(m_text.size());
    // Any negative position means the end, and larger ones are cut to it: with length 5, both -1
    // and 9 become 5.
    auto clamp = [length](int p) { return p < 0 ? length : std::min(p, length); };
    m_anchor = clamp(anchor);
    m_caret = clamp(caret);
    m_goalColumn = -1;
    ScrollToCaret();
}

bool EditModel::Type(std::wstring_view text) {
    if (m_options.readOnly)
        return false;
    std::wstring accepted;
    accepted.reserve(text.size());
    for (wchar_t c : text) {
        // A single line holds no line breaks; pasted text keeps the rest.
        if (!m_options.multiLine && IsLineBreakChar(c))
            continue;
        accepted += c;
    }
    // Empty input still deletes an existing selection. False means that nothing changed.
    if (accepted.empty() && !HasSelection())
        return false;
    Replace(accepted);
    return true;
}

// Brings line breaks to one form and drops control characters. CR LF, a lone CR and a lone LF each
// become one CR LF, or one space in a single line; a tab becomes a space. So "a", CR LF, "b", tab,
// "c" pastes into a single line as "a b c".
bool EditModel::Paste(std::u32string_view text) {
    std::wstring accepted;
    accepted.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
            accepted += m_options.multiLine ? L"\r\n" : L" ";
        } else if (c == U'\t') {
            accepted += L' ';
        } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            accepted += static_cast<wchar_t>(c);
        }
    }
    // Must return before Type, which would delete the selection although nothing usable was
    // pasted.
    if (accepted.empty())
        return false;
    return Type(accepted);
}

bool EditModel::ReplaceRange(int from, int to, std::u32string_view text) {
    if (m_options.readOnly)
        return false;
    SetSelection(from, to);
    if (Paste(text))
        return true;
    // Paste refused the text as empty, so the range is just deleted. If the range is empty as well
    // the answer is false, but the caret has already moved there.
    if (!HasSelection())
        return false;
    Replace({});
    return true;
}

bool EditModel::Backspace() {
    if (m_options.readOnly)
        return false;
    if (!HasSelection()) {
        if (m_caret == 0)
            return false;
        // Selects the character before the caret so that Replace erases it like any selection.
        // Previous takes a whole cluster or a CR LF pair in one go.
        m_anchor = Previous(m_caret);
    }
    Replace({});
    return true;
}

bool EditModel::DeleteForward() {
    if (m_options.readOnly)
        return false;
    if (!HasSelection()) {
        if (m_caret == static_cast<int>(m_text.size()))
            return false;
        m_anchor = Next(m_caret);
    }
    Replace({});
    return true;
}

// Without wantReturn the key is refused here, while InsertLineBreak can still add a break.
bool EditModel::Enter() {
    if (!m_options.wantReturn)
        return false;
    return InsertLineBreak();
}

bool EditModel::InsertLineBreak() {
    if (!m_options.multiLine || m_options.readOnly)
        return false;
    Replace(L"\r\n");
    return true;
}

void EditModel::MoveCaret(CaretMove move, bool extendSelection) {
    const int line = LineOf(m_caret);
    const bool vertical =
        m_options.multiLine && (move == CaretMove::Up || move == CaretMove::Down ||
                                move == CaretMove::PageUp || move == CaretMove::PageDown);
    if (!m_options.multiLine) {
        // A single line has no lines above or below: the arrows move along it.
        if (move == CaretMove::Up)
            move = CaretMove::Left;
        if (move == CaretMove::Down)
            move = CaretMove::Right;
        if (move == CaretMove::PageUp || move == CaretMove::PageDown)
            return;
    }
    // Left and Right first collapse a selection to its edge: with 2 to 6 selected, Left goes to 2
    // and Right to 6, wherever the caret was.
    const bool collapse = HasSelection() && !extendSelection;
    switch (move) {
        case CaretMove::Left:
            m_caret = collapse ? SelectionStart() : Previous(m_caret);
            break;
        case CaretMove::Right:
            m_caret = collapse ? SelectionEnd() : Next(m_caret);
            break;
        case CaretMove::WordLeft:
            m_caret = WordBoundary(m_caret, -1);
            break;
        case CaretMove::WordRight:
            m_caret = WordBoundary(m_caret, +1);
            break;
        case CaretMove::LineStart:
            m_caret = LineStart(line);
            break;
        case CaretMove::LineEnd:
            m_caret = LineEnd(line);
            break;
        case CaretMove::TextStart:
            m_caret = 0;
            break;
        case CaretMove::TextEnd:
            m_caret = static_cast<int>(m_text.size());
            break;
        case CaretMove::Up:
        case CaretMove::Down:
        case CaretMove::PageUp:
        case CaretMove::PageDown: {
            const int step = (move == CaretMove::Up || move == CaretMove::Down) ? 1 : m_viewHeight;
            const int direction = (move == CaretMove::Up || move == CaretMove::PageUp) ? -1 : 1;
            const int target = std::clamp(line + direction * step, 0, LineCount() - 1);
            // The column is remembered at the first vertical move, so going from column 30 through
            // a line of 5 cells comes back to column 30 on the next long line.
            if (m_goalColumn < 0)
                m_goalColumn = ColumnOf(m_caret);
            // On the first or last line the caret stays put when there is no further line to go
            // to.
            if (target != line)
                m_caret = PositionAtColumn(target, m_goalColumn);
            break;
        }
    }
    if (!extendSelection)
        m_anchor = m_caret;
    if (!vertical)
        m_goalColumn = -1;
    ScrollToCaret();
}

void EditModel::SetViewSize(int width, int height) {
    // At least one cell each way, as ViewRow and the scroll arithmetic need room for the caret.
    m_viewWidth = std::max(1, width);
    m_viewHeight = std::max(1, height);
    ScrollToCaret();
}

int EditModel::LineOf(int position) const {
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return static_cast<int>(after - m_lineStarts.begin()) - 1;
}

int EditModel::CaretColumn() const {
    return ColumnOf(m_caret) - m_scrollX;
}

// Points above or left of the view count as its first row or column, and points below the text as
// the last line.
int EditModel::PositionAt(int column, int row) const {
    const int line = std::clamp(m_scrollY + std::max(0, row), 0, LineCount() - 1);
    return PositionAtColumn(line, m_scrollX + std::max(0, column));
}

// Answers exactly one cell per view column; those past the line's end, or on a row without a line,
// keep their default value.
std::vector<EditCell> EditModel::ViewRow(int row) const {
    std::vector<EditCell> cells(static_cast<std::size_t>(m_viewWidth));
    const int line = m_scrollY + row;
    if (row < 0 || line >= LineCount())
        return cells;
    const int selStart = SelectionStart(), selEnd = SelectionEnd();
    int column = 0;
    int lastBase = -1;  // the cell of the last character shown
    for (int i = LineStart(line), end = LineEnd(line); i < end; ++i) {
        const char32_t c = static_cast<char32_t>(m_text[static_cast<std::size_t>(i)]);
        const int width = display::CharWidth(c);
        const int x = column - m_scrollX;
        column += width;
        if (width == 0) {
            // A zero-width character rides on the character before it, when that is shown.
            if (lastBase >= 0) {
                EditCell& before = cells[static_cast<std::size_t>(lastBase)];
                // Marks take the free slots in order; once these are full, further marks are not
                // shown.
                for (char32_t& m : before.marks) {
                    if (m == 0) {
                        m = c;
                        break;
                    }
                }
            }
            continue;
        }
        if (x + width <= 0)
            continue;
        if (x >= m_viewWidth)
            break;
        const bool selected = i >= selStart && i < selEnd;
        // With a scroll of 3, a wide character on columns 2 and 3 has x = -1 and leaves one blank
        // in cell 0. Resetting lastBase keeps its marks from landing on the blank.
        if (x < 0 || x + width > m_viewWidth) {
            // Half of a wide character at an edge: a blank rather than a split glyph.
            for (int k = std::max(x, 0); k < std::min(x + width, m_viewWidth); ++k) {
                cells[static_cast<std::size_t>(k)] = EditCell{U' ', selected, false, {}};
            }
            lastBase = -1;
            continue;
        }
        const char32_t shown = display::Printable(c);
        cells[static_cast<std::size_t>(x)] = EditCell{shown, selected, shown != c, {}};
        lastBase = x;
        // The second cell of a wide character holds 0. It is inside the row because the edge test
        // above has passed.
        if (width == 2)
            cells[static_cast<std::size_t>(x) + 1] = EditCell{0, selected, false, {}};
    }
    return cells;
}

int EditModel::LineEnd(int line) const {
    if (line + 1 >= LineCount())
        return static_cast<int>(m_text.size());
    // The end lies before the line break: in "ab", CR LF, "cd" the next line starts at 4, end is
    // first 3, the LF, and then 2 to leave out the CR.
    int end = LineStart(line + 1) - 1;
    if (end > LineStart(line) && m_text[static_cast<std::size_t>(end)] == L'\n' &&
        m_text[static_cast<std::size_t>(end - 1)] == L'\r') {
        --end;
    }
    return end;
}

int EditModel::ColumnOf(int position) const {
    const int start = LineStart(LineOf(position));
    return display::TextWidth(std::wstring_view(m_text).substr(
        static_cast<std::size_t>(start), static_cast<std::size_t>(position - start)));
}

// Walks by whole clusters, so the caret cannot land inside one. Either cell of a wide character
// gives its start, and a column beyond the text gives the line's end.
int EditModel::PositionAtColumn(int line, int column) const {
    int at = 0;
    const int end = LineEnd(line);
    for (int p = LineStart(line); p < end;) {
        const int next = std::min(Next(p), end);
        int width = 0;
        for (int i = p; i < next; ++i)
            width += Width(m_text[static_cast<std::size_t>(i)]);
        if (width > 0 && column < at + width)
            return p;
        at += width;
        p = next;
    }
    return end;
}

// In a single line, break characters count as ordinary ones.
bool EditModel::IsBreakAt(int position) const {
    return m_options.multiLine && position >= 0 && position < static_cast<int>(m_text.size()) &&
           IsLineBreakChar(m_text[static_cast<std::size_t>(position)]);
}

int EditModel::Next(int position) const {
    const int length = static_cast<int>(m_text.size());
    if (position >= length)
        return length;
    if (IsBreakAt(position)) {
        const bool pair = m_text[static_cast<std::size_t>(position)] == L'\r' &&
                          position + 1 < length &&
                          m_text[static_cast<std::size_t>(position) + 1] == L'\n';
        return position + (pair ? 2 : 1);
    }
    ++position;
    // A whole user-perceived character: combining marks, joined emoji, flags.
    while (position < length && !IsBreakAt(position) &&
           !IsClusterBoundary(m_text, static_cast<std::size_t>(position))) {
        ++position;
    }
    return position;
}

int EditModel::Previous(int position) const {
    if (position <= 0)
        return 0;
    --position;
    if (IsBreakAt(position) && m_text[static_cast<std::size_t>(position)] == L'\n' &&
        position > 0 && m_text[static_cast<std::size_t>(position - 1)] == L'\r') {
        return position - 1;
    }
    // Stops after a line break too, so a mark at the start of a line does not join with the break
    // before it.
    while (position > 0 && !IsBreakAt(position) && !IsBreakAt(position - 1) &&
           !IsClusterBoundary(m_text, static_cast<std::size_t>(position))) {
        --position;
    }
    return position;
}

// Forward skips the word and then the spaces after it; backward skips spaces and then the word. In
// "ab cd" that goes from 0 to 3, and back from 5 to 3 and then to 0.
int EditModel::WordBoundary(int position, int direction) const {
    const int length = static_cast<int>(m_text.size());
    auto isSpace = [this](int p) {
        const wchar_t c = m_text[static_cast<std::size_t>(p)];
        return std::iswspace(static_cast<wint_t>(c)) != 0;
    };
    if (direction > 0) {
        while (position < length && !isSpace(position))
            ++position;
        while (position < length && isSpace(position))
            ++position;
        return position;
    }
    while (position > 0 && isSpace(position - 1))
        --position;
    while (position > 0 && !isSpace(position - 1))
        --position;
    return position;
}

void EditModel::Replace(std::wstring_view text) {
    const int start = SelectionStart();
    m_text.replace(static_cast<std::size_t>(start),
                   static_cast<std::size_t>(SelectionEnd() - start), text);
    m_caret = m_anchor = start + static_cast<int>(text.size());
    m_goalColumn = -1;
    Reflow();
    ScrollToCaret();
}

void EditModel::Reflow() {
    // Even an empty text has one line, starting at 0.
    m_lineStarts.assign(1, 0);
    if (!m_options.multiLine)
        return;
    const int length = static_cast<int>(m_text.size());
    for (int i = 0; i < length; ++i) {
        const wchar_t c = m_text[static_cast<std::size_t>(i)];
        // c still holds the CR after the skip, so the pair adds a single line start, just after
        // the LF. "a", CR LF, "b", LF, "c" gives 0, 3 and 5.
        if (c == L'\r' && i + 1 < length && m_text[static_cast<std::size_t>(i) + 1] == L'\n')
            ++i;
        if (IsLineBreakChar(c))
            m_lineStarts.push_back(i + 1);
    }
}

void EditModel::ScrollToCaret() {
    const int line = LineOf(m_caret);
    if (line < m_scrollY)
        m_scrollY = line;
    if (line >= m_scrollY + m_viewHeight)
        m_scrollY = line - m_viewHeight + 1;
    // After a deletion this pulls the view back so it does not run past the text: 10 lines in a
    // height of 4 allow a top line of at most 6.
    m_scrollY = std::min(m_scrollY, std::max(0, LineCount() - m_viewHeight));

    const int column = ColumnOf(m_caret);
    if (column < m_scrollX)
        m_scrollX = column;
    // Puts the caret in the last cell: column 15 in a width of 10 scrolls to 6.
    if (column > m_scrollX + m_viewWidth - 1)
        m_scrollX = column - m_viewWidth + 1;
    // Show as much of the line as fits, with a cell left for the caret at its end.
    const int lineWidth = ColumnOf(LineEnd(line));
    if (m_scrollX > 0 && lineWidth - m_scrollX < m_viewWidth - 1) {
        // A line of 12 cells in a width of 10, scrolled to 6, goes back to 3, which leaves the
        // last cell for the caret at column 12.
        m_scrollX = std::max(0, lineWidth - m_viewWidth + 1);
    }
    // Start the view on a character of the caret's line, never inside a wide one.
    int at = 0;
    // Rounds the scroll up to the next character start: a scroll of 3 inside a wide character on
    // columns 2 and 3 becomes 4. Stopping at the caret keeps the caret from being scrolled out of
    // view.
    for (int p = LineStart(line); p < m_caret && at < m_scrollX;) {
        const int next = Next(p);
        for (int i = p; i < next; ++i)
            at += Width(m_text[static_cast<std::size_t>(i)]);
        p = next;
    }
    m_scrollX = std::max(m_scrollX, at);
}

}  // namespace afx::controls
