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

// The schema reads of a logical network: its element classes, weights and the per-class field
// names the network features keep their attributes in. Network feature classes and geometric
// networks ask it of the logical network their network hands out. Also called INetworkClassNames.
// Not yet answered by the stand-in's objects; tests answer it with doubles.
KES_INTERFACE(ILogicalNetworkClassInfo, "5281b5ff-5764-4ea7-8c06-fae0193ec734");
struct ILogicalNetworkClassInfo : IUnknown {
  virtual HRESULT ElementClassCount(LONG* count) = 0;
  virtual HRESULT ElementClassID(LONG index, LONG* classId) = 0;
  virtual HRESULT ElementClassInfo(LONG index, LONG* role, BSTR* roleFieldName, BSTR* enabledFieldName) = 0;
  virtual HRESULT WeightCount(LONG* count) = 0;
  // Weight `index` (weight IDs are 0 to count - 1): its name, type 0 to 4 and bit-gate size.
  virtual HRESULT WeightInfo(LONG index, BSTR* name, LONG* type, LONG* bitGateSize) = 0;
  // The (table name, field name) pairs that carry weight `weightIndex`.
  virtual HRESULT WeightFieldAssociations(LONG weightIndex, IUnknown** associations) = 0;
  // The (weight ID, field name) pairs of the table `tableName`.
  virtual HRESULT WeightAssociationsOfTable(BSTR tableName, IUnknown** associations) = 0;
  // Not implemented: E_NOTIMPL.
  virtual HRESULT ReservedOperation() = 0;
  // Whether the class `classId` has an ancillary role (*role 0 or 1) and the name of its field;
  // S_FALSE when it has none.
  virtual HRESULT AncillaryRoleField(LONG classId, LONG* role, BSTR* fieldName) = 0;
  // The name of the enabled field of the class `classId`.
  virtual HRESULT EnabledFieldName(LONG classId, BSTR* fieldName) = 0;
};
using INetworkClassNames = ILogicalNetworkClassInfo;

KES_CLSID(LogicalNetworkWorkspace, "45304eaf-05ef-48db-8175-781579ebc387");
