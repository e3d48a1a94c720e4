// The queries and services of GeometricNetwork: member classes by type, elements and features at a
// point or in an extent, tolerances, class attachment and the move-trace cache.
#include "com/method_bodies.h"
#include "network/geometric_network.h"

HRESULT GeometricNetwork::GetOwnerFeatureDataset(IFeatureDataset** d) { return ReturnNotImplemented(d); }
HRESULT GeometricNetwork::ReservedOperation(IUnknown** o) { return ReturnNotImplemented(o); }
HRESULT GeometricNetwork::GetAncillaryJunctionClasses(LONG k, IEnumDatasetClasses** c) {
  return ReturnNotImplemented(k, c);
}
HRESULT GeometricNetwork::SetFlowSourcesAndSinks() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::FlowOperation(VARIANT a) { return ReturnNotImplemented(a); }
HRESULT GeometricNetwork::GetMemberClassesOfType(LONG t, IEnumDatasetClasses** c) { return ReturnNotImplemented(t, c); }
HRESULT GeometricNetwork::FindEdgeElementAt(IImportedGeometry* g, LONG* e) { return ReturnNotImplemented(g, e); }
HRESULT GeometricNetwork::FindJunctionElementAt(IImportedGeometry* g, LONG* e) { return ReturnNotImplemented(g, e); }
HRESULT GeometricNetwork::GetLogicalNetwork(IUnknown** n) { return ReturnNotImplemented(n); }
HRESULT GeometricNetwork::GetNetworkType(LONG* t) { return ReturnNotImplemented(t); }
HRESULT GeometricNetwork::FindNetworkFeaturesAt(IImportedGeometry* p, LONG t, IFeatureEnumerator** f) {
  return ReturnNotImplemented(p, t, f);
}
HRESULT GeometricNetwork::GetEdgeElementByEID(LONG e, IUnknown** o) { return ReturnNotImplemented(e, o); }
HRESULT GeometricNetwork::GetJunctionElementByEID(LONG e, IUnknown** o) { return ReturnNotImplemented(e, o); }
HRESULT GeometricNetwork::GetNetworkFeatureByRef(IUnknown* r, IUnknown** f) { return ReturnNotImplemented(r, f); }
HRESULT GeometricNetwork::ToleranceAtPoint(IUnknown* p, double* t) { return ReturnNotImplemented(p, t); }
HRESULT GeometricNetwork::SnapTolerance(double* t) { return ReturnNotImplemented(t); }
HRESULT GeometricNetwork::AttachNetworkClass(IGeometryClass* c) { return ReturnNotImplemented(c); }
HRESULT GeometricNetwork::FeaturesInExtent(IImportedShape* e, IImportedGeometry* p, double d, LONG t,
                                           IFeatureEnumerator** f) {
  return ReturnNotImplemented(e, p, d, t, f);
}
HRESULT GeometricNetwork::OrphanJunctionsNear(IImportedGeometry* g, IImportedGeometry* p, double d,
                                              IFeatureEnumerator** f) {
  return ReturnNotImplemented(g, p, d, f);
}
HRESULT GeometricNetwork::EdgeElementsOfFeature(ILogicalNetworkSubElements* s, IUnknown* f, LONG c, LONG u,
                                                IEnumNetworkEID** e) {
  return ReturnNotImplemented(s, f, c, u, e);
}

void GeometricNetwork::InvalidateMoveTrace() noexcept { moveTraceValid = false; }

void GeometricNetwork::ClearMoveTrace() noexcept {
  moveTraceValid = false;
  std::vector<MoveTraceEdgeRecord>().swap(moveTraceEdges);
  std::vector<MoveTraceJunctionRecord>().swap(moveTraceJunctions);
}
