// WorkspaceReplicaStore: validating a replica's role, and registering, altering and unregistering
// replicas (workspace_replica_store.h).
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/module.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/identifier_checks.h"
#include "editing/replica_dataset_records.h"
#include "editing/replica_records.h"
#include "editing/workspace_replica_store.h"
#include "wendle/bstring.h"

namespace workspace_replica_registration {

constexpr UINT kMultipleChildReplicasText = 413;
constexpr UINT kLocalParentReplicaText = 415;

bool IsChildRole(LONG role) { return role == 1 || role == 4; }

// Reports kInvalidReplica against IReplicaErrorSource with the resource text `detail`.
HRESULT InvalidReplica(UINT detail) {
  const String text(detail, GetResourceModule());
  return ReportError(kInvalidReplica, &IID_IReplicaErrorSource, text.c_str());
}

// Commits the transaction `transaction` started (aborting it when the commit fails): S_OK or the
// commit's failure.
HRESULT CommitOrAbort(DictionaryTransaction &transaction) {
  // The commit's own failure is answered even after the abort, whose result is dropped. Callers
  // touch the cache only after S_OK from here.
  const HRESULT hr = transaction.Commit();
  if (FAILED(hr)) transaction.Abort();
  return hr;
}

}  // namespace workspace_replica_registration

HRESULT WorkspaceReplicaStore::ValidateReplicaRole(IReplica *replica) {
  namespace registration = workspace_replica_registration;
  if (!replica) return E_POINTER;
  LONG role = 0;
  HRESULT hr = replica->GetRole(&role);
  if (FAILED(hr)) return hr;
  if (registration::IsChildRole(role)) {
    InterfacePtr<IWorkspaceReplicaEnumerator> replicas;
    // Loads the cache when needed, so the check also sees replicas recorded in the geodatabase
    // that nobody has asked for yet.
    if (FAILED(hr = EnumReplicas(replicas.Reset()))) return hr;
    InterfacePtr<IReplica> other;
    while (replicas->Next(other.Reset()) == S_OK && other) {
      LONG otherRole = 0;
      // The replica itself is skipped by object identity, so altering a cached child replica does
      // not clash with its own entry. With X (role 1) and Y (role 2) cached, validating X passes,
      // while a new Z of role 4 is refused because of X. Another object standing for the same
      // replica counts as a different one.
      if (other.EqualIdentity(replica) || FAILED(other->GetRole(&otherRole))) continue;
      if (registration::IsChildRole(otherRole))
        return registration::InvalidReplica(registration::kMultipleChildReplicasText);
    }
    return S_OK;
  }
  // A role that is neither child nor parent passes without a further check.
  if (!IsParentReplicaType(role)) return S_OK;
  InterfacePtr<IWorkspace> workspace = BoundWorkspace();
  InterfacePtr<IWorkspaceProviderFactory> factory;
  LONG workspaceType = 0;
  // `hr` still holds the success of GetRole when the workspace is missing, and a factory call can
  // succeed with null. Both cases become E_FAIL.
  if (!workspace || FAILED(hr = workspace->WorkspaceFactory(factory.Reset())) || !factory)
    return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(hr = factory->WorkspaceType(&workspaceType))) return hr;
  return workspaceType == 1 ? registration::InvalidReplica(registration::kLocalParentReplicaText) : S_OK;
}

HRESULT WorkspaceReplicaStore::AlterReplica(IReplica *replica) {
  if (!replica) return E_POINTER;
  InterfacePtr<IWorkspace> workspace = BoundWorkspace();
  if (!workspace) return E_FAIL;
  LONG id = -1;
  BString storedName, storedOwner;
  HRESULT hr;
  // The stored name and owner must be read before the row is rewritten. Afterwards the row no
  // longer tells under which key the replica was cached.
  if (FAILED(hr = replica->GetID(&id)) ||
      FAILED(hr = GDBReplicationUtil::ReadReplicaRecordByID(workspace.Get(), id, &storedName, &storedOwner, nullptr,
                                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) ||
      FAILED(hr = ValidateReplicaRole(replica)))
    return hr;
  BString oldName;
  // Worked out before the transaction begins, so a name that cannot be built leaves the row
  // unchanged.
  if (FAILED(hr = StoredReplicaName(storedOwner, storedName, &oldName))) return hr;
  DictionaryTransaction transaction;
  if (FAILED(hr = transaction.Begin(workspace.Get())) ||
      FAILED(hr = GDBReplicationUtil::AlterReplicaRecord(workspace.Get(), replica)) ||
      FAILED(hr = workspace_replica_registration::CommitOrAbort(transaction)))
    return hr;
  // The row holds the change: the cache follows it, and the replica is linked as cached ones are.
  if (auto context = InterfacePtr<IReplicaContext>::ConstructQuery(replica)) context->SetWorkspace(link_.Get());
  return GuardOutOfMemory(IID_IWorkspaceReplicas, [&] {
    // Without this removal a rename from Roads to Rivers would leave the replica cached under both
    // names. A failure from here on is returned although the row change is already committed.
    cache_->Remove(CacheKey(oldName, id).c_str());
    return CacheAsStored(replica, id);
  });
}

HRESULT WorkspaceReplicaStore::RegisterReplica(IReplica *replica, LONG *id) {
  if (!replica) return E_POINTER;
  InterfacePtr<IWorkspace> workspace = BoundWorkspace();
  InterfacePtr<IReplicaContext> context;
  InterfacePtr<IReplicaSetup> setup;
  InterfacePtr<IEnumReplicaDataset> datasets;
  LONG role = 0;
  HRESULT hr;
  if (!workspace) return E_FAIL;
  // The checks and interface queries come before Begin, so a refused replica has no row written
  // and keeps its GUID and workspace link.
  if (FAILED(hr = ValidateReplicaRole(replica)) || FAILED(hr = context.QueryFrom(replica)) ||
      FAILED(hr = setup.QueryFrom(replica)) || FAILED(hr = replica->GetRole(&role)) ||
      FAILED(hr = context->GetDatasets(datasets.Reset())))
    return hr;
  if (!datasets) return E_FAIL;
  DictionaryTransaction transaction;
  if (FAILED(hr = transaction.Begin(workspace.Get()))) return hr;
  // WriteReplicaRecord is given the replica but no workspace, so the link is set before that call.
  context->SetWorkspace(link_.Get());
  // The GUID must be set before the row is written, so that the row records it. A child replica
  // keeps the GUID it came with, which is not replaced here.
  if (IsParentReplicaType(role)) {
    String guid;
    if (FAILED(hr = NewGuidText(&guid)) || FAILED(hr = setup->SetReplicaGuid(BString(guid)))) return hr;
  }
  LONG newId = -1;
  if (FAILED(hr = GDBReplicationUtil::WriteReplicaRecord(replica, &newId))) return hr;
  // The enumerator may already have been walked. Each dataset has to carry the new replica ID
  // before its row is written, and that ID exists only once the replica's row does.
  datasets->Reset();
  InterfacePtr<IReplicaDataset> dataset;
  while (datasets->Next(dataset.Reset()) == S_OK && dataset)
    if (auto datasetSetup = InterfacePtr<IReplicaDatasetSetup>::ConstructQuery(dataset))
      datasetSetup->SetReplicaID(newId);
  // The replica's row and its dataset rows are committed together, so a failure here does not
  // leave a replica recorded without its datasets.
  if (FAILED(hr = GDBReplicationUtil::WriteReplicaDatasetsRecords(workspace.Get(), datasets.Get())) ||
      FAILED(hr = workspace_replica_registration::CommitOrAbort(transaction)))
    return hr;
  InterfacePtr<IReplicaDescription> description;
  replica->GetDescription(description.Reset());
  // Set only after the commit; on an earlier failure the caller's variable is left untouched. If
  // caching fails below, it still holds the ID of the committed row.
  if (id) *id = newId;
  context->AssignID(newId);
  AssignDatasets(replica, newId, role, description.Get());
  return GuardOutOfMemory(IID_IWorkspaceReplicas, [&] { return CacheAsStored(replica, newId); });
}

HRESULT WorkspaceReplicaStore::UnregisterReplica(IReplica *replica) {
  if (!replica) return E_POINTER;
  InterfacePtr<IWorkspace> workspace = BoundWorkspace();
  if (!workspace) return E_FAIL;
  BString name;
  LONG id = -1;
  HRESULT hr;
  // Both are needed later: the ID selects the rows to delete, the name gives the cache key. For an
  // empty name the key is built from the ID, so ID 7 gives UNKNOWN_NAME_7.
  if (FAILED(hr = replica->GetName(&name)) || FAILED(hr = replica->GetID(&id))) return hr;
  DictionaryTransaction transaction;
  if (FAILED(hr = transaction.Begin(workspace.Get())) ||
      FAILED(hr = GDBReplicationUtil::DeleteReplicaRecord(workspace.Get(), id)) ||
      FAILED(hr = GDBReplicationUtil::DeleteReplicaDatasetsRecords(workspace.Get(), id)) ||
      FAILED(hr = workspace_replica_registration::CommitOrAbort(transaction)))
    return hr;
  return GuardOutOfMemory(IID_IWorkspaceReplicas, [&] {
    // The cache entry goes only after the commit, so a failed delete leaves the replica still
    // findable. Remove's answer is not tested, so a replica without an entry also ends in S_OK.
    cache_->Remove(CacheKey(name, id).c_str());
    return S_OK;
  });
}
