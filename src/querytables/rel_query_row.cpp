#include "querytables/rel_query_row.h"

#include "wendle/hand_out.h"

ComObjectBase* CreateRelQueryRow(IUnknown* outer) { return CreateComObject<RelQueryRow>(outer); }

InterfacePtr<IFeatureRow> RelQueryRow::SourceFeature() const noexcept {
  return InterfacePtr<IFeatureRow>::ConstructQuery(source_);
}

HRESULT RelQueryRow::Init(IStoredRow* sourceRow, IStoredRow* relatedRow, VARIANT_BOOL relatedLookedUp,
                          IFieldList* outputFields, IFieldList* destinationFields, VARIANT_BOOL hasOid,
                          const LONG* fieldMap, LONG fieldCount, IRowTable* table) {
  isFeature_ = bool(InterfacePtr<IFeatureRow>::ConstructQuery(sourceRow));
  source_.Assign(sourceRow);
  related_.Assign(relatedRow);
  if (bound_) return S_OK;  // a recycled row keeps what its first binding gave it
  if (!sourceRow || (fieldCount > 0 && !fieldMap)) return E_FAIL;
  try {
    map_.assign(fieldMap, fieldMap + (fieldCount > 0 ? fieldCount : 0));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  outputFields_.Assign(outputFields);
  hasOid_ = hasOid;
  table_.Assign(table);
  sourceFields_ = nullptr;
  sourceRow->Fields(sourceFields_.Reset());
  destinationFields_ = nullptr;
  if (relatedRow) {
    relatedRow->Fields(destinationFields_.Reset());
  } else {
    destinationFields_.Assign(destinationFields);
  }
  relatedLookedUp_ = relatedLookedUp == VARIANT_TRUE;
  sourceCount_ = destinationCount_ = 0;
  if (sourceFields_) sourceFields_->FieldCount(&sourceCount_);
  if (destinationFields_) destinationFields_->FieldCount(&destinationCount_);
  bound_ = true;
  return S_OK;
}

HRESULT RelQueryRow::GetValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  if (position < 0 || size_t(position) >= map_.size() || !source_) return E_FAIL;
  const LONG mapped = map_[size_t(position)];
  if (mapped < sourceCount_) return source_->GetValue(mapped, value);
  if (related_) return related_->GetValue(mapped - sourceCount_, value);
  VariantInit(value);
  value->vt = relatedLookedUp_ ? VT_NULL : VT_EMPTY;
  return S_OK;
}

HRESULT RelQueryRow::PutValue(LONG, VARIANT) { return E_NOTIMPL; }

HRESULT RelQueryRow::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = InterfacePtr<IFieldList>(outputFields_).Detach();
  return S_OK;
}

HRESULT RelQueryRow::HasOID(VARIANT_BOOL* has) { return HandOutValue(hasOid_, has); }

HRESULT RelQueryRow::OID(LONG* oid) {
  if (!oid) return E_POINTER;
  if (!source_) return E_FAIL;
  return source_->OID(oid);
}

HRESULT RelQueryRow::Table(IRowTable** table) {
  if (!table) return E_POINTER;
  *table = InterfacePtr<IRowTable>(table_).Detach();
  return S_OK;
}

HRESULT RelQueryRow::Store() { return E_NOTIMPL; }
HRESULT RelQueryRow::Delete() { return E_NOTIMPL; }

HRESULT RelQueryRow::Class(IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  return table_ ? table_->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass)) : E_FAIL;
}

HRESULT RelQueryRow::ShapeCopy(IImportedGeometry** shape) {
  auto feature = SourceFeature();
  return feature ? feature->ShapeCopy(shape) : E_FAIL;
}
HRESULT RelQueryRow::Shape(IImportedGeometry** shape) {
  auto feature = SourceFeature();
  return feature ? feature->Shape(shape) : E_FAIL;
}
HRESULT RelQueryRow::SetShape(IImportedGeometry*) { return E_NOTIMPL; }
HRESULT RelQueryRow::Extent(IImportedShape** extent) {
  auto feature = SourceFeature();
  return feature ? feature->Extent(extent) : E_FAIL;
}
HRESULT RelQueryRow::FeatureType(LONG* type) {
  auto feature = SourceFeature();
  return feature ? feature->FeatureType(type) : E_FAIL;
}

HRESULT RelQueryRow::DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                               IImportedGeometry* geometry, LONG style) {
  auto auxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(source_);
  return auxiliary ? auxiliary->DrawShape(phase, target, symbol, symbolInstalled, geometry, style) : E_FAIL;
}
HRESULT RelQueryRow::SetShapeObserver(IUnknown*) { return E_NOTIMPL; }
HRESULT RelQueryRow::GetShapeObserver(IUnknown** observer) {
  auto auxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(source_);
  return auxiliary ? auxiliary->GetShapeObserver(observer) : E_FAIL;
}

HRESULT RelQueryRow::GetSourceRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = InterfacePtr<IStoredRow>(source_).Detach();
  return S_OK;
}

HRESULT RelQueryRow::GetRelatedRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = InterfacePtr<IStoredRow>(related_).Detach();
  return S_OK;
}
