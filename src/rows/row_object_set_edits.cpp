// RowObject: deleting a set of objects. The row deletes the members of its own class in one batch
// through its class's set delete, taking them out of the set.
#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/tables.h"
#include "rows/row_object.h"
#include "wendle/object_set.h"

namespace {

// The members of `source` stored in `table` and not deleted, in a new set; taken out of `source`.
// E_FAIL when a member is not a row or a set cannot be read or made.
HRESULT TakeClassObjects(IRowTable* table, IObjectSet* source, IObjectSet** collected) noexcept {
  *collected = nullptr;
  InterfacePtr<IObjectSet> set;
  if (!source || FAILED(source->Reset()) || FAILED(set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)))
    return E_FAIL;
  InterfacePtr<IUnknown> object;
  while (source->Next(object.Reset()) == S_OK && object) {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(object);
    if (!row) return E_FAIL;
    InterfacePtr<IRowTable> owner;
    row->Table(owner.Reset());
    if (!owner.EqualIdentity(table)) continue;
    VARIANT_BOOL deleted = VARIANT_FALSE;
    if (auto setup = InterfacePtr<IRowSetup>::ConstructQuery(object)) setup->IsDeleted(&deleted);
    if (!deleted && FAILED(set->Add(object.Get()))) return E_FAIL;
    source->Remove(object.Get());
  }
  if (FAILED(source->Reset())) return E_FAIL;
  set->Reset();
  *collected = set.Detach();
  return S_OK;
}

}  // namespace

HRESULT RowObject::DeleteObjectSet(IObjectSet* objects) {
  if (!objects) return E_POINTER;
  InterfacePtr<IObjectSet> collected;
  if (!table_ || FAILED(TakeClassObjects(table_.Get(), objects, collected.Reset()))) return E_FAIL;
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(table_);
  return sets ? sets->DeleteSetWithParts(collected.Get()) : E_FAIL;
}
