// ComplexJunctionFeature: storing a complex junction whose shape may have changed.
#include "network/complex_junction_feature.h"

// Moving a complex junction with the edges at its connection points is not built yet.
HRESULT ComplexJunctionFeature::MoveWithConnectedEdges(IUnknown*, IUnknown*, IObjectSet*, IUnknown*) {
  return E_NOTIMPL;
}

HRESULT ComplexJunctionFeature::StoreChangedShape() {
  auto change = Inner<IShapeChangeInfo>();
  if (!change) return E_NOINTERFACE;
  VARIANT_BOOL changed = VARIANT_FALSE;
  const HRESULT hr = change->ShapeChanged(&changed);
  if (FAILED(hr)) return hr;
  if (!changed) return StoreExistingRow();
  return MoveWithConnectedEdges(static_cast<INetworkFeatureAccess*>(this), nullptr, nullptr, nullptr);
}
