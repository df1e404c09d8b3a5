/*
 * Paints a label line by line from its top row, dropping the lines that do not fit its height but
 * letting long ones run past its right edge by the width PaintOverflow measures.
 */
#include "platform/framework/controls/CStatic.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CStatic, CWnd)

namespace {
// The text's lines; a static breaks lines only where its text does.
std::vector<std::wstring_view> Lines(std::wstring_view text) {
    // The views point into the caller's text, which must outlive them. Empty text gives one empty
    // line, and a final newline adds an empty line after it.
    std::vector<std::wstring_view> lines;
    while (true) {
        const std::size_t end = text.find(L'\n');
        std::wstring_view line = text.substr(0, end);
        if (!line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::wstring_view::npos)
            return lines;
        text.remove_prefix(end + 1);
    }
}
}  // namespace

void CStatic::PaintCells(afx::Painter& painter) {
    const display::Style style{display::Role::Label, false, false, !IsWindowEnabled()};
    painter.Fill(style);
    const std::wstring text = GetTextHook();
    const std::vector<std::wstring_view> lines = Lines(text);
    const int rows = std::min(painter.Height(), static_cast<int>(lines.size()));
    for (int y = 0; y < rows; ++y) {
        painter.Text(0, y, lines[static_cast<std::size_t>(y)], style,
                     painter.Width() + PaintOverflow());
    }
}

void CStatic::Describe(display::SceneNode& node) const {
    node.kind = "label";
    node.text = GetTextHook();
}

int CStatic::PaintOverflow() const {
    const std::wstring text = GetTextHook();
    int widest = 0;
    for (std::wstring_view line : Lines(text))
        widest = std::max(widest, display::TextWidth(line));
    // A widest line of 12 cells in a box of 10 gives 2; text that fits gives 0.
    return std::max(0, widest - CellRect().width);
}
