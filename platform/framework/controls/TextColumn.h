#pragma once
// The texts of one list-view column for every row, kept in one pool of bytes: a row costs
// eight bytes and its text, about one byte a character, with no allocation of its own.
// Texts are stored in a compact variable-length code that keeps every wchar_t value as
// it was (an ASCII character is one byte), so what is read is exactly what was set. A
// text is kept up to 16 MiB of that code; the rest of a longer one is dropped, far past
// anything a row can show.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace afx::controls {

class TextColumn {
  public:
    // Rows beyond Size() read as empty: a column is only as long as its last set text.
    std::size_t Size() const { return m_spans.size(); }
    std::wstring At(std::size_t row) const;
    void Set(std::size_t row, std::wstring_view text);
    // Set with the text these UTF-8 bytes decode to (text::DecodeUtf8), coded straight
    // from the bytes: ASCII, most of any text, is its own code.
    void SetUtf8(std::size_t row, std::string_view utf8);
    // Inserts an empty text before `row`, shifting the rows after it.
    void InsertEmpty(std::size_t row);
    void Clear();

  private:
    struct Span {
        std::uint64_t offset : 40 = 0;
        std::uint64_t length : 24 = 0;
    };
    static constexpr std::size_t kMaxBytes = (std::size_t{1} << 24) - 1;
    template <typename EncodeTo>
    void Store(std::size_t row, const EncodeTo& encode);
    void CompactIfWasteful();

    std::vector<Span> m_spans;
    std::string m_pool;
    std::string m_scratch;   // the text being set, encoded
    std::size_t m_live = 0;  // bytes of the pool still referenced
};

}  // namespace afx::controls
