/*
 * Walks a result already held in memory, so moving never contacts the server. Positions 1 to the
 * row count are rows; 0 lies before the first and count + 1 after the last, and both moves stop
 * there.
 */
#include "platform/ado/postgres/ResultCursor.h"

#include <string>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/Errors.h"

namespace ado::postgres {

ResultCursor::ResultCursor(Result result)
    : m_result(std::move(result)),
      m_kinds(ColumnKinds(m_result.get())),
      m_count(PQntuples(m_result.get())) {}

HRESULT ResultCursor::Next(bool& onRow) {
    // With 3 rows, Next from 3 moves to 4 and reports no row; repeating it stays at 4, so one
    // Previous returns to row 3.
    if (m_position <= m_count)
        ++m_position;
    onRow = m_position <= m_count;
    return S_OK;
}

HRESULT ResultCursor::Previous(bool& onRow) {
    if (m_position > 0)
        --m_position;
    onRow = m_position > 0;
    return S_OK;
}

int ResultCursor::ColumnCount() const {
    return static_cast<int>(m_kinds.size());
}

HRESULT ResultCursor::Column(int index, VARIANT* value) {
    if (value == nullptr)
        return E_POINTER;
    if (index < 0 || index >= ColumnCount())
        return Record(ADO_E_ITEMNOTFOUND, "no column " + std::to_string(index));
    if (m_position < 1 || m_position > m_count)
        return Record(ADO_E_NOCURRENTRECORD, "there is no current row");
    return ReadValue(m_result.get(), m_position - 1, index,
                     m_kinds[static_cast<std::size_t>(index)], value);
}

}  // namespace ado::postgres
