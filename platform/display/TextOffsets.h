#pragma once
// A browser's text field counts its text in UTF-16 code units, and its value holds a line
// break as LF alone where an edit keeps CR LF. These map between an edit's positions
// (characters of its text) and the offsets a page reports or is told.

#include <string_view>

namespace display {

// The offset a browser gives the character position `position` of `text`.
int BrowserOffset(std::wstring_view text, int position);

// The character position of the browser offset `offset` in `text`, clamped to the text.
// An offset inside a character (between the halves of a surrogate pair) lands before that
// character, or after it with `roundUp`.
int PositionOfBrowserOffset(std::wstring_view text, int offset, bool roundUp);

}  // namespace display
