// The records of GeometricNetwork and its deletion.
#include "com/method_bodies.h"
#include "network/geometric_network.h"

HRESULT GeometricNetwork::CanDelete(VARIANT_BOOL* can) { return CanDeleteNetwork(can); }
HRESULT GeometricNetwork::Delete() { return DeleteNetwork(); }
HRESULT GeometricNetwork::DeleteClassRecords() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::DropDataset() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::DiscardCachedRows() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::MarkDeleted() { return ReturnNotImplemented(); }

// Until the records are read here, every network is a utility network (type 1).
HRESULT GeometricNetwork::ReadNetworkType(IWorkspace*, LONG* type) {
  if (!type) return E_POINTER;
  *type = networkType = 1;
  return S_OK;
}
HRESULT GeometricNetwork::CanDeleteNetwork(VARIANT_BOOL* can) { return ReturnNotImplemented(can); }
HRESULT GeometricNetwork::DeleteNetwork() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::ResetNetworkFieldInfo(IUnknown* c, bool e) { return ReturnNotImplemented(c, e); }
HRESULT GeometricNetwork::RemoveMemberClassRules() { return ReturnNotImplemented(); }
