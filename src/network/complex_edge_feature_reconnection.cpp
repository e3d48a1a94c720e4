// ComplexEdgeFeature: keeping the chain in line with a changed shape (flips, reversed chains,
// reconnected junctions, the line reshaped around a moved junction). Not built yet: E_NOTIMPL.
#include "com/method_bodies.h"
#include "network/complex_edge_feature.h"

HRESULT ComplexEdgeFeature::FlippedTest(VARIANT_BOOL* flipped) { return ReturnNotImplemented(flipped); }
HRESULT ComplexEdgeFeature::ReverseChain(IUnknown* group) { return ReturnNotImplemented(group); }
HRESULT ComplexEdgeFeature::ReconnectJunctions(IUnknown* group, VARIANT_BOOL flipped) {
  return ReturnNotImplemented(group, flipped);
}
HRESULT ComplexEdgeFeature::ReshapeAroundJunction(LONG junctionEid, IImportedGeometry* oldPoint,
                                                  IImportedGeometry* newPoint, IObjectSet* moving,
                                                  IImportedGeometry** shape) {
  return ReturnNotImplemented(junctionEid, oldPoint, newPoint, moving, shape);
}
