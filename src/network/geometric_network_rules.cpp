// The connectivity rules of GeometricNetwork: loading, enumerating, adding and removing.
#include "com/method_bodies.h"
#include "network/geometric_network.h"

HRESULT GeometricNetwork::AddConnectivityRule(IValidationRule* r) { return ReturnNotImplemented(r); }
HRESULT GeometricNetwork::RemoveConnectivityRule(IValidationRule* r) { return ReturnNotImplemented(r); }
HRESULT GeometricNetwork::EnumConnectivityRules(IRuleEnumerator** r) { return ReturnNotImplemented(r); }
HRESULT GeometricNetwork::EnumConnectivityRulesOfSubtype(LONG c, LONG s, IRuleEnumerator** r) {
  return ReturnNotImplemented(c, s, r);
}
HRESULT GeometricNetwork::RemoveSubtypeRules(LONG c, LONG s) { return ReturnNotImplemented(c, s); }
HRESULT GeometricNetwork::EnsureRulesLoaded() { return ReturnNotImplemented(); }
