/*
 * Supplies what the read-only joined rows have in common: object ID, shape and drawing requests go
 * to shapeRow_, table and class requests to table_, and writes answer E_NOTIMPL. Derived classes
 * set both members before use. The shape calls query the row's interface anew each time, so they
 * follow whichever row shapeRow_ holds at that moment.
 */
#include "querytables/rel_query_row_base.h"

namespace {

// `call` on the `I` face of `row`; E_FAIL when there is none (no row, or not a feature).
template <class I, class Call>
HRESULT OnFace(IUnknown* row, Call call) {
  auto face = InterfacePtr<I>::ConstructQuery(row);
  return face ? call(face.Get()) : E_FAIL;
}

}  // namespace

void RelQueryRowBase::SetShapeRow(IStoredRow* shapeRow) {
  shapeRow_.Assign(shapeRow);
  // Only this method refreshes the flag; assigning shapeRow_ directly keeps the earlier answer.
  isFeature_ = bool(InterfacePtr<IFeatureRow>::ConstructQuery(shapeRow));
}

HRESULT RelQueryRowBase::PutValue(LONG, VARIANT) { return E_NOTIMPL; }

HRESULT RelQueryRowBase::OID(LONG* oid) {
  if (!oid) return E_POINTER;
  return shapeRow_ ? shapeRow_->OID(oid) : E_FAIL;
}

// The temporary copy adds the reference that Detach hands to the caller. Without a table the
// result is S_OK and null, whereas Class answers E_FAIL.
HRESULT RelQueryRowBase::Table(IRowTable** table) {
  if (!table) return E_POINTER;
  *table = InterfacePtr<IRowTable>(table_).Detach();
  return S_OK;
}

HRESULT RelQueryRowBase::Store() { return E_NOTIMPL; }
HRESULT RelQueryRowBase::Delete() { return E_NOTIMPL; }

HRESULT RelQueryRowBase::Class(IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  return table_ ? table_->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass)) : E_FAIL;
}

HRESULT RelQueryRowBase::ShapeCopy(IImportedGeometry** shape) {
  return OnFace<IFeatureRow>(shapeRow_.Get(), [&](IFeatureRow* feature) { return feature->ShapeCopy(shape); });
}

HRESULT RelQueryRowBase::Shape(IImportedGeometry** shape) {
  return OnFace<IFeatureRow>(shapeRow_.Get(), [&](IFeatureRow* feature) { return feature->Shape(shape); });
}

HRESULT RelQueryRowBase::SetShape(IImportedGeometry*) { return E_NOTIMPL; }

HRESULT RelQueryRowBase::Extent(IImportedShape** extent) {
  return OnFace<IFeatureRow>(shapeRow_.Get(), [&](IFeatureRow* feature) { return feature->Extent(extent); });
}

HRESULT RelQueryRowBase::FeatureType(LONG* type) {
  return OnFace<IFeatureRow>(shapeRow_.Get(), [&](IFeatureRow* feature) { return feature->FeatureType(type); });
}

HRESULT RelQueryRowBase::DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                                   IImportedGeometry* geometry, LONG style) {
  // Drawing needs IRowAuxiliary rather than IFeatureRow, so a row without it answers E_FAIL even
  // if it has a shape.
  return OnFace<IRowAuxiliary>(shapeRow_.Get(), [&](IRowAuxiliary* auxiliary) {
    return auxiliary->DrawShape(phase, target, symbol, symbolInstalled, geometry, style);
  });
}

HRESULT RelQueryRowBase::SetShapeObserver(IUnknown*) { return E_NOTIMPL; }

// Reading the observer is forwarded to the shape row, although setting one is refused.
HRESULT RelQueryRowBase::GetShapeObserver(IUnknown** observer) {
  return OnFace<IRowAuxiliary>(shapeRow_.Get(),
                               [&](IRowAuxiliary* auxiliary) { return auxiliary->GetShapeObserver(observer); });
}
