// WorkspaceBase: the four replica interfaces, forwarded to the editing layer's replica store
// (workspace_base.h).
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "workspace/workspace_base.h"

// Creates the replica store on first use and hands out one interface of it. The forwarding methods
// below all come through here, so creation and binding happen in one place, and the interface
// asked for follows from the type of the caller's smart pointer.
template <class I>
HRESULT WorkspaceBase::ReplicaStorePart(InterfacePtr<I> *part) {
  // Later calls skip this block and reuse the same store object, so what the store keeps between
  // calls is shared by all four interfaces.
  if (!replicaStore_) {
    InterfacePtr<IWorkspaceReplicaStore> made;
    // The new store goes into a local first. If creation fails, the member stays empty and the
    // next call tries again.
    const HRESULT hr = made.CreateInstance(CLSID_WorkspaceReplicaStore, nullptr, CLSCTX_SERVER_CONTEXTS);
    if (FAILED(hr)) return hr;
    // Binding comes before the store is kept, so no caller reaches a store without its workspace.
    // The cast names the one base interface to pass, as this class implements several.
    made->BindWorkspace(static_cast<IWorkspace *>(this));
    replicaStore_ = std::move(made);
  }
  // A failed query goes back to the caller as it is, but the store stays in place for other
  // interfaces.
  return part->QueryFrom(replicaStore_);
}

// Follows the pattern of the forwards below: a failure to get the store is returned before the
// call, otherwise the store's own answer goes out unchanged.
HRESULT WorkspaceBase::ValidateReplicaRole(IReplica *replica) {
  InterfacePtr<IWorkspaceReplicaStore> store;
  const HRESULT hr = ReplicaStorePart(&store);
  return FAILED(hr) ? hr : store->ValidateReplicaRole(replica);
}

// IWorkspaceReplicaCache

HRESULT WorkspaceBase::EnumReplicas(IWorkspaceReplicaEnumerator **replicas) {
  // The local pointer releases its interface on return; the store itself lives on through the
  // member.
  InterfacePtr<IWorkspaceReplicaCache> cache;
  const HRESULT hr = ReplicaStorePart(&cache);
  return FAILED(hr) ? hr : cache->EnumReplicas(replicas);
}

// When the store cannot be had, the out-pointer is left untouched, so callers must go by the
// result code. The same holds for the other lookups here.
HRESULT WorkspaceBase::FindReplicaByName(BSTR name, IReplica **replica) {
  InterfacePtr<IWorkspaceReplicaCache> cache;
  const HRESULT hr = ReplicaStorePart(&cache);
  return FAILED(hr) ? hr : cache->FindReplicaByName(name, replica);
}

HRESULT WorkspaceBase::FindReplicaByID(LONG id, IReplica **replica) {
  InterfacePtr<IWorkspaceReplicaCache> cache;
  const HRESULT hr = ReplicaStorePart(&cache);
  return FAILED(hr) ? hr : cache->FindReplicaByID(id, replica);
}

HRESULT WorkspaceBase::FindReplicaByGuid(BSTR guid, IReplica **replica) {
  InterfacePtr<IWorkspaceReplicaCache> cache;
  const HRESULT hr = ReplicaStorePart(&cache);
  return FAILED(hr) ? hr : cache->FindReplicaByGuid(guid, replica);
}

// On a workspace that has not used its store yet, this creates the store first and then refreshes
// it.
HRESULT WorkspaceBase::RefreshReplicas() {
  InterfacePtr<IWorkspaceReplicaCache> cache;
  const HRESULT hr = ReplicaStorePart(&cache);
  return FAILED(hr) ? hr : cache->RefreshReplicas();
}

// IWorkspaceReplicas

HRESULT WorkspaceBase::AlterReplica(IReplica *replica) {
  // Tested before the store is asked for, so a refusal neither creates the store nor loads its
  // class. The error is reported under the interface the caller used.
  if (!SupportsSystemTables()) return ReportError(kOperationNotSupported, &IID_IWorkspaceReplicas, nullptr);
  InterfacePtr<IWorkspaceReplicas> replicas;
  const HRESULT hr = ReplicaStorePart(&replicas);
  return FAILED(hr) ? hr : replicas->AlterReplica(replica);
}

HRESULT WorkspaceBase::RegisterReplica(IReplica *replica, LONG *id) {
  InterfacePtr<IWorkspaceReplicas> replicas;
  const HRESULT hr = ReplicaStorePart(&replicas);
  return FAILED(hr) ? hr : replicas->RegisterReplica(replica, id);
}

HRESULT WorkspaceBase::UnregisterReplica(IReplica *replica) {
  InterfacePtr<IWorkspaceReplicas> replicas;
  const HRESULT hr = ReplicaStorePart(&replicas);
  return FAILED(hr) ? hr : replicas->UnregisterReplica(replica);
}

// IWorkspaceReplicaDatasets

HRESULT
WorkspaceBase::GetReplicaDatasetsByName(BSTR name, IEnumReplicaDataset **datasets) {
  InterfacePtr<IWorkspaceReplicaDatasets> store;
  const HRESULT hr = ReplicaStorePart(&store);
  return FAILED(hr) ? hr : store->GetReplicaDatasetsByName(name, datasets);
}

HRESULT WorkspaceBase::GetReplicaDatasetsByID(LONG id, IEnumReplicaDataset **datasets) {
  InterfacePtr<IWorkspaceReplicaDatasets> store;
  const HRESULT hr = ReplicaStorePart(&store);
  return FAILED(hr) ? hr : store->GetReplicaDatasetsByID(id, datasets);
}

// IReplicaDatasetSelection

HRESULT WorkspaceBase::CollectReplicaDatasets(LONG replicaId, LONG kind, IReplicaDescription *description,
                                              IEnumReplicaDataset **datasets) {
  // The selection interface comes from the same store object as the cache and replica interfaces,
  // so it works on the same bound workspace.
  InterfacePtr<IReplicaDatasetSelection> selection;
  const HRESULT hr = ReplicaStorePart(&selection);
  return FAILED(hr) ? hr : selection->CollectReplicaDatasets(replicaId, kind, description, datasets);
}

HRESULT WorkspaceBase::FilterReplicaDatasets(IEnumReplicaDataset *datasets, LONG role, LONG kind,
                                             IReplicaDescription *description, IEnumReplicaDataset **filtered) {
  InterfacePtr<IReplicaDatasetSelection> selection;
  const HRESULT hr = ReplicaStorePart(&selection);
  return FAILED(hr) ? hr : selection->FilterReplicaDatasets(datasets, role, kind, description, filtered);
}
