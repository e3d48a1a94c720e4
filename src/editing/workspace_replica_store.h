// WorkspaceReplicaStore: the replica cache of one workspace (CLSID_WorkspaceReplicaStore). The
// workspace base makes one on first use, binds itself (IWorkspaceReplicaStore::BindWorkspace, no
// reference: the workspace owns the store) and forwards its four replica interfaces here. The store
// keeps the workspace's replicas as live Replica objects, read from GDB_Replicas on first use and
// keyed by their qualified name upper-cased ("UNKNOWN_NAME_<id>" for an empty name). Every replica it
// holds is named as its row gives it, the stored table part qualified by the stored owner
// (StoredReplicaName), one a caller registered or altered too; it registers,
// alters and unregisters replicas through the GDB_Replicas and GDB_ReplicaDatasets functions of
// GDBReplicationUtil inside one workspace transaction, and touches the cache only once the rows are
// committed. Each replica it caches or registers is linked to the workspace through the store's
// weak link (a WeakLink, com/weak_link.h), which the store clears when it is unbound: a replica a caller
// keeps after the workspace has gone answers E_FAIL for its workspace. Not copyable. One thread.
#pragma once

#include <memory>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "com/weak_link.h"
#include "interfaces/replicas.h"
#include "interfaces/replication.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

class WorkspaceReplicaStore final : public ComObject<IWorkspaceReplicaStore, IWorkspaceReplicaCache, IWorkspaceReplicas,
                                                     IWorkspaceReplicaDatasets, IReplicaDatasetSelection> {
 public:
  explicit WorkspaceReplicaStore(IUnknown *outer);
  ~WorkspaceReplicaStore() override;

  // IWorkspaceReplicaStore (interfaces/replicas.h). BindWorkspace: E_OUTOFMEMORY (left unbound)
  // when the weak link cannot be made. ValidateReplicaRole: a child role (1 or 4) is
  // refused (413) when another replica object of a child role is cached; a parent role (2 or 8)
  // when the workspace's factory answers WorkspaceType 1 (415). E_POINTER for null; E_FAIL without
  // a bound workspace or, for a parent role, without a factory.
  HRESULT BindWorkspace(IUnknown *workspace) override;
  HRESULT UnbindWorkspace() override;
  HRESULT ValidateReplicaRole(IReplica *replica) override;

  // IWorkspaceReplicaCache. Out values null first; E_POINTER. Each loads the cache when it is not
  // loaded (EnumReplicas always asks; the finds while the cache is empty); a failed load is
  // answered and leaves the cache unloaded. EnumReplicas: every cached replica in the cache's
  // order. FindReplicaByName: E_INVALIDARG for a null or empty name; the name qualified by the
  // workspace and built again without its database part, compared upper-cased. FindReplicaByGuid:
  // E_INVALIDARG for null; the first replica whose GUID equals the text ignoring case.
  // RefreshReplicas: empties the cache and loads it again.
  HRESULT EnumReplicas(IWorkspaceReplicaEnumerator **replicas) override;
  HRESULT FindReplicaByName(BSTR name, IReplica **replica) override;
  HRESULT FindReplicaByID(LONG id, IReplica **replica) override;
  HRESULT FindReplicaByGuid(BSTR guid, IReplica **replica) override;
  HRESULT RefreshReplicas() override;

  // IWorkspaceReplicas. E_POINTER for a null replica. Each runs in a transaction of its own unless
  // the caller's is open; a failing write or commit aborts a transaction it started and leaves the
  // cache as it was. AlterReplica: the row of the replica's ID must exist (ReadReplicaRecordByID's
  // failure), the role is validated, the row rewritten, then the replica is cached (CacheAsStored:
  // renamed as the row gives it) in place of the entry of the old row's name. RegisterReplica:
  // validates the role; E_FAIL when the replica has no datasets; links the workspace, gives a
  // parent-role replica a new GUID, writes its row and its datasets' rows, then caches it
  // (CacheAsStored) with its new ID (in *id too when asked) and its collected datasets. UnregisterReplica: deletes the replica's rows, then drops its cache entry
  // (a replica not cached still has its rows deleted); the replica keeps its workspace link.
  HRESULT AlterReplica(IReplica *replica) override;
  HRESULT RegisterReplica(IReplica *replica, LONG *id) override;
  HRESULT UnregisterReplica(IReplica *replica) override;

  // IWorkspaceReplicaDatasets: the selected datasets of the replica found by name or ID; S_FALSE
  // with null when none is cached under it; E_POINTER.
  HRESULT GetReplicaDatasetsByName(BSTR name, IEnumReplicaDataset **datasets) override;
  HRESULT GetReplicaDatasetsByID(LONG id, IEnumReplicaDataset **datasets) override;

  // IReplicaDatasetSelection. CollectReplicaDatasets: the replica's object classes, then its
  // relationship classes with a table of their own; kind 3 hands them out as they are, another kind
  // filters them by the cached replica's role (E_FAIL when no replica of the ID is cached).
  // FilterReplicaDatasets: kind 3 or no description hands back `datasets` itself, S_FALSE; else the
  // datasets that have an entry in the description (looked up by dataset ID for a child role, else
  // by the name in the parent geodatabase) whose flag is FALSE (kind 2) or TRUE (kind 1), in order.
  HRESULT CollectReplicaDatasets(LONG replicaId, LONG kind, IReplicaDescription *description,
                                 IEnumReplicaDataset **datasets) override;
  HRESULT FilterReplicaDatasets(IEnumReplicaDataset *datasets, LONG role, LONG kind, IReplicaDescription *description,
                                IEnumReplicaDataset **filtered) override;

  WorkspaceReplicaStore(const WorkspaceReplicaStore &) = delete;
  WorkspaceReplicaStore &operator=(const WorkspaceReplicaStore &) = delete;

 private:
  using ReplicaHash = StringHash<InterfacePtr<IReplica>>;

  // Reads the rows of `roleFilter` (15 for all) into a new cache and keeps it once all are read:
  // S_OK; S_FALSE when loaded already or when the file has no GDB_Replicas (loaded and empty then);
  // the failure of the query (E_FAIL when it cannot be evaluated) or of a row, the cache unloaded.
  HRESULT LoadReplicaCache(LONG roleFilter);
  HRESULT ReadReplicaRows(LONG roleFilter, ReplicaHash *cache);
  HRESULT MakeCachedReplica(const VARIANT *values, InterfacePtr<IReplica> *made);
  // Loads the cache while it is empty (the finds' rule).
  HRESULT LoadWhileEmpty();
  void ClearReplicaCache();
  // The cache key of a replica name: the name as FindReplicaByName reads it (NameWithoutDatabase;
  // the name as given when it cannot be qualified), upper-cased, or "UNKNOWN_NAME_<id>" for an
  // empty name. A replica is found whether it is asked for by its bare name or the owner-qualified one.
  String CacheKey(BSTR name, LONG id) const;
  // The name a replica of `owner` recorded as `name` answers, as a workspace reading its row names it:
  // the table part of `name` (null for null) qualified by `owner`, without a database part.
  HRESULT StoredReplicaName(BSTR owner, BSTR name, BSTR *stored) const;
  // `replica`, whose row of ID `id` was just written, named as that row gives it (StoredReplicaName of
  // its owner and name) and cached, so that the workspace answers as one reading the row afresh.
  HRESULT CacheAsStored(IReplica *replica, LONG id);
  // The replica's collected and selected datasets set on it (their answers are not tested).
  void AssignDatasets(IReplica *replica, LONG id, LONG role, IReplicaDescription *description);
  InterfacePtr<IWorkspace> BoundWorkspace() const;
  // The name built again from `name` without its database part.
  HRESULT NameWithoutDatabase(BSTR name, BSTR *rebuilt) const;

  // Clears the weak link of the replicas and lets it go.
  void ClearWorkspaceLink();
  IUnknown *workspace_ = nullptr;  // weak: the workspace owns this store
  InterfacePtr<IWeakLink> link_;  // a WeakLink to workspace_, null when unbound
  std::unique_ptr<ReplicaHash> cache_;
  bool loaded_ = false;
};
