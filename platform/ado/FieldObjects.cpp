/*
 * Hands out the columns of a recordset's current row. A Field passes its position to its
 * collection, which checks that the recordset is still on the same opening and then has it read
 * the cursor. Fields and Field share the one count in the collection, and while that count is
 * above zero it stands for one reference to the recordset.
 */
#include "platform/ado/FieldObjects.h"

#include <string>

#include "platform/ado/Failure.h"
#include "platform/ado/RecordsetObject.h"
#include "platform/com/ErrorInfo.h"

namespace ado {
namespace {
HRESULT Stale(std::string_view call) {
    return ComponentFailure(call, ADO_E_OBJECTCLOSED,
                            "the recordset these fields belong to was closed");
}

// IUnknown and IDispatch besides the object's own interface.
bool Answers(REFIID iid, REFIID own) {
    return iid == own || iid == IID_IUnknown || iid == IID_IDispatch;
}
}  // namespace

// The opening number is copied, so that after a reopening this collection no longer matches the
// recordset and answers as closed.
FieldsObject::FieldsObject(RecordsetObject& recordset)
    : m_recordset(recordset), m_opening(recordset.Opening()) {}

FieldsObject::~FieldsObject() = default;

HRESULT FieldsObject::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (!Answers(iid, IID_Fields))
        return E_NOINTERFACE;
    *object = static_cast<::Fields*>(this);
    AddRef();
    return S_OK;
}

ULONG FieldsObject::AddRef() {
    const ULONG refs = ++m_refs;
    // Only the step from 0 to 1 takes a reference to the recordset. An unheld collection takes
    // none; otherwise it and the recordset that keeps it would hold each other alive.
    if (refs == 1)
        m_recordset.AddRef();
    return refs;
}

ULONG FieldsObject::Release() {
    const ULONG left = --m_refs;
    if (left == 0) {
        // Last: the recordset's release may destroy it, and with it a collection it keeps.
        RecordsetObject& recordset = m_recordset;
        // A kept collection stays for the next get_Fields; a disowned one has nobody else to
        // delete it. After this point only locals may be used, as the members may be gone.
        if (!m_kept)
            delete this;
        recordset.Release();
    }
    return left;
}

HRESULT FieldsObject::get_Count(LONG* count) {
    com::ClearErrorInfo();
    if (count == nullptr)
        return ComponentFailure("Fields.Count", E_POINTER, "no place for the count");
    if (!m_recordset.IsOpenAs(m_opening))
        return Stale("Fields.Count");
    *count = m_recordset.ColumnCount();
    return S_OK;
}

HRESULT FieldsObject::get_Item(VARIANT index, Field** field) {
    com::ClearErrorInfo();
    // Every column of every row is asked for: a Field made before, on open rows, goes
    // without the checks below, which the failures need.
    if (field != nullptr && index.vt == VT_I4 && m_recordset.IsOpenAs(m_opening) &&
        index.lVal >= 0 && static_cast<std::size_t>(index.lVal) < m_items.size()) {
        // m_items is empty until ItemChecked first sizes it, and a slot is null until its column
        // is first asked for; both cases fall through to the checked way.
        if (FieldObject* item = m_items[static_cast<std::size_t>(index.lVal)].get()) {
            item->AddRef();
            *field = item;
            return S_OK;
        }
    }
    return ItemChecked(index, field);
}

HRESULT FieldsObject::ItemChecked(VARIANT index, Field** field) {
    constexpr std::string_view call = "Fields.Item";
    if (field == nullptr)
        return ComponentFailure(call, E_POINTER, "no place for the field");
    *field = nullptr;
    if (!m_recordset.IsOpenAs(m_opening))
        return Stale(call);
    if (index.vt != VT_I4) {
        return ComponentFailure(call, DISP_E_TYPEMISMATCH,
                                "a column is chosen by its position (VT_I4)");
    }
    const int columns = m_recordset.ColumnCount();
    // Positions count from 0: with 3 columns, 0 to 2 are taken, while -1 and 3 answer
    // ADO_E_ITEMNOTFOUND.
    if (index.lVal < 0 || index.lVal >= columns) {
        return ComponentFailure(call, ADO_E_ITEMNOTFOUND,
                                "no column at position " + std::to_string(index.lVal) + " of " +
                                    std::to_string(columns));
    }
    // Sized once for all columns; the Field objects are made one by one as they are asked for.
    if (m_items.empty())
        m_items.resize(static_cast<std::size_t>(columns));
    std::unique_ptr<FieldObject>& item = m_items[static_cast<std::size_t>(index.lVal)];
    if (!item)
        item = std::make_unique<FieldObject>(*this, index.lVal);
    item->AddRef();
    *field = item.get();
    return S_OK;
}

HRESULT FieldsObject::ReadColumn(int index, VARIANT* value) {
    // Without this test a Field kept from an earlier opening would read from the rows of the new
    // one.
    if (!m_recordset.IsOpenAs(m_opening))
        return Stale("Field.Value");
    return m_recordset.ReadColumn(index, value);
}

HRESULT FieldObject::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (!Answers(iid, IID_Field))
        return E_NOINTERFACE;
    *object = static_cast<::Field*>(this);
    AddRef();
    return S_OK;
}

// A Field has no count of its own: holding it holds the whole collection, and it is destroyed with
// the collection, not by its own last Release.
ULONG FieldObject::AddRef() {
    return m_fields.AddRef();
}

ULONG FieldObject::Release() {
    return m_fields.Release();
}

HRESULT FieldObject::get_Value(VARIANT* value) {
    com::ClearErrorInfo();
    if (value == nullptr)
        return ComponentFailure("Field.Value", E_POINTER, "no place for the value");
    // VariantInit overwrites without freeing, so a caller that reuses a VARIANT has to clear it
    // first.
    VariantInit(value);
    return m_fields.ReadColumn(m_index, value);
}

}  // namespace ado
