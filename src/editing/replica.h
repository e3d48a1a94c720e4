// Replica: the creatable value object through which one GDB_Replicas row travels between the replica
// system tables and their users, with the live objects behind it (its description, the workspace
// name of the other side, the workspace that holds it, its datasets). The workspace's replica loader,
// replica registration and the replica-record functions create and fill it (CLSID_Replica). A plain
// property bag: setters store, getters hand back; only SetID, SetParentID and SetRole check their
// input. No error information is recorded. One thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/replication.h"
#include "wendle/bstring.h"

class Replica final : public ComObject<IReplica, IReplicaSetup, IReplicaContext> {
 public:
  explicit Replica(IUnknown* outer) : ComObjectOn(outer) {}
  ~Replica() override;

  // IReplica (interfaces/replication.h).
  HRESULT GetID(LONG* id) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT GetOwner(BSTR* owner) override;
  HRESULT GetVersion(BSTR* version) override;
  HRESULT GetParentID(LONG* id) override;
  HRESULT GetReplicaDate(DATE* date) override;
  HRESULT GetReplicaGuid(BSTR* guid) override;
  HRESULT GetDescription(IReplicaDescription** description) override;
  HRESULT GetConnection(IWorkspaceName** name) override;
  HRESULT GetRole(LONG* type) override;
  HRESULT GetServiceObject(IUnknown** object) override;
  HRESULT GetSelectedDatasets(IEnumReplicaDataset** datasets) override;

  // IReplicaSetup. Text setters answer E_OUTOFMEMORY when the copy cannot be made (nothing changes).
  HRESULT SetID(LONG id) override;
  HRESULT SetName(BSTR name) override;
  HRESULT SetOwner(BSTR owner) override;
  HRESULT SetVersion(BSTR version) override;
  HRESULT SetParentID(LONG id) override;
  HRESULT SetReplicaDate(DATE date) override;
  HRESULT SetReplicaGuid(BSTR guid) override;
  HRESULT SetDescription(IReplicaDescription* description) override;
  HRESULT SetConnection(IWorkspaceName* name) override;
  HRESULT SetRole(LONG type) override;
  HRESULT SetServiceObject(IUnknown* object) override;
  HRESULT CopyFrom(IReplica* other) override;
  HRESULT SetSelectedDatasets(IEnumReplicaDataset* datasets) override;

  // IReplicaContext.
  HRESULT SetWorkspace(IUnknown* workspace) override;
  HRESULT GetWorkspace(IWorkspace** workspace) override;
  HRESULT AssignID(LONG id) override;
  HRESULT SetDatasets(IEnumReplicaDataset* datasets) override;
  HRESULT GetDatasets(IEnumReplicaDataset** datasets) override;

 private:
  LONG id_ = -1;
  BString name_;
  BString owner_;
  BString version_;
  BString guid_;
  LONG parentId_ = -1;
  DATE date_ = 0.0;
  InterfacePtr<IReplicaDescription> description_;
  InterfacePtr<IWorkspaceName> connection_;
  LONG role_ = kReplicaTypeNew;
  // The workspace's weak link (IWorkspaceWeakLink) when its replica store linked this replica, else
  // the workspace a caller set, held: never a plain pointer that could outlive the workspace.
  InterfacePtr<IUnknown> workspace_;
  InterfacePtr<IUnknown> serviceObject_;
  InterfacePtr<IEnumReplicaDataset> datasets_;
  InterfacePtr<IEnumReplicaDataset> selectedDatasets_;
};

// The object map's creation function: a new Replica with one reference; null when memory runs out.
ComObjectBase* CreateReplica(IUnknown* outer);
