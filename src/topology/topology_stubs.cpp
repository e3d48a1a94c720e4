// The operations of Topology that later work builds: each answers E_NOTIMPL through the shared
// body, so that the interfaces the topology answers are whole.
#include "com/method_bodies.h"
#include "topology/topology.h"

HRESULT Topology::ReservedTopologyOperation() { return ReturnNotImplemented(); }
