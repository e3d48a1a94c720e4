// The geodatabase workspace's door to its logical networks: ILogicalNetworkContainer forwards to
// the logical-network component's workspace, which the workspace base attaches on first use, and
// ILogicalNetworkForward to that component's network target. The workspace base implements both;
// the arguments whose meaning is the component's pass through as VARIANTs. One thread.
// Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IDataset;  // interfaces/workspace.h

KES_INTERFACE(ILogicalNetworkContainer, "b7655c38-8542-4721-a09a-87a97eab0fc9");
struct ILogicalNetworkContainer : IUnknown {
  // CreateLogicalNetwork with an empty keyword and a second parameter of 0.
  virtual HRESULT CreateDefaultLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter, IDataset** network) = 0;
  // Opens the logical network `name` (type 0 or 1).
  virtual HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) = 0;
  virtual HRESULT ForwardWorkspaceOperationB(VARIANT a1) = 0;
  virtual HRESULT ForwardFactoryOperationA(VARIANT a1) = 0;
  virtual HRESULT ForwardFactoryOperationB(VARIANT a1, VARIANT a2) = 0;
  virtual HRESULT ForwardFactoryOperationC(VARIANT a1, VARIANT a2) = 0;
  // Makes a new logical network and announces the new dataset to the workspace's extensions.
  virtual HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword,
                                       VARIANT parameter2, IDataset** network) = 0;
};
using IWorkspaceNetworkSupport = ILogicalNetworkContainer;
using ILogicalNetworkCreation = ILogicalNetworkContainer;
using ILogicalNetworkOpener = ILogicalNetworkContainer;

KES_INTERFACE(ILogicalNetworkForward, "deb09cfc-6c91-4dbb-8551-12d85f0ddaab");
struct ILogicalNetworkForward : IUnknown {
  virtual HRESULT ForwardToNetworkTargetA(VARIANT a1) = 0;
  virtual HRESULT ForwardToNetworkTargetB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) = 0;
};
