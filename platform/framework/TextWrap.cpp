/*
 * Breaks text into lines of at most a given number of display cells. WrapText splits at newlines,
 * and WrapParagraph fills lines greedily with words, cutting those too long for a line. Each
 * paragraph adds at least one line, so blank lines survive and empty text gives one empty line.
 */
#include "platform/framework/TextWrap.h"

#include "platform/display/Display.h"

namespace afx {
namespace {
int Width(wchar_t c) {
    return display::CharWidth(static_cast<char32_t>(c));
}

void WrapParagraph(std::wstring_view text, int width, std::vector<std::wstring>& lines) {
    std::wstring line;
    int lineWidth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(L' ', i);
        if (end == std::wstring_view::npos)
            end = text.size();
        std::wstring_view word = text.substr(i, end - i);
        int wordWidth = 0;
        for (wchar_t c : word)
            wordWidth += Width(c);
        // The joining space counts unless the line is empty. Two spaces in a row make an empty
        // word, which adds just a space, or nothing at the start of a line.
        const int needed = lineWidth == 0 ? wordWidth : lineWidth + 1 + wordWidth;
        if (needed <= width) {
            if (lineWidth > 0) {
                line += L' ';
                ++lineWidth;
            }
            line += word;
            lineWidth += wordWidth;
        } else {
            if (lineWidth > 0) {
                lines.push_back(std::move(line));
                line.clear();
                lineWidth = 0;
            }
            for (wchar_t c : word) {
                // At width 4, "abcdefghij" becomes "abcd", "efgh" and "ij", and the next word may
                // join "ij". The second test lets a character wider than the line stand alone
                // instead of producing empty lines.
                if (lineWidth + Width(c) > width && lineWidth > 0) {
                    lines.push_back(std::move(line));
                    line.clear();
                    lineWidth = 0;
                }
                line += c;
                lineWidth += Width(c);
            }
        }
        i = end + 1;
    }
    lines.push_back(std::move(line));
}
}  // namespace

std::vector<std::wstring> WrapText(std::wstring_view text, int width) {
    if (width < 1)
        width = 1;
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(L'\n', start);
        std::wstring_view paragraph =
            text.substr(start, end == std::wstring_view::npos ? text.npos : end - start);
        if (!paragraph.empty() && paragraph.back() == L'\r')
            paragraph.remove_suffix(1);
        WrapParagraph(paragraph, width, lines);
        if (end == std::wstring_view::npos)
            break;
        // May equal the text's length, so a final newline yields one more, empty line.
        start = end + 1;
    }
    return lines;
}
}  // namespace afx
