// Replica: the creatable value object through which one GDB_Replicas row travels between the replica
// system tables and their users, with the live objects behind it (its description, the workspace
// name of the other side, the workspace that holds it, its datasets). The workspace's replica loader,
// replica registration and the replica-record functions create and fill it (CLSID_Replica). A plain
// property bag: setters store, getters hand back; only SetID, SetParentID and SetRole check their
// input. No error information is recorded. One thread.
//
// Choices of the replica objects, records and cache:
// - The replica interfaces are declared in `src/interfaces/replication.h`. `Replica` keeps its
//   selected datasets (`GetSelectedDatasets`/`SetSelectedDatasets`, for the workspace's replica
//   cache) apart from all its datasets (`IReplicaContext`).
// - `ReplicaDescription` is one class (the description's dataset list and its filters, object list,
//   stream and building are split into files by concern). `Init` and `AddDatasetNames`
//   (`replica_description_build.cpp`) build the entries through the dataset-name expander
//   (platform/nameexpander); entries are also added through the C++ `AddDataset`. A relationship
//   class gets its entry only after the walk has found the classes left out, and not at all when it
//   touches one of them (it leaves the tree with them).
// - The stream form (`replica_description_stream.cpp`): version 5 written, any version read. Every
//   count (input names, entries, selected IDs, objects) is checked against the bytes the stream
//   still holds before anything is made for it (STG_E_READFAULT), and object elements are created
//   only from their slot's classes: geometries, name objects, and for the object list the classes a
//   module adds with `AddReplicaDescriptionObjectClass` (none in the library yet), else
//   E_ACCESSDENIED. Input names and objects replace the held ones only once all are read.
// - A selection built from saved IDs selects with the where clause `<OID field> IN (1,3)`, the
//   field delimited by the provider's quoting.
// - The object list's key interfaces are `IReplicaKeyedObject` (`GetKey`) and `IReplicaObjectKey`
//   (`IsEqual`); `AddObject` answers E_NOINTERFACE for an object without a key.
// - `GDB_Replicas` rows: the statements go through the dictionary frame's system-table helpers; the
//   rewrite builds its where clause in a growing `String`; the name read is an SQL text literal; a
//   stored `DefQuery` is restored only as a `ReplicaDescription` (E_ACCESSDENIED otherwise). A
//   missing column gives 0x80040653 in writers and readers. The parent and child rows' owner is the
//   workspace's connected user (`IConnectedUser`, null without it); `RepCInfo` is written and read
//   back as a connection text (`GetConnectionInfo`, `GetWorkspaceFromConnectionString`).
// - `GDB_ReplicaDatasets` rows: a dataset type outside the type table gets the DatasetID -1; on the
//   child side a feature dataset or topology the finders do not find gets -1, and a geometric
//   network that the child feature dataset does not hold (or whose logical network cannot tell its
//   ID) gives E_FAIL. The record fillers are exported beside the writers. A name mapping
//   (`IEnumNameMapping`, its items `INameMapping`, interfaces/replication.h) is split by
//   `GetInputOutputNames` into its name objects and target names, each item's members before the
//   item, items without a name object left out; `WriteParentReplicaDatasetRecords` and
//   `WriteChildReplicaDatasetRecords` write one row per name in that order.
// - The workspace's replica cache (`WorkspaceReplicaStore`): the workspace base makes it by class
//   ID and forwards its four replica interfaces to it, so src/workspace includes nothing of this
//   folder. A load reads every row into a new cache and keeps it only when all were read: a failed
//   load answers its failure and leaves the cache unloaded (the next call loads again); a file
//   without `GDB_Replicas` counts as loaded and empty. Registering, altering and unregistering
//   write their rows in a transaction of their own (unless the caller's is open), abort it when a
//   write or the commit fails, and touch the cache only after the commit. A replica reaches its
//   workspace through the store's weak link (a `WeakLink`), given to every replica the
//   store loads, registers or alters and cleared when the workspace goes: a replica kept after
//   that, cached or not, answers E_FAIL for its workspace (and so do `WriteReplicaRecord` and
//   `CopyFrom` from it). A workspace a caller sets on a replica itself is held by the replica (the
//   store relinks what it caches, so no cycle forms).
// - `GenerateReplica` makes a replica that is not stored yet (ID -1, datasets without replica ID);
//   a failure of splitting the mapping, opening a name or filling a record hands nothing out. A
//   child side's datasets carry their names in the parent and the IDs of their copies in the child.
// - Listings: a failure of the next-row call ends a listing with that failure (the datasets
//   appended before it stay in the caller's array); the end of the rows ends it with S_OK.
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
  // The workspace's weak link (IWeakLink) when its replica store linked this replica, else
  // the workspace a caller set, held: never a plain pointer that could outlive the workspace.
  InterfacePtr<IUnknown> workspace_;
  InterfacePtr<IUnknown> serviceObject_;
  InterfacePtr<IEnumReplicaDataset> datasets_;
  InterfacePtr<IEnumReplicaDataset> selectedDatasets_;
};

// The object map's creation function: a new Replica with one reference; null when memory runs out.
ComObjectBase* CreateReplica(IUnknown* outer);
