// ComplexEdgeFeature: the read side of the chain (its order, stored or computed, its ends, the shapes
// of its elements, the element at a point, the enabled state of one element).
#include "com/method_bodies.h"
#include "network/complex_edge_feature.h"

HRESULT ComplexEdgeFeature::ChainJunctionCount(LONG* count) { return ReturnNotImplemented(count); }
HRESULT ComplexEdgeFeature::ChainJunctionAt(LONG index, IJunctionFeatureAccess** junction) {
  return ReturnNotImplemented(index, junction);
}
HRESULT ComplexEdgeFeature::ShapeBetweenPoints(IImportedGeometry* from, IImportedGeometry* to,
                                               IImportedGeometry** shape) {
  return ReturnNotImplemented(from, to, shape);
}
HRESULT ComplexEdgeFeature::ElementShapeByEID(LONG edgeEid, IImportedGeometry** shape) {
  return ReturnNotImplemented(edgeEid, shape);
}
HRESULT ComplexEdgeFeature::ElementShapeBySubId(LONG subId, IImportedGeometry** geometry) {
  return ReturnNotImplemented(subId, geometry);
}
HRESULT ComplexEdgeFeature::FromEndEID(LONG* eid) { return ReturnNotImplemented(eid); }
HRESULT ComplexEdgeFeature::FromEndFeature(IJunctionFeatureAccess** junction) { return ReturnNotImplemented(junction); }
HRESULT ComplexEdgeFeature::ToEndEID(LONG* eid) { return ReturnNotImplemented(eid); }
HRESULT ComplexEdgeFeature::ToEndFeature(IJunctionFeatureAccess** junction) { return ReturnNotImplemented(junction); }
HRESULT ComplexEdgeFeature::EndJunctionEIDs(IEnumNetworkEID** eids) { return ReturnNotImplemented(eids); }
HRESULT ComplexEdgeFeature::EndJunction(LONG side, IJunctionFeatureAccess** junction, LONG* eid) {
  return ReturnNotImplemented(side, junction, eid);
}
HRESULT ComplexEdgeFeature::EdgeElementsFor(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                                            IEnumNetworkEID** eids) {
  return ReturnNotImplemented(source, userClassId, userId, eids);
}
HRESULT ComplexEdgeFeature::OrderedJunctionEIDs(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                                                IEnumNetworkEID** eids) {
  return ReturnNotImplemented(source, userClassId, userId, eids);
}
HRESULT ComplexEdgeFeature::CountEdges(LONG* count) { return ReturnNotImplemented(count); }
HRESULT ComplexEdgeFeature::EdgeAtPoint(IImportedGeometry* point, LONG* eid) { return ReturnNotImplemented(point, eid); }
HRESULT ComplexEdgeFeature::EdgeEnabled(LONG subId, VARIANT_BOOL* enabled) { return ReturnNotImplemented(subId, enabled); }
HRESULT ComplexEdgeFeature::SetEdgeEnabled(LONG subId, VARIANT_BOOL enabled) {
  return ReturnNotImplemented(subId, enabled);
}
