#pragma once
// The component's Recordset: runs one statement on an open connection and, when the
// statement returns rows, walks them with EOF and BOF as ADO has them.

#include <cstdint>
#include <memory>

#include "platform/ado/Ado.h"
#include "platform/ado/ConnectionObject.h"
#include "platform/ado/kit/Engine.h"

namespace ado {

class FieldsObject;

class RecordsetObject final : public com::Object<::Recordset> {
  public:
    static HRESULT Create(IUnknown** created);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT Open(VARIANT source, VARIANT activeConnection, CursorTypeEnum cursorType,
                 LockTypeEnum lockType, LONG options) override;
    HRESULT Close() override;
    HRESULT MoveNext() override;
    HRESULT MovePrevious() override;
    HRESULT get_EOF(VARIANT_BOOL* atEnd) override;
    HRESULT get_BOF(VARIANT_BOOL* atStart) override;
    HRESULT get_State(LONG* state) override;
    HRESULT get_Fields(Fields** fields) override;
    HRESULT Delete(AffectEnum affect) override;

    // Its connection closes: the rows go, the recordset is closed.
    void Abandon();

    // For Fields and Field, which stay bound to the rows they were made for: each opening
    // has its own number.
    std::uint64_t Opening() const { return m_opening; }
    bool IsOpenAs(std::uint64_t opening) const { return m_cursor && m_opening == opening; }
    int ColumnCount() const { return m_cursor ? m_columns : 0; }
    HRESULT ReadColumn(int index, VARIANT* value);

  private:
    RecordsetObject() = default;
    ~RecordsetObject() override;
    void ForgetFields();

    com::Ptr<ConnectionObject> m_connection;
    std::unique_ptr<Cursor> m_cursor;
    bool m_bof = false;
    bool m_eof = false;
    bool m_readOnly = false;
    int m_columns = 0;  // the cursor's, asked once
    std::uint64_t m_opening = 0;
    // The Fields of an opening, made on its first get_Fields; kept while unheld.
    FieldsObject* m_fields = nullptr;
};

}  // namespace ado
