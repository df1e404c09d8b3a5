#pragma once
// Breaks text into lines of at most a given display width: at line breaks, then
// between words, and inside a word only when it is longer than a line.

#include <string>
#include <string_view>
#include <vector>

namespace afx {
std::vector<std::wstring> WrapText(std::wstring_view text, int width);
}
