#pragma once
// The texts of one list-view column for every row, kept in one pool so that a million
// rows cost a million small records rather than a million allocations.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace afx::controls {

class TextColumn {
  public:
    // Rows beyond Size() read as empty: a column is only as long as its last set text.
    std::size_t Size() const { return m_spans.size(); }
    std::wstring_view At(std::size_t row) const;
    void Set(std::size_t row, std::wstring_view text);
    // Inserts an empty text before `row`, shifting the rows after it.
    void InsertEmpty(std::size_t row);
    void Clear();

  private:
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    void CompactIfWasteful();

    std::vector<Span> m_spans;
    std::wstring m_pool;
    std::size_t m_live = 0;  // characters of the pool still referenced
};

}  // namespace afx::controls
