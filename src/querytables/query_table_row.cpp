/*
 * Presents a row of the source table as a row of the query table, reading each value from the
 * source row at the moment it is asked for. Bind comes first and fixes the field list, the table,
 * the field count and where the object ID is found. SetSourceRow then supplies the row behind it,
 * and SetVirtualOid the ID when the table numbers its own rows. GetValue and OID depend on all of
 * these, while the shape calls go to the feature view taken in SetSourceRow. Binding again
 * replaces neither the source row nor the virtual ID, so whoever reuses a row must set those
 * again.
 */
#include "querytables/query_table_row.h"

#include "com/method_bodies.h"
#include "datasets/dataset_moniker_base.h"
#include "interfaces/classes.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

// IQueryTableRowSetup

HRESULT QueryTableRow::Bind(IFieldList* fields, IRowTable* table, VARIANT_BOOL hasVirtualOid) {
  if (!fields || !table) return E_POINTER;
  fields_.Assign(fields);
  table_.Assign(table);
  hasVirtualOid_ = hasVirtualOid == VARIANT_TRUE;
  // The table decides this, not the source row. InterfaceGateOpen reads the flag, so the feature
  // interfaces behind gate 1 appear only when the table is a geometry class.
  isFeature_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(table));
  // Zeroed first, so that if FieldCount fails without writing, GetValue refuses every position.
  fieldCount_ = 0;
  fields->FieldCount(&fieldCount_);
  if (!hasVirtualOid_) {
    BSTR name = nullptr;
    // Reset for a row that is bound again. If the table cannot name its object-ID field, the index
    // stays -1 and OID fails with GetValue's E_INVALIDARG.
    oidFieldIndex_ = -1;
    if (SUCCEEDED(table->OIDFieldName(&name))) fields->FindField(name, &oidFieldIndex_);
    // The name belongs to this method and is freed whether or not the lookup worked; SysFreeString
    // accepts null.
    SysFreeString(name);
  }
  return S_OK;
}

HRESULT QueryTableRow::SetSourceRow(IRowValues* row) {
  if (!row) return E_POINTER;
  // A recycling source cursor may return the same object with new contents. Nothing needs
  // replacing then, since values are read through the pointer and not kept here.
  if (sourceRow_ && sourceRow_.EqualIdentity(row)) return S_OK;
  sourceRow_.Assign(row);
  // The old view is dropped first, so that shape calls cannot reach the previous row when the new
  // one is no feature.
  sourceFeature_ = nullptr;
  sourceFeature_.QueryFrom(row);
  return S_OK;
}

HRESULT QueryTableRow::GetSourceRow(IRowValues** row) { return HandOutHeldName(sourceRow_, row); }

HRESULT QueryTableRow::SetVirtualOid(LONG oid) {
  virtualOid_ = oid;
  return S_OK;
}

// The row

HRESULT QueryTableRow::GetValue(LONG position, VARIANT* value) {
  // The position is checked before the pointer, so a bad position with a null value gives
  // E_INVALIDARG.
  if (position < 0 || position >= fieldCount_) return E_INVALIDARG;
  if (!value) return E_POINTER;
  // The virtual ID takes position 0 and moves the source fields up by one. With fieldCount_ 4,
  // position 0 is the ID and position 3 reads source field 2. The ID needs no source row, so it is
  // answered before that test.
  if (hasVirtualOid_ && position == 0) {
    // Frees whatever the variant held, so the caller must pass an initialised one.
    VariantClear(value);
    value->vt = VT_I4;
    value->lVal = virtualOid_;
    return S_OK;
  }
  if (!sourceRow_) return E_FAIL;
  return sourceRow_->GetValue(hasVirtualOid_ ? position - 1 : position, value);
}

HRESULT QueryTableRow::PutValue(LONG, VARIANT) { return E_FAIL; }

HRESULT QueryTableRow::Fields(IFieldList** fields) { return HandOutHeldName(fields_, fields); }

HRESULT QueryTableRow::HasOID(VARIANT_BOOL* has) { return HandOutFlag(true, has); }

HRESULT QueryTableRow::OID(LONG* oid) {
  if (!oid) return E_POINTER;
  if (hasVirtualOid_) return HandOutValue(virtualOid_, oid);
  Variant value;
  const HRESULT hr = GetValue(oidFieldIndex_, &value);
  if (FAILED(hr)) return hr;
  if (value.vt == VT_I4) return HandOutValue(value.lVal, oid);
  Variant converted;
  // Object IDs can arrive in another numeric type, for example as a double from a database. 42.0
  // becomes 42, while 5000000000 does not fit into VT_I4 and gives -1.
  return HandOutValue(VariantChangeType(&converted, &value, 0, VT_I4) == S_OK ? converted.lVal : LONG(-1), oid);
}

HRESULT QueryTableRow::Table(IRowTable** table) { return HandOutHeldName(table_, table); }

HRESULT QueryTableRow::Store() { return E_FAIL; }
HRESULT QueryTableRow::Delete() { return E_FAIL; }

HRESULT QueryTableRow::Class(IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  return table_ ? table_->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass)) : E_FAIL;
}

HRESULT QueryTableRow::ShapeCopy(IImportedGeometry** shape) {
  const HRESULT hr = HandOutNull(shape);
  // The pointer is cleared before the source feature is tried, so E_NOTIMPL also comes with a null
  // shape. Shape and Extent follow the same steps.
  return FAILED(hr) ? hr : sourceFeature_ ? sourceFeature_->ShapeCopy(shape) : E_NOTIMPL;
}

HRESULT QueryTableRow::Shape(IImportedGeometry** shape) {
  const HRESULT hr = HandOutNull(shape);
  return FAILED(hr) ? hr : sourceFeature_ ? sourceFeature_->Shape(shape) : E_NOTIMPL;
}

HRESULT QueryTableRow::SetShape(IImportedGeometry*) { return E_NOTIMPL; }

HRESULT QueryTableRow::Extent(IImportedShape** extent) {
  const HRESULT hr = HandOutNull(extent);
  return FAILED(hr) ? hr : sourceFeature_ ? sourceFeature_->Extent(extent) : E_NOTIMPL;
}

HRESULT QueryTableRow::FeatureType(LONG* type) {
  if (!type) return E_POINTER;
  return sourceFeature_ ? sourceFeature_->FeatureType(type) : E_NOTIMPL;
}

// IFeatureStoreHook

HRESULT QueryTableRow::ValuesEqual(IUnknown* other, VARIANT_BOOL* equal) {
  // The hook comes from this row's source row, so a row without one answers E_POINTER before
  // *equal is written.
  auto hook = InterfacePtr<IFeatureStoreHook>::ConstructQuery(sourceRow_);
  if (!hook || !other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  // This interface marks the other object as a query table row and gives access to its source row.
  // Any other object is simply unequal, not an error.
  auto otherRow = InterfacePtr<IQueryTableRowSetup>::ConstructQuery(other);
  if (!otherRow) return S_OK;
  InterfacePtr<IRowValues> otherSource;
  otherRow->GetSourceRow(otherSource.Reset());
  if (!otherSource) return S_OK;  // exactly one of the two has a source row (this one has)
  VARIANT_BOOL sourcesEqual = VARIANT_FALSE;
  // Both wrappers are taken off, so the source row's hook compares two source rows.
  HRESULT hr = hook->ValuesEqual(otherSource.Get(), &sourcesEqual);
  if (FAILED(hr) || sourcesEqual == VARIANT_FALSE) return FAILED(hr) ? hr : S_OK;
  // Without a virtual object ID this row's own object ID (its source row's) is compared.
  auto otherStored = InterfacePtr<IStoredRow>::ConstructQuery(other);
  // Equal values are not enough, since two rows may hold the same data: rows numbered 3 and 7 over
  // equal source rows are unequal. The starting values differ, so IDs that were never read cannot
  // match.
  LONG otherOid = -1, oid = -2;
  if (otherStored && SUCCEEDED(otherStored->OID(&otherOid)) && SUCCEEDED(OID(&oid)) && otherOid == oid)
    *equal = VARIANT_TRUE;
  return S_OK;
}

// IRowAuxiliary

HRESULT QueryTableRow::DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                                 IImportedGeometry* geometry, LONG style) {
  if (!target) return E_UNEXPECTED;
  // The drawing interface is looked up on each call and not kept. Without a source feature the
  // lookup gives null, hence E_NOTIMPL.
  auto auxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(sourceFeature_);
  return auxiliary ? auxiliary->DrawShape(phase, target, symbol, symbolInstalled, geometry, style) : E_NOTIMPL;
}

HRESULT QueryTableRow::SetShapeObserver(IUnknown* observer) {
  if (!observer) return E_POINTER;
  auto auxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(sourceFeature_);
  return auxiliary ? auxiliary->SetShapeObserver(observer) : E_NOTIMPL;
}

HRESULT QueryTableRow::GetShapeObserver(IUnknown** observer) {
  const HRESULT hr = HandOutNull(observer);
  if (FAILED(hr)) return hr;
  auto auxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(sourceFeature_);
  return auxiliary ? auxiliary->GetShapeObserver(observer) : E_NOTIMPL;
}

// Nothing to do on a read-only row.

HRESULT QueryTableRow::DeleteObjectSet(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT QueryTableRow::RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) {
  return ReturnNotImplemented(objects, ignored, removed);
}
HRESULT QueryTableRow::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  return ReturnNotImplemented(objects, offset);
}
HRESULT QueryTableRow::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  return ReturnNotImplemented(objects, origin, angle);
}
HRESULT QueryTableRow::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  return ReturnNotImplemented(splitter, pieces);
}
HRESULT QueryTableRow::CopyValuesInto(IUnknown* target) { return ReturnNotImplemented(target); }
HRESULT QueryTableRow::GetSubtypeCode(LONG* code) { return ReturnNotImplemented(code); }
HRESULT QueryTableRow::SetSubtypeCode(LONG code) { return ReturnNotImplemented(code); }
HRESULT QueryTableRow::InitDefaultValues() { return ReturnNotImplemented(); }
HRESULT QueryTableRow::OnChanged() { return ReturnNotImplemented(); }
HRESULT QueryTableRow::OnDelete() { return ReturnNotImplemented(); }
HRESULT QueryTableRow::OnReservedHook3() { return ReturnNotImplemented(); }
HRESULT QueryTableRow::OnCreated() { return ReturnNotImplemented(); }
HRESULT QueryTableRow::OnReservedHook5() { return ReturnNotImplemented(); }
HRESULT QueryTableRow::ValueChanged(LONG position, VARIANT_BOOL* changed) {
  return ReturnNotImplemented(position, changed);
}
HRESULT QueryTableRow::GetBaselineValue(LONG position, VARIANT* value) { return ReturnNotImplemented(position, value); }
HRESULT QueryTableRow::GetInvalidFields(IFieldList** fields) { return ReturnNotImplemented(fields); }
HRESULT QueryTableRow::GetInvalidRules(IRuleEnumerator** rules) { return ReturnNotImplemented(rules); }
HRESULT QueryTableRow::GetInvalidRulesByField(BSTR fieldName, IRuleEnumerator** rules) {
  return ReturnNotImplemented(fieldName, rules);
}
HRESULT QueryTableRow::Validate(BSTR* message, VARIANT_BOOL* valid) { return ReturnNotImplemented(message, valid); }
