#include "datasets/workspace_delegated_moniker.h"

#include "com/out_of_memory_guard.h"
#include "interfaces/provider.h"
#include "wendle/bstring.h"

template <class I>
HRESULT WorkspaceDelegatedMoniker::ContainerInterface(InterfacePtr<I>& found) const {
  InterfacePtr<IUnknown> workspace;
  const HRESULT hr = OpenContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  return found.QueryFrom(workspace);
}

HRESULT WorkspaceDelegatedMoniker::GetMetadata(IPropertyCollection** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  InterfacePtr<IUnknown> workspace;
  HRESULT hr = OpenContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  auto store = InterfacePtr<IWorkspaceMetadataStore>::ConstructQuery(workspace);
  if (!store) return S_OK;
  return GuardOutOfMemory(IID_IMetadataHolder,
                          [&] { return store->GetMetadata(TypeCode(), BString(DatasetName()), document); });
}

HRESULT WorkspaceDelegatedMoniker::PutMetadata(IPropertyCollection* document) {
  InterfacePtr<IWorkspaceMetadataStore> store;
  const HRESULT hr = ContainerInterface(store);
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IMetadataHolder,
                          [&] { return store->PutMetadata(TypeCode(), BString(DatasetName()), document); });
}

HRESULT WorkspaceDelegatedMoniker::SynchronizeMetadata(LONG action, LONG interval) {
  InterfacePtr<IUnknown> workspace;
  if (FAILED(OpenContainerWorkspace(workspace))) return E_FAIL;
  workspace = nullptr;
  InterfacePtr<IUnknown> dataset;
  if (FAILED(Open(dataset.Reset()))) return E_FAIL;
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(dataset);
  return holder ? holder->SynchronizeMetadata(action, interval) : E_FAIL;
}

HRESULT WorkspaceDelegatedMoniker::CanCopyDataset(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_TRUE;
  InterfacePtr<IWorkspaceDatasetCheck> check;
  const HRESULT hr = ContainerInterface(check);
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IDatasetCopyCheck, [&] { return check->Check(TypeCode(), BString(DatasetName()), can); });
}

HRESULT WorkspaceDelegatedMoniker::DatasetNameObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IUnknown> workspace;
  if (FAILED(OpenContainerWorkspace(workspace))) return E_FAIL;
  auto query = InterfacePtr<IWorkspaceDatasetQuery>::ConstructQuery(workspace);
  if (!query) return S_OK;
  return GuardOutOfMemory(IID_IDatasetNameQuery, [&] { return query->Query(TypeCode(), BString(DatasetName()), object); });
}

HRESULT WorkspaceDelegatedMoniker::NameValue(VARIANT* value) {
  InterfacePtr<IWorkspaceNameServices> services;
  const HRESULT hr = ContainerInterface(services);
  return FAILED(hr) ? hr : services->NameValue(this, value);
}

HRESULT WorkspaceDelegatedMoniker::ApplyNameValues(VARIANT first, VARIANT second, VARIANT third) {
  InterfacePtr<IWorkspaceNameServices> services;
  const HRESULT hr = ContainerInterface(services);
  return FAILED(hr) ? hr : services->ApplyNameValues(this, first, second, third);
}

HRESULT WorkspaceDelegatedMoniker::ApplyNamePair(VARIANT first, VARIANT second) {
  InterfacePtr<IWorkspaceNameServices> services;
  const HRESULT hr = ContainerInterface(services);
  return FAILED(hr) ? hr : services->ApplyNamePair(this, first, second);
}

bool WorkspaceDelegatedMoniker::InterfaceGateOpen(int gate) const noexcept {
  if (gate != kNameServicesGate) return DatasetMonikerBase::InterfaceGateOpen(gate);
  if (servicesStatus_ == 0) {
    servicesStatus_ = 1;
    InterfacePtr<IWorkspaceNameServices> services;
    if (MayOfferNameServices() && SUCCEEDED(ContainerInterface(services)) && services) servicesStatus_ = 2;
  }
  return servicesStatus_ == 2;
}

bool WorkspaceDelegatedMoniker::MayOfferNameServices() const noexcept { return true; }
