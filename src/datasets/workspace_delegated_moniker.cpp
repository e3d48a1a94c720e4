/*
 * Answers questions about a named dataset by passing them to the workspace that contains it. Apart
 * from metadata synchronisation, which ends at the opened dataset itself, an operation opens the
 * workspace, asks it for one interface and forwards the call. Metadata, copy check and name query
 * send the type code and a name obtained through CallWithName; the name services receive this
 * object instead. Whether those services are offered at all is settled once, in InterfaceGateOpen.
 */
#include "datasets/workspace_delegated_moniker.h"

#include "com/out_of_memory_guard.h"
#include "interfaces/provider.h"
#include "wendle/bstring.h"

template <class I>
HRESULT WorkspaceDelegatedMoniker::ContainerInterface(InterfacePtr<I>& found, InterfacePtr<IUnknown>& workspace) const {
  const HRESULT hr = OpenContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  return found.QueryFrom(workspace);
}

// For callers that need no name: the workspace reference ends with this call, while `found` keeps
// a reference of its own.
template <class I>
HRESULT WorkspaceDelegatedMoniker::ContainerInterface(InterfacePtr<I>& found) const {
  InterfacePtr<IUnknown> workspace;
  return ContainerInterface(found, workspace);
}

// The name is built inside the guard and lives until `call` returns, so the BSTR is only lent to
// the workspace. When DelegatedName fails, `call` is not made.
template <class Call>
HRESULT WorkspaceDelegatedMoniker::CallWithName(IUnknown* workspace, const IID& iid, Call call) const {
  return GuardOutOfMemory(iid, [&] {
    BString name;
    const HRESULT hr = DelegatedName(workspace, name);
    return FAILED(hr) ? hr : call(name);
  });
}

HRESULT WorkspaceDelegatedMoniker::DelegatedName(IUnknown*, BString& name) const {
  name = BString(DatasetName());
  return S_OK;
}

HRESULT WorkspaceDelegatedMoniker::GetMetadata(IPropertyCollection** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  InterfacePtr<IUnknown> workspace;
  HRESULT hr = OpenContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  // Queried here and not through ContainerInterface, which would answer E_NOINTERFACE for a
  // missing interface where the class's own answer is wanted.
  auto store = InterfacePtr<IWorkspaceMetadataStore>::ConstructQuery(workspace);
  if (!store) return Answers().withoutInterface;
  return CallWithName(workspace.Get(), IID_IMetadataHolder,
                      [&](BSTR name) { return store->GetMetadata(TypeCode(), name, document); });
}

HRESULT WorkspaceDelegatedMoniker::PutMetadata(IPropertyCollection* document) {
  if (!document && Answers().refusesNullDocument) return E_POINTER;
  InterfacePtr<IWorkspaceMetadataStore> store;
  InterfacePtr<IUnknown> workspace;
  const HRESULT hr = ContainerInterface(store, workspace);
  if (FAILED(hr)) return hr;
  return CallWithName(workspace.Get(), IID_IMetadataHolder,
                      [&](BSTR name) { return store->PutMetadata(TypeCode(), name, document); });
}

HRESULT WorkspaceDelegatedMoniker::SynchronizeMetadata(LONG action, LONG interval) {
  InterfacePtr<IUnknown> workspace;
  if (FAILED(OpenContainerWorkspace(workspace))) return E_FAIL;
  // Opening the workspace served only to find out whether it can be opened, so this reference is
  // dropped before the dataset is opened through the name.
  workspace = nullptr;
  InterfacePtr<IUnknown> dataset;
  if (FAILED(Open(dataset.Reset()))) return E_FAIL;
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(dataset);
  return holder ? holder->SynchronizeMetadata(action, interval) : E_FAIL;
}

HRESULT WorkspaceDelegatedMoniker::CanCopyDataset(VARIANT_BOOL* can) {
  // Set before the workspace is opened, so a caller sees VARIANT_TRUE beside a failure code when
  // the workspace cannot be asked; the HRESULT has to be tested first.
  if (!can) return E_POINTER;
  *can = VARIANT_TRUE;
  InterfacePtr<IWorkspaceDatasetCheck> check;
  InterfacePtr<IUnknown> workspace;
  const HRESULT hr = ContainerInterface(check, workspace);
  if (FAILED(hr)) return hr;
  return CallWithName(workspace.Get(), IID_IDatasetCopyCheck,
                      [&](BSTR name) { return check->Check(TypeCode(), name, can); });
}

HRESULT WorkspaceDelegatedMoniker::DatasetNameObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IUnknown> workspace;
  const HRESULT hr = OpenContainerWorkspace(workspace);
  if (FAILED(hr)) return Answers().keepsOpenFailure ? hr : E_FAIL;
  auto query = InterfacePtr<IWorkspaceDatasetQuery>::ConstructQuery(workspace);
  if (!query) return Answers().withoutInterface;
  return CallWithName(workspace.Get(), IID_IDatasetNameQuery,
                      [&](BSTR name) { return query->Query(TypeCode(), name, object); });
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
    // Marked refused before the workspace is opened: a request for the interface arriving during
    // the test is refused at once instead of starting another test, and each failure below leaves
    // the refusal standing.
    servicesStatus_ = 1;
    InterfacePtr<IWorkspaceNameServices> services;
    // MayOfferNameServices comes first so that a class saying no never causes the workspace to be
    // opened here.
    if (MayOfferNameServices() && SUCCEEDED(ContainerInterface(services)) && services) servicesStatus_ = 2;
  }
  return servicesStatus_ == 2;
}

bool WorkspaceDelegatedMoniker::MayOfferNameServices() const noexcept { return true; }
