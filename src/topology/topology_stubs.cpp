// The operations of Topology that later work builds: each answers E_NOTIMPL through the shared
// body, so that the interfaces the topology answers are whole.
#include "com/method_bodies.h"
#include "topology/topology.h"

#include "geometry/envelope.h"
#include "geometry/geometry.h"

HRESULT Topology::ValidateArea(IImportedShape* a0, IImportedShape** a1) {
  return ReturnNotImplemented(a0, a1);
}
HRESULT Topology::ReservedTopologyOperation() { return ReturnNotImplemented(); }
