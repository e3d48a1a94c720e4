// The logical-network component's interfaces: the per-workspace object that keeps the logical
// networks behind a geodatabase's geometric networks (CLSID_LogicalNetworkWorkspace). A geodatabase
// workspace creates one by class ID, attaches itself through ILogicalNetworkWorkspaceSetup and
// forwards to the others; geometric networks call them on their own account. Arguments whose
// meaning is the component's own pass as VARIANTs. The component is a client of the geodatabase's
// declared interfaces (IWorkspace, IDataset). Texts handed out are new BSTRs, interface pointers new
// references. One thread. Declarations only.
#pragma once

#include "interfaces/workspace.h"
#include "ole/unknown.h"
#include "ole/variant.h"

KES_INTERFACE(ILogicalNetworkWorkspace, "2394525d-eb49-4966-b7fb-591ec364945e");
struct ILogicalNetworkWorkspace : IUnknown {
  // Opens the logical network `name` of type `networkType` (0 or 1); `flag` is 1 for every caller.
  virtual HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) = 0;
  virtual HRESULT WorkspaceOperationB(VARIANT a1) = 0;
};

KES_INTERFACE(ILogicalNetworkWorkspaceSetup, "80fdf59d-de0e-4996-a6f7-be779dd6edc4");
struct ILogicalNetworkWorkspaceSetup : IUnknown {
  // Attaches the component to the geodatabase workspace `workspace`.
  virtual HRESULT AttachWorkspace(IWorkspace* workspace) = 0;
};

KES_INTERFACE(ILogicalNetworkFactory, "3b069cad-0ce3-467b-9eb1-f6d61e3b8bcd");
struct ILogicalNetworkFactory : IUnknown {
  virtual HRESULT FactoryOperationA(VARIANT a1) = 0;
  virtual HRESULT FactoryOperationB(VARIANT a1, VARIANT a2) = 0;
  virtual HRESULT FactoryOperationC(VARIANT a1, VARIANT a2) = 0;
  // Makes the logical network `name` of type `networkType` and hands it out as a dataset.
  virtual HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword,
                                       VARIANT parameter2, IDataset** network) = 0;
};

KES_INTERFACE(ILogicalNetworkTarget, "c9ac9765-3e56-4b83-bfaa-969110a4aeb2");
struct ILogicalNetworkTarget : IUnknown {
  virtual HRESULT TargetOperationA(VARIANT a1) = 0;
  virtual HRESULT TargetOperationB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) = 0;
};

KES_CLSID(LogicalNetworkWorkspace, "45304eaf-05ef-48db-8175-781579ebc387");
