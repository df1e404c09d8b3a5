#pragma once
// Fields and Field: the columns of a recordset's current row. Both stay bound to the
// rows the recordset had when they were made; once it closes they answer
// ADO_E_OBJECTCLOSED. A Field reads its value when asked, from the row current then.

#include <cstdint>

#include "platform/ado/Ado.h"

namespace ado {

class RecordsetObject;

class FieldsObject final : public com::Object<::Fields> {
  public:
    static ::Fields* Make(RecordsetObject* recordset);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(VARIANT index, Field** field) override;

  private:
    explicit FieldsObject(RecordsetObject* recordset);
    ~FieldsObject() override;

    RecordsetObject* m_recordset;  // one reference held
    std::uint64_t m_opening;
};

class FieldObject final : public com::Object<::Field> {
  public:
    FieldObject(RecordsetObject* recordset, std::uint64_t opening, int index);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT get_Value(VARIANT* value) override;

  private:
    ~FieldObject() override;

    RecordsetObject* m_recordset;  // one reference held
    std::uint64_t m_opening;
    int m_index;
};

}  // namespace ado
