// The operations of GeometricNetwork that later work builds: each answers E_NOTIMPL through the
// shared body, so that the interfaces the network answers are whole.
#include "com/method_bodies.h"
#include "network/geometric_network.h"

// INetworkMaintenance.
HRESULT GeometricNetwork::RepairConnectivityInArea(IUnknown* target, IUnknown* a, IUnknown* l, VARIANT_BOOL c,
                                                   VARIANT_BOOL s) {
  if (!target) return E_POINTER;
  return ReturnNotImplemented(a, l, c, s);
}

// INetworkConnectivityTools.
HRESULT GeometricNetwork::RepairConnectivityWithLog(VARIANT_BOOL c, BSTR l, IObjectSet** s, VARIANT_BOOL* m,
                                                    IUnknown* p) {
  return ReturnNotImplemented(c, l, s, m, p);
}
HRESULT GeometricNetwork::RepairConnectivityOfFeatures(IUnknown* f) { return ReturnNotImplemented(f); }

// INetworkRuleValidation ops 5 and 6 (ops 1 to 4 are the rules' and the validation's).

namespace network_stubs_detail {
HRESULT NullNotImplemented(IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOTIMPL;
}
}  // namespace network_stubs_detail

HRESULT GeometricNetwork::ReservedOperationFive(VARIANT, IUnknown** out) {
  return network_stubs_detail::NullNotImplemented(out);
}
HRESULT GeometricNetwork::ReservedOperationSix(VARIANT, IUnknown** out) {
  return network_stubs_detail::NullNotImplemented(out);
}
