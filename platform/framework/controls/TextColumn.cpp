/*
 * Stores each row's text as a span into one shared pool. Set overwrites in place or appends,
 * m_live counts the characters the spans still cover, and the pool is rebuilt once the rest
 * outgrows its allowance. Views from At point into the pool and do not outlast a change to it.
 */
#include "platform/framework/controls/TextColumn.h"

namespace afx::controls {

std::wstring_view TextColumn::At(std::size_t row) const {
    if (row >= m_spans.size())
        return {};
    const Span& span = m_spans[row];
    return std::wstring_view(m_pool).substr(span.offset, span.length);
}

void TextColumn::Set(std::size_t row, std::wstring_view text) {
    if (row >= m_spans.size())
        m_spans.resize(row + 1);
    Span& span = m_spans[row];
    m_live -= span.length;
    // A text that fits reuses its old place; the unused tail becomes waste.
    if (text.size() <= span.length) {
        m_pool.replace(span.offset, text.size(), text);
    } else {
        span.offset = m_pool.size();
        m_pool.append(text);
    }
    span.length = text.size();
    m_live += text.size();
    CompactIfWasteful();
}

void TextColumn::InsertEmpty(std::size_t row) {
    if (row >= m_spans.size())
        return;
    m_spans.insert(m_spans.begin() + static_cast<std::ptrdiff_t>(row), Span{});
}

void TextColumn::Clear() {
    m_spans.clear();
    m_pool.clear();
    m_live = 0;
}

void TextColumn::CompactIfWasteful() {
    // Rewritten texts leave their old characters behind; copying the live ones out
    // once the waste outgrows them keeps every change amortised constant.
    const std::size_t waste = m_pool.size() - m_live;
    // With 1000 live characters the pool may reach 6096 before it is rebuilt; the fixed part
    // spares small pools frequent copying.
    if (waste <= m_live + 4096)
        return;
    std::wstring pool;
    pool.reserve(m_live);
    for (Span& span : m_spans) {
        const std::size_t offset = pool.size();
        pool.append(m_pool, span.offset, span.length);
        span.offset = offset;
    }
    m_pool = std::move(pool);
}

}  // namespace afx::controls
