#pragma once
// The rows a statement other than a query returned (INSERT ... RETURNING, SHOW), which
// libpq delivers whole; they are as many as the statement touched.

#include <vector>

#include "platform/ado/kit/Engine.h"
#include "platform/ado/postgres/Handles.h"
#include "platform/ado/postgres/Values.h"

namespace ado::postgres {

class ResultCursor final : public Cursor {
  public:
    explicit ResultCursor(Result result);

    HRESULT Next(bool& onRow) override;
    HRESULT Previous(bool& onRow) override;
    int ColumnCount() const override;
    HRESULT Column(int index, VARIANT* value) override;

  private:
    Result m_result;
    std::vector<ColumnKind> m_kinds;
    int m_count;
    // 0 before the first row, 1..m_count on a row, m_count + 1 past the last.
    int m_position = 0;
};

}  // namespace ado::postgres
