// The registration of feature classes with GeometricNetwork and the orphan junction class.
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "network/geometric_network.h"
#include "wendle/bstring.h"

HRESULT GeometricNetwork::AddNetworkClass(IGeometryClass* c, BSTR e, LONG k, BSTR a) {
  return ReturnNotImplemented(c, e, k, a);
}

HRESULT GeometricNetwork::GetOrphanJunctionClass(IGeometryClass** junctionClass) {
  if (!junctionClass) return E_POINTER;
  *junctionClass = nullptr;
  return GuardOutOfMemory(IID_IGeometricNetworkAccess,
                          [&] { return ClassByName(BString(OrphanJunctionClassName()), junctionClass); });
}

HRESULT GeometricNetwork::SmallestGridSize(IClassContainer* c, double* s) { return ReturnNotImplemented(c, s); }

String GeometricNetwork::OrphanJunctionClassName() const { return name + u"_Junctions"; }
