// ComplexEdgeFeature: the interface table, the shape rules, the enabled state and weights, the
// comparison of two complex edges, the split and the store of a changed shape.
#include "network/complex_edge_feature.h"

#include "com/method_bodies.h"

HRESULT ComplexEdgeFeature::SetShape(IImportedGeometry* shape) { return ReturnNotImplemented(shape); }
HRESULT ComplexEdgeFeature::PrepareShape(IImportedGeometry* shape) { return ReturnNotImplemented(shape); }
HRESULT ComplexEdgeFeature::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  return ReturnNotImplemented(splitter, pieces);
}
HRESULT ComplexEdgeFeature::CopyValuesInto(IUnknown* target) {
  auto edits = Inner<IFeatureShapeEdits>();
  return edits ? edits->CopyValuesInto(target) : E_NOINTERFACE;
}
HRESULT ComplexEdgeFeature::Enabled(VARIANT_BOOL* enabled) { return ReturnNotImplemented(enabled); }
HRESULT ComplexEdgeFeature::SetEnabled(VARIANT_BOOL enabled) { return ReturnNotImplemented(enabled); }
HRESULT ComplexEdgeFeature::IsEqual(IUnknown* other, VARIANT_BOOL* equal) { return ReturnNotImplemented(other, equal); }
HRESULT ComplexEdgeFeature::ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId, VARIANT value,
                                             bool lengthField) {
  return ReturnNotImplemented(logicalNetwork, userClassId, weightId, value, lengthField);
}
HRESULT ComplexEdgeFeature::StoreChangedShape() { return E_NOTIMPL; }
HRESULT ComplexEdgeFeature::ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) {
  return ReturnNotImplemented(logicalNetwork, disabled);
}

ComObjectBase* CreateComplexEdgeFeature(IUnknown* outer) { return NewComObject<ComplexEdgeFeature>(outer); }
