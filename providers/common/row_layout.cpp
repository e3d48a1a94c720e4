/*
 * Builds the field list that a cursor's rows share and answers a row's questions from it. Make
 * produces the layout, and the HandOut functions combine it with what the row passes about itself.
 * Each of them rejects a null out pointer first, and an interface pointer handed out carries a
 * reference for the caller.
 */
#include "common/row_layout.h"

#include "com/class_ids.h"
#include "common/report_failure.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

HRESULT RowLayout::Make(std::shared_ptr<const TableDefinition> table, std::vector<bool> carried,
                        std::shared_ptr<const RowLayout>* layout) {
  auto made = std::make_shared<RowLayout>();
  const size_t count = table->fields.size();
  // An empty `carried` becomes one true per field; any other must have an entry for each field,
  // since the loop below indexes it by field position.
  made->carried = carried.empty() ? std::vector<bool>(count, true) : std::move(carried);
  made->table = std::move(table);
  bool all = true;
  for (const bool c : made->carried) all = all && c;
  if (all) {
    made->fields = made->table->fieldList;
  } else {  // the same field objects, with a cell map of their own
    InterfacePtr<IFieldListEdit> edit;
    HRESULT hr = edit.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
    for (LONG i = 0; SUCCEEDED(hr) && i < LONG(count); ++i) {
      InterfacePtr<IFieldDefinition> field;
      hr = made->table->fieldList->FieldAt(i, field.Reset());
      if (SUCCEEDED(hr)) hr = edit->AddField(field.Get());
    }
    auto cellLayout = InterfacePtr<IFieldListLayout>::ConstructQuery(edit);
    LONG* map = nullptr;
    if (SUCCEEDED(hr)) hr = cellLayout ? cellLayout->FieldIndexMap(&map) : E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    // Writes into the new list's own map: carried {true, false, true} sets position 1 to -1 and
    // leaves 0 and 2 as they were.
    for (size_t i = 0; map && i < count; ++i)
      if (!made->carried[i]) map[i] = -1;
    made->fields.QueryFrom(edit);
  }
  *layout = std::move(made);
  return S_OK;
}

HRESULT HandOutRowFields(const RowLayout& layout, IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = layout.fields.Get();
  (*fields)->AddRef();
  return S_OK;
}

HRESULT HandOutRowHasOID(const RowLayout& layout, bool known, VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = known && layout.table->oidField >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT HandOutRowOID(bool known, LONG id, LONG* oid) {
  if (!oid) return E_POINTER;
  *oid = known ? id : -1;
  return known ? S_OK : ReportFailure(E_FAIL, IID_IStoredRow, u"the row is not stored");
}

HRESULT HandOutRowTable(IRowTable* owner, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = owner;
  // *table is already null here, so the failure leaves no stale pointer behind.
  if (!owner) return ReportFailure(E_FAIL, IID_IStoredRow, u"the row belongs to no table");
  owner->AddRef();
  return S_OK;
}
