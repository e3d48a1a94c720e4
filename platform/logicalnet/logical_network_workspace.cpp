/*
 * Hands out one shared network object per name for the attached workspace. Opening first searches
 * a map of live networks, keyed by upper-cased name, and turns to the stored network only on a
 * miss; creating goes straight to storage. Both paths record the new object through Hold, which
 * also gives it a pointer back here so that it can be forgotten when it ends. AttachWorkspace has
 * to come first, since opening and creating fail without a workspace.
 */
#include "logicalnet/logical_network_workspace.h"

#include <new>

#include "logicalnet/logicalnet_codes.h"
#include "logicalnet/stored_logical_network.h"
#include "ole/hand_out.h"
#include "system/text.h"

// The map holds no references, so networks can outlive this object; clearing their owner keeps
// them from calling back into a destroyed one.
LogicalNetworkWorkspace::~LogicalNetworkWorkspace() {
  for (auto& [name, network] : networks_) network->SetOwner(nullptr);
}

HRESULT LogicalNetworkWorkspace::Hold(StoredLogicalNetwork* network) {
  BSTR name = nullptr;
  HRESULT hr = network->Name(&name);
  if (FAILED(hr)) return hr;
  try {
    networks_[FoldUpper(WideTextOf(name))] = network;
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  SysFreeString(name);
  // Set last, so a network that could not be recorded gets no owner.
  if (SUCCEEDED(hr)) network->SetOwner(this);
  return hr;
}

// Searches by pointer, so it needs neither the name nor an allocation that could fail.
void LogicalNetworkWorkspace::Forget(StoredLogicalNetwork* network) noexcept {
  for (auto it = networks_.begin(); it != networks_.end(); ++it) {
    if (it->second != network) continue;
    networks_.erase(it);
    return;
  }
}

HRESULT LogicalNetworkWorkspace::OpenLogicalNetwork(BSTR name, LONG networkType, LONG /*flag*/, IUnknown** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  if (!workspace_) return E_UNEXPECTED;
  try {
    const auto held = networks_.find(FoldUpper(WideTextOf(name)));
    if (held != networks_.end()) {
      LONG type = -1;
      held->second->NetworkType(&type);
      // A held name asked for with another type is refused here, without a look at the stored
      // network.
      if (type != networkType) return E_INVALIDARG;
      *network = static_cast<ILogicalNetwork*>(held->second);
      (*network)->AddRef();
      return S_OK;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  StoredLogicalNetwork* opened = nullptr;
  HRESULT hr = StoredLogicalNetwork::OpenExisting(workspace_, name, networkType, &opened);
  if (FAILED(hr)) return hr;
  // The map takes no reference: on failure the new object's reference is dropped here, on success
  // it passes to the caller.
  if (FAILED(hr = Hold(opened))) {
    opened->Release();
    return hr;
  }
  *network = static_cast<ILogicalNetwork*>(opened);
  return S_OK;
}

HRESULT LogicalNetworkWorkspace::WorkspaceOperationB(VARIANT) { return LOGICALNET_E_NOTSUPPORTED; }

HRESULT LogicalNetworkWorkspace::AttachWorkspace(IWorkspace* workspace) {
  workspace_ = workspace;
  return S_OK;
}

HRESULT LogicalNetworkWorkspace::FactoryOperationA(VARIANT) { return LOGICALNET_E_NOTSUPPORTED; }
HRESULT LogicalNetworkWorkspace::FactoryOperationB(VARIANT, VARIANT) { return LOGICALNET_E_NOTSUPPORTED; }
HRESULT LogicalNetworkWorkspace::FactoryOperationC(VARIANT, VARIANT) { return LOGICALNET_E_NOTSUPPORTED; }

HRESULT LogicalNetworkWorkspace::CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword,
                                                      VARIANT parameter2, IDataset** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  if (!workspace_) return E_UNEXPECTED;
  StoredLogicalNetwork* made = nullptr;
  HRESULT hr = StoredLogicalNetwork::MakeNew(workspace_, name, networkType, parameter1, parameter2, &made, keyword);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = Hold(made))) {
    made->Release();
    return hr;
  }
  *network = static_cast<IDataset*>(made);
  return S_OK;
}

HRESULT LogicalNetworkWorkspace::TargetOperationA(VARIANT) { return LOGICALNET_E_NOTSUPPORTED; }
HRESULT LogicalNetworkWorkspace::TargetOperationB(VARIANT, VARIANT, VARIANT, VARIANT) {
  return LOGICALNET_E_NOTSUPPORTED;
}
