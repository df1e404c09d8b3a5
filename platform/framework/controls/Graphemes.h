#pragma once
// Where one user-perceived character (a grapheme cluster) ends and the next begins: a flag,
// a family joined by zero-width joiners, a letter with its combining marks, an emoji with
// its skin tone. The edit moves and deletes by these.

#include <string_view>

namespace afx::controls {

// Whether a cluster boundary lies before text[at] (always at 0 and at the end).
bool IsClusterBoundary(std::wstring_view text, std::size_t at);

}  // namespace afx::controls
