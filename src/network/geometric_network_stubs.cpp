// The operations of GeometricNetwork that later work builds: each answers E_NOTIMPL through the
// shared body, so that the interfaces the network answers are whole.
#include "com/method_bodies.h"
#include "network/geometric_network.h"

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
