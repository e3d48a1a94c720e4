// ComplexEdgeFeature: creating, connecting and disconnecting the chain's elements. Not built yet:
// E_NOTIMPL.
#include "com/method_bodies.h"
#include "network/complex_edge_feature.h"

HRESULT ComplexEdgeFeature::CreateElements(IEnumNetworkEID** eids) { return ReturnNotImplemented(eids); }
HRESULT ComplexEdgeFeature::Connect() { return ReturnNotImplemented(); }
HRESULT ComplexEdgeFeature::Disconnect() { return ReturnNotImplemented(); }
