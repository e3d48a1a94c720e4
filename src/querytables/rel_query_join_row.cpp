#include "querytables/rel_query_join_row.h"

namespace {

// `call` on the `I` face of `inner`; E_FAIL when there is none (no inner row, or not a feature).
template <class I, class Call>
HRESULT OnInner(IUnknown* inner, Call call) {
  auto face = InterfacePtr<I>::ConstructQuery(inner);
  return face ? call(face.Get()) : E_FAIL;
}

}  // namespace

HRESULT RelQueryJoinRow::Create(IStoredRow* innerRow, IRowTable* table, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  RelQueryJoinRow* made = NewComObject<RelQueryJoinRow>();
  if (!made) return E_OUTOFMEMORY;
  const ObjectRef guard(made);
  made->Init(innerRow, table);
  return made->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(row));
}

HRESULT RelQueryJoinRow::Init(IStoredRow* innerRow, IRowTable* table) {
  inner_.Assign(innerRow);
  table_.Assign(table);
  isFeature_ = bool(InterfacePtr<IFeatureRow>::ConstructQuery(innerRow));
  return S_OK;
}

HRESULT RelQueryJoinRow::GetValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  return inner_ ? inner_->GetValue(position, value) : E_FAIL;
}

HRESULT RelQueryJoinRow::PutValue(LONG, VARIANT) { return E_NOTIMPL; }

HRESULT RelQueryJoinRow::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  return inner_ ? inner_->Fields(fields) : E_FAIL;
}

HRESULT RelQueryJoinRow::HasOID(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  return inner_ ? inner_->HasOID(has) : E_FAIL;
}

HRESULT RelQueryJoinRow::OID(LONG* oid) {
  if (!oid) return E_POINTER;
  return inner_ ? inner_->OID(oid) : E_FAIL;
}

HRESULT RelQueryJoinRow::Table(IRowTable** table) {
  if (!table) return E_POINTER;
  *table = InterfacePtr<IRowTable>(table_).Detach();
  return S_OK;
}

HRESULT RelQueryJoinRow::Store() { return E_NOTIMPL; }
HRESULT RelQueryJoinRow::Delete() { return E_NOTIMPL; }

HRESULT RelQueryJoinRow::Class(IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  return table_ ? table_->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass)) : E_FAIL;
}

HRESULT RelQueryJoinRow::ShapeCopy(IImportedGeometry** shape) {
  return OnInner<IFeatureRow>(inner_.Get(), [&](IFeatureRow* feature) { return feature->ShapeCopy(shape); });
}

HRESULT RelQueryJoinRow::Shape(IImportedGeometry** shape) {
  return OnInner<IFeatureRow>(inner_.Get(), [&](IFeatureRow* feature) { return feature->Shape(shape); });
}

HRESULT RelQueryJoinRow::SetShape(IImportedGeometry*) { return E_NOTIMPL; }

HRESULT RelQueryJoinRow::Extent(IImportedShape** extent) {
  return OnInner<IFeatureRow>(inner_.Get(), [&](IFeatureRow* feature) { return feature->Extent(extent); });
}

HRESULT RelQueryJoinRow::FeatureType(LONG* type) {
  return OnInner<IFeatureRow>(inner_.Get(), [&](IFeatureRow* feature) { return feature->FeatureType(type); });
}

HRESULT RelQueryJoinRow::DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                                   IImportedGeometry* geometry, LONG style) {
  return OnInner<IRowAuxiliary>(inner_.Get(), [&](IRowAuxiliary* auxiliary) {
    return auxiliary->DrawShape(phase, target, symbol, symbolInstalled, geometry, style);
  });
}

HRESULT RelQueryJoinRow::SetShapeObserver(IUnknown*) { return E_NOTIMPL; }

HRESULT RelQueryJoinRow::GetShapeObserver(IUnknown** observer) {
  return OnInner<IRowAuxiliary>(inner_.Get(),
                                [&](IRowAuxiliary* auxiliary) { return auxiliary->GetShapeObserver(observer); });
}
