// The registration of feature classes with GeometricNetwork and the orphan junction class.
#include "com/method_bodies.h"
#include "network/geometric_network.h"

HRESULT GeometricNetwork::AddNetworkClass(IGeometryClass* c, BSTR e, LONG k, BSTR a) {
  return ReturnNotImplemented(c, e, k, a);
}
HRESULT GeometricNetwork::GetOrphanJunctionClass(IGeometryClass** c) { return ReturnNotImplemented(c); }
HRESULT GeometricNetwork::SmallestGridSize(IClassContainer* c, double* s) { return ReturnNotImplemented(c, s); }
