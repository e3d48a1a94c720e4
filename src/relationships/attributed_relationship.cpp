// AttributedRelationship.
#include "relationships/attributed_relationship.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "ole/variant.h"
#include "wendle/create_instance.h"

namespace {

bool IsNullOrEmpty(const VARIANT& value) noexcept { return value.vt == VT_NULL || value.vt == VT_EMPTY; }

HRESULT ReportKeyFailure(HRESULT code) { return ReportError(code, &IID_IStoredRow, nullptr); }

}  // namespace

// The relationship passes itself as the outer unknown of the Row it creates. COM lets an
// aggregated object be created only through IUnknown, so IStoredRow is asked for in a second step.
ComObjectBase* AttributedRelationship::Create(IUnknown* outer) noexcept {
  auto* made = NewComObject<AttributedRelationship>(outer);
  if (!made) return nullptr;
  IRelationshipPair* controlling = made;
  if (FAILED(WendleCreateInstance(CLSID_Row, controlling, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&made->inner_))) ||
      !made->inner_ ||
      FAILED(made->inner_->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(&made->innerRow_)))) {
    made->Destroy();
    return nullptr;
  }
  // Without this Release the relationship would hold a reference to itself and never be destroyed.
  controlling->Release();  // the query above counted the controlling object, not the inner row
  return made;
}

AttributedRelationship::~AttributedRelationship() {
  // innerRow_ carries no count and is only cleared. Releasing inner_ is what lets the inner row
  // go; the test covers a creation that failed before there was one.
  innerRow_ = nullptr;
  if (inner_) inner_->Release();
}

HRESULT AttributedRelationship::QueryOtherInterface(REFIID iid, void** out) noexcept {
  if (iid == IID_ISubtypedRow || iid == IID_IRelatedObjectNotify) return ComObjectOn::QueryOtherInterface(iid, out);
  // The question must go to inner_, the row's own IUnknown. Asked through innerRow_, it would come
  // back to the controlling object and recurse without end.
  return inner_->QueryInterface(iid, out);
}

// ---- Forwarded to the inner row. ----

HRESULT AttributedRelationship::GetValue(LONG position, VARIANT* value) { return innerRow_->GetValue(position, value); }
HRESULT AttributedRelationship::Fields(IFieldList** fields) { return innerRow_->Fields(fields); }
HRESULT AttributedRelationship::HasOID(VARIANT_BOOL* has) { return innerRow_->HasOID(has); }
HRESULT AttributedRelationship::OID(LONG* oid) { return innerRow_->OID(oid); }
HRESULT AttributedRelationship::Table(IRowTable** table) { return innerRow_->Table(table); }
HRESULT AttributedRelationship::Delete() { return innerRow_->Delete(); }

// ---- The foreign keys. ----

HRESULT AttributedRelationship::ForeignKeyIndexes(LONG* origin, LONG* destination) {
  *origin = *destination = -1;
  InterfacePtr<IRowTable> table;
  // S_FALSE passes a FAILED test: PutValue and PutKeyValue carry on with both indexes at -1, while
  // Store compares with S_OK and stops.
  if (FAILED(innerRow_->Table(table.Reset())) || !table) return S_FALSE;
  auto indexes = InterfacePtr<IRelationshipKeyIndexes>::ConstructQuery(table);
  if (!indexes) return E_FAIL;
  return indexes->KeyFieldIndexes(nullptr, nullptr, origin, destination) == S_OK ? S_OK : E_FAIL;
}

HRESULT AttributedRelationship::PutValue(LONG position, VARIANT value) {
  LONG origin = -1, destination = -1;
  if (FAILED(ForeignKeyIndexes(&origin, &destination))) return E_FAIL;
  const bool key = position == origin || position == destination;
  LONG oid = -1;
  // Only a put to a key field looks at the stored state. With keys at fields 3 and 4, a put at 5
  // goes straight to the inner row, while a put at 3 on a stored row with object ID 12 is refused.
  if (key && SUCCEEDED(innerRow_->OID(&oid)) && oid >= 0) {
    auto storage = InterfacePtr<IRowStorage>::ConstructQuery(inner_);
    // Starts as true, so a row that offers no IRowStorage counts as new and may still take its
    // keys.
    VARIANT_BOOL isNew = VARIANT_TRUE;
    if (storage) storage->IsNewRow(&isNew);
    if (isNew == VARIANT_FALSE) return ReportKeyFailure(kRelationshipRowKeyReset);
  }
  if (key && IsNullOrEmpty(value)) return ReportKeyFailure(kInvalidForeignKeyValue);
  return innerRow_->PutValue(position, value);
}

HRESULT AttributedRelationship::Store() {
  LONG keys[2] = {-1, -1};
  if (ForeignKeyIndexes(&keys[0], &keys[1]) != S_OK) return E_FAIL;
  for (LONG key : keys) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = innerRow_->GetValue(key, &value);
    // The value is judged and cleared before the read's result is tested, so it is freed on every
    // path. A failed read then returns its own code, even if the value also looks empty.
    const bool missing = IsNullOrEmpty(value);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
    if (missing) return ReportKeyFailure(kInvalidForeignKeyValue);
  }
  return innerRow_->Store();
}

HRESULT AttributedRelationship::PutKeyValue(LONG position, VARIANT value) {
  LONG origin = -1, destination = -1;
  const HRESULT hr = ForeignKeyIndexes(&origin, &destination);
  if (FAILED(hr)) return E_FAIL;
  // Unlike PutValue, this does not ask whether the row is stored. Without a table (S_FALSE) there
  // are no indexes to compare with, so both checks are skipped.
  if (hr == S_OK && position != origin && position != destination) return ReportKeyFailure(kInvalidForeignKeyValue);
  if (hr == S_OK && IsNullOrEmpty(value)) return ReportKeyFailure(kInvalidForeignKeyValue);
  return innerRow_->PutValue(position, value);
}

// ---- IRelationshipPair ----

HRESULT AttributedRelationship::GetRelClass(IRelationshipClassAccess** relationshipClass) {
  if (!relationshipClass) return E_FAIL;
  *relationshipClass = nullptr;
  InterfacePtr<IRowTable> table;
  if (SUCCEEDED(innerRow_->Table(table.Reset())) && table)
    table->QueryInterface(IID_IRelationshipClassAccess, reinterpret_cast<void**>(relationshipClass));
  return S_OK;
}

// Serves both ends: lookUp selects the IRelationshipLookup method. The relationship passes itself,
// and the class reads the foreign key back out of its fields.
HRESULT AttributedRelationship::ObjectOf(ObjectOfKey lookUp, IObjectRow** object) {
  if (!object) return E_FAIL;
  *object = nullptr;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  // GetRelClass can succeed with a null class, so its result alone does not prove that there is
  // one.
  if (FAILED(GetRelClass(relationshipClass.Reset()))) return E_FAIL;
  auto lookup = InterfacePtr<IRelationshipLookup>::ConstructQuery(relationshipClass);
  if (!lookup || FAILED((lookup.Get()->*lookUp)(this, nullptr, object))) return E_FAIL;
  return S_OK;
}

HRESULT AttributedRelationship::GetOriginRow(IObjectRow** origin) {
  return ObjectOf(&IRelationshipLookup::OriginObjectOf, origin);
}
HRESULT AttributedRelationship::GetDestRow(IObjectRow** destination) {
  return ObjectOf(&IRelationshipLookup::DestinationObjectOf, destination);
}

ComObjectBase* CreateAttributedRelationship(IUnknown* outer) { return AttributedRelationship::Create(outer); }
