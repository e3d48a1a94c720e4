// ComplexEdgeFeature: the chain's edits the network calls (ends detached and replaced, junctions
// inserted mid-span and attached, moved junctions followed).
#include "com/method_bodies.h"
#include "network/complex_edge_feature.h"

HRESULT ComplexEdgeFeature::DetachElementEnds(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL detachFrom,
                                              VARIANT_BOOL detachTo) {
  return ReturnNotImplemented(edgeEid, fromEid, toEid, detachFrom, detachTo);
}
HRESULT ComplexEdgeFeature::DetachAtJunction(LONG edgeEid, LONG junctionEid) {
  return ReturnNotImplemented(edgeEid, junctionEid);
}
HRESULT ComplexEdgeFeature::FollowJunctionMove(IJunctionFeatureAccess* junction, IImportedGeometry* oldPoint,
                                               IImportedGeometry* newPoint, IObjectSet* moved, IUnknown* group) {
  return ReturnNotImplemented(junction, oldPoint, newPoint, moved, group);
}
HRESULT ComplexEdgeFeature::ReplaceEdgeElement(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL replaceFrom,
                                               VARIANT_BOOL replaceTo, LONG newFromEid, LONG newToEid) {
  return ReturnNotImplemented(edgeEid, fromEid, toEid, replaceFrom, replaceTo, newFromEid, newToEid);
}
HRESULT ComplexEdgeFeature::ReplaceEdgeEnd(LONG edgeEid, LONG junctionEid, LONG newJunctionEid) {
  return ReturnNotImplemented(edgeEid, junctionEid, newJunctionEid);
}
HRESULT ComplexEdgeFeature::InsertJunctionAtPoint(IImportedGeometry* point, LONG junctionEid) {
  return ReturnNotImplemented(point, junctionEid);
}
HRESULT ComplexEdgeFeature::AttachInteriorJunctionsAndStore() { return ReturnNotImplemented(); }
HRESULT ComplexEdgeFeature::AttachInteriorJunctions() { return ReturnNotImplemented(); }
