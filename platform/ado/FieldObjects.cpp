#include "platform/ado/FieldObjects.h"

#include <string>

#include "platform/ado/Failure.h"
#include "platform/ado/RecordsetObject.h"
#include "platform/com/ErrorInfo.h"

namespace ado {
namespace {
HRESULT Stale(std::string_view call) {
    return ComponentFailure(call, ADO_E_OBJECTCLOSED, "the recordset these fields belong to was closed");
}
}  // namespace

::Fields* FieldsObject::Make(RecordsetObject* recordset) {
    return new FieldsObject(recordset);
}

FieldsObject::FieldsObject(RecordsetObject* recordset)
    : m_recordset(recordset), m_opening(recordset->Opening()) {
    m_recordset->AddRef();
}

FieldsObject::~FieldsObject() {
    m_recordset->Release();
}

HRESULT FieldsObject::QueryInterface(REFIID iid, void** object) {
    return AnswerQuery(iid, object, {IID_IDispatch, IID_Fields});
}

HRESULT FieldsObject::get_Count(LONG* count) {
    com::ClearErrorInfo();
    if (count == nullptr)
        return ComponentFailure("Fields.Count", E_POINTER, "no place for the count");
    if (!m_recordset->IsOpenAs(m_opening))
        return Stale("Fields.Count");
    *count = m_recordset->ColumnCount();
    return S_OK;
}

HRESULT FieldsObject::get_Item(VARIANT index, Field** field) {
    constexpr std::string_view call = "Fields.Item";
    com::ClearErrorInfo();
    if (field == nullptr)
        return ComponentFailure(call, E_POINTER, "no place for the field");
    *field = nullptr;
    if (!m_recordset->IsOpenAs(m_opening))
        return Stale(call);
    if (index.vt != VT_I4) {
        return ComponentFailure(call, DISP_E_TYPEMISMATCH, "a column is chosen by its position (VT_I4)");
    }
    if (index.lVal < 0 || index.lVal >= m_recordset->ColumnCount()) {
        return ComponentFailure(call, ADO_E_ITEMNOTFOUND,
                    "no column at position " + std::to_string(index.lVal) + " of " +
                        std::to_string(m_recordset->ColumnCount()));
    }
    *field = new FieldObject(m_recordset, m_opening, index.lVal);
    return S_OK;
}

FieldObject::FieldObject(RecordsetObject* recordset, std::uint64_t opening, int index)
    : m_recordset(recordset), m_opening(opening), m_index(index) {
    m_recordset->AddRef();
}

FieldObject::~FieldObject() {
    m_recordset->Release();
}

HRESULT FieldObject::QueryInterface(REFIID iid, void** object) {
    return AnswerQuery(iid, object, {IID_IDispatch, IID_Field});
}

HRESULT FieldObject::get_Value(VARIANT* value) {
    com::ClearErrorInfo();
    if (value == nullptr)
        return ComponentFailure("Field.Value", E_POINTER, "no place for the value");
    VariantInit(value);
    if (!m_recordset->IsOpenAs(m_opening))
        return Stale("Field.Value");
    return m_recordset->ReadColumn(m_index, value);
}

}  // namespace ado
