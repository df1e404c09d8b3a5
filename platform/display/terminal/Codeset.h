#pragma once
// The terminal's character set is the locale's. UTF-8 shows every character; another
// codeset (Latin-1, ...) only its own: a base with its marks is composed where the codeset
// has the composed character, the line characters come from the terminal's alternate set,
// and what the codeset lacks is drawn as a visible substitute, never as stray bytes.

#include <string>

namespace display::terminal {

// What one cell is drawn with.
struct Glyph {
    std::u32string text;      // base then marks, each representable
    char lineDrawing = 0;     // else: the alternate-set character to draw instead
    bool substitute = false;  // `text` stands in for something the codeset lacks
};

class Codeset {
  public:
    // The current LC_CTYPE decides.
    Codeset();
    bool Utf8() const { return m_utf8; }
    Glyph Map(char32_t base, const char32_t* marks, int markCount) const;

  private:
    bool Representable(char32_t c) const;
    bool m_utf8 = true;
};

}  // namespace display::terminal
