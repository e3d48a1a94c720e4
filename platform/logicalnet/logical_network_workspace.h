// LogicalNetworkWorkspace: the logical-network component's per-workspace object
// (logical_network.h). Attached to a geodatabase workspace, it makes and opens the logical networks
// kept in that workspace's file (StoredLogicalNetwork) and keeps one network object per name while
// any caller holds it, so that every holder sees one state. The operations whose role it does not
// give answer LOGICALNET_E_NOTSUPPORTED and change nothing. The object keeps only a weak pointer to
// the workspace it is attached to (the workspace holds the component, so it outlives it, and no
// cycle forms); the networks it hands out hold the workspace. Created by
// CLSID_LogicalNetworkWorkspace (logicalnet_classes.h). One thread.
#pragma once

#include <map>
#include <string>

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

class StoredLogicalNetwork;

class LogicalNetworkWorkspace final
    : public PlatformObject<LogicalNetworkWorkspace, ILogicalNetworkWorkspace, ILogicalNetworkWorkspaceSetup,
                            ILogicalNetworkFactory, ILogicalNetworkTarget> {
 public:
  // A new object with one reference; null when memory runs out.
  static LogicalNetworkWorkspace* Make() { return Create(); }

  // ILogicalNetworkWorkspace. Opens the stored network `name` of `networkType`: the object already
  // held when there is one. E_INVALIDARG when no network of that name and type is recorded;
  // E_UNEXPECTED before a workspace is attached; StoredLogicalNetwork::OpenExisting's failures.
  HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) override;
  // LOGICALNET_E_NOTSUPPORTED, as FactoryOperationA to C and TargetOperationA and B.
  HRESULT WorkspaceOperationB(VARIANT a1) override;
  // ILogicalNetworkWorkspaceSetup.
  HRESULT AttachWorkspace(IWorkspace* workspace) override;
  // ILogicalNetworkFactory.
  HRESULT FactoryOperationA(VARIANT a1) override;
  HRESULT FactoryOperationB(VARIANT a1, VARIANT a2) override;
  HRESULT FactoryOperationC(VARIANT a1, VARIANT a2) override;
  // Makes the stored network `name` (StoredLogicalNetwork::MakeNew with `parameter1` as the index type,
  // `parameter2` as the normalized flag and the keyword). E_UNEXPECTED before a workspace is attached.
  HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword, VARIANT parameter2,
                               IDataset** network) override;

  // Called by a network this object handed out as it goes: it is no longer offered to openers.
  void Forget(StoredLogicalNetwork* network) noexcept;
  // ILogicalNetworkTarget.
  HRESULT TargetOperationA(VARIANT a1) override;
  HRESULT TargetOperationB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) override;

 private:
  friend class PlatformObject<LogicalNetworkWorkspace, ILogicalNetworkWorkspace, ILogicalNetworkWorkspaceSetup,
                              ILogicalNetworkFactory, ILogicalNetworkTarget>;
  LogicalNetworkWorkspace() = default;
  ~LogicalNetworkWorkspace() override;

  // Keeps `network` among the held networks under its name and tells it to report its end.
  HRESULT Hold(StoredLogicalNetwork* network);

  IWorkspace* workspace_ = nullptr;  // weak: the workspace holds this object
  // The networks handed out and still held, by their names folded to upper case; weak: each
  // network removes itself as it goes.
  std::map<std::u16string, StoredLogicalNetwork*> networks_;
};
