#pragma once
// Fields and Field: the columns of a recordset's current row. Both stay bound to the
// rows the recordset had when they were made; once it closes they answer
// ADO_E_OBJECTCLOSED. A Field reads its value when asked, from the row current then.
//
// A recordset keeps one Fields per opening and answers it to every get_Fields, and a
// Fields keeps one Field per column and answers it to every Item: reading a row makes
// no objects. A Field is a part of its Fields (its references are the collection's), and
// a held Fields holds its recordset.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ado/Ado.h"

namespace ado {

class RecordsetObject;
class FieldsObject;

class FieldObject final : public ::Field {
  public:
    FieldObject(FieldsObject& fields, int index) : m_fields(fields), m_index(index) {}
    virtual ~FieldObject() = default;
    FieldObject(const FieldObject&) = delete;
    FieldObject& operator=(const FieldObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT get_Value(VARIANT* value) override;

  private:
    FieldsObject& m_fields;
    int m_index;
};

class FieldsObject final : public ::Fields {
  public:
    // Unheld and kept by `recordset`, for its current opening.
    explicit FieldsObject(RecordsetObject& recordset);
    virtual ~FieldsObject();
    FieldsObject(const FieldsObject&) = delete;
    FieldsObject& operator=(const FieldsObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(VARIANT index, Field** field) override;

    std::uint64_t Opening() const { return m_opening; }
    bool Held() const { return m_refs.load() != 0; }
    // The recordset no longer keeps it (it was opened again): a held collection then
    // deletes itself on its last Release.
    void Disown() { m_kept = false; }
    // For its Field objects.
    HRESULT ReadColumn(int index, VARIANT* value);

  private:
    // Item with every check, making the Field on its first use.
    [[gnu::noinline]] HRESULT ItemChecked(VARIANT index, Field** field);

    RecordsetObject& m_recordset;  // one reference held while this is held
    std::uint64_t m_opening;
    std::atomic<ULONG> m_refs{0};
    bool m_kept = true;
    std::vector<std::unique_ptr<FieldObject>> m_items;  // made on the first Item of each
};

}  // namespace ado
