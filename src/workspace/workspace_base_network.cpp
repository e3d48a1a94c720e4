// WorkspaceBase's link to the logical-network component: the component's workspace made and
// attached on first use, and the operations of ILogicalNetworkContainer and ILogicalNetworkForward
// forwarded to it.
#include "logicalnet/logical_network.h"
#include "ole/object_creation.h"
#include "wendle/create_instance.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/workspace_base.h"

// Callers run this before each use of the component. Once networkWorkspace_ is set it answers
// S_FALSE and creates nothing. S_FALSE is a success code, so callers must test the result with
// FAILED and not compare it with S_OK.
HRESULT WorkspaceBase::AttachLogicalNetworkWorkspace() {
  if (networkWorkspace_) return S_FALSE;
  InterfacePtr<IUnknown> created;
  HRESULT hr = WendleCreateInstance(CLSID_LogicalNetworkWorkspace, nullptr, CLSCTX_SERVER_CONTEXTS, IID_IUnknown,
                                    reinterpret_cast<void**>(created.Reset()));
  // OleRun puts the new object into its running state before its other interfaces are asked for. A
  // failure here or in the creation leaves both members unset, and `created` releases whatever was
  // made.
  if (SUCCEEDED(hr)) hr = OleRun(created.Get());
  if (FAILED(hr)) return hr;
  InterfacePtr<ILogicalNetworkWorkspace> network;
  // Both interfaces are queried into locals first, so the two members are set together or not at
  // all.
  InterfacePtr<ILogicalNetworkWorkspaceSetup> setup;
  // A component that cannot be attached is not kept: the next call makes another.
  if (FAILED(network.QueryFrom(created)) || FAILED(setup.QueryFrom(created))) return E_NOINTERFACE;
  networkWorkspace_ = std::move(network);
  networkWorkspaceSetup_ = std::move(setup);
  return networkWorkspaceSetup_->AttachWorkspace(static_cast<IWorkspace*>(this));
}

template <class I>
HRESULT WorkspaceBase::AttachedNetworkInterface(InterfacePtr<I>* part) {
  const HRESULT hr = AttachLogicalNetworkWorkspace();
  if (FAILED(hr)) return hr;
  // Every query result other than S_OK becomes E_NOINTERFACE, so a caller that passes the FAILED
  // test holds a usable pointer.
  return part->QueryFrom(networkWorkspace_) == S_OK ? S_OK : E_NOINTERFACE;
}

// ILogicalNetworkContainer

HRESULT WorkspaceBase::CreateDefaultLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter,
                                                   IDataset** network) {
  // Going through CreateLogicalNetwork brings its null check, the clearing of *network and the
  // creation notice. The temporary BString lives until the full expression ends, so its text
  // outlasts the call.
  return CreateLogicalNetwork(name, networkType, parameter, BString(u""), Variant(0), network);
}

HRESULT WorkspaceBase::OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) {
  const HRESULT hr = AttachLogicalNetworkWorkspace();
  // The S_FALSE of an earlier attachment passes this test too, and the component's own result is
  // then returned unchanged.
  return FAILED(hr) ? hr : networkWorkspace_->OpenLogicalNetwork(name, networkType, flag, network);
}

HRESULT WorkspaceBase::ForwardWorkspaceOperationB(VARIANT a1) {
  const HRESULT hr = AttachLogicalNetworkWorkspace();
  return FAILED(hr) ? hr : networkWorkspace_->WorkspaceOperationB(a1);
}

HRESULT WorkspaceBase::ForwardFactoryOperationA(VARIANT a1) {
  InterfacePtr<ILogicalNetworkFactory> factory;
  // The factory interface is queried anew for each call and released on return; only the component
  // itself is kept between calls.
  const HRESULT hr = AttachedNetworkInterface(&factory);
  return FAILED(hr) ? hr : factory->FactoryOperationA(a1);
}

HRESULT WorkspaceBase::ForwardFactoryOperationB(VARIANT a1, VARIANT a2) {
  InterfacePtr<ILogicalNetworkFactory> factory;
  const HRESULT hr = AttachedNetworkInterface(&factory);
  return FAILED(hr) ? hr : factory->FactoryOperationB(a1, a2);
}

HRESULT WorkspaceBase::ForwardFactoryOperationC(VARIANT a1, VARIANT a2) {
  InterfacePtr<ILogicalNetworkFactory> factory;
  const HRESULT hr = AttachedNetworkInterface(&factory);
  return FAILED(hr) ? hr : factory->FactoryOperationC(a1, a2);
}

HRESULT WorkspaceBase::CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword,
                                            VARIANT parameter2, IDataset** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  // *network is already null here, so a failed attachment or query leaves the caller with null.
  InterfacePtr<ILogicalNetworkFactory> factory;
  HRESULT hr = AttachedNetworkInterface(&factory);
  if (FAILED(hr)) return hr;
  hr = factory->CreateLogicalNetwork(name, networkType, parameter1, keyword, parameter2, network);
  if (FAILED(hr)) return hr;
  // The notice goes out only after a successful creation. The smart pointer holds its own
  // reference for that time, and the one in *network stays the caller's.
  const auto dataset = InterfacePtr<IDataset>::ConstructQuery(*network);
  return NotifyDatasetCreated(dataset.Get());
}

// ILogicalNetworkForward

HRESULT WorkspaceBase::ForwardToNetworkTargetA(VARIANT a1) {
  // The same path as the factory operations, but the target interface is asked of the attached
  // component.
  InterfacePtr<ILogicalNetworkTarget> target;
  const HRESULT hr = AttachedNetworkInterface(&target);
  return FAILED(hr) ? hr : target->TargetOperationA(a1);
}

HRESULT WorkspaceBase::ForwardToNetworkTargetB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) {
  InterfacePtr<ILogicalNetworkTarget> target;
  const HRESULT hr = AttachedNetworkInterface(&target);
  return FAILED(hr) ? hr : target->TargetOperationB(a1, a2, a3, a4);
}
