// WorkspaceReplicaStore: the datasets of a replica, collected from GDB_ReplicaDatasets and filtered
// by the replica's description (workspace_replica_store.h).
#include "com/array_enumerator.h"
#include "com/out_of_memory_guard.h"
#include "editing/replica_dataset_listing.h"
#include "editing/workspace_replica_store.h"
#include "wendle/bstring.h"

namespace workspace_replica_datasets {

// Kind 3 never reaches the flag test: the collector hands its list out whole and the filter
// returns its input, both before Keeps is asked.
constexpr LONG kAllDatasets = 3;
constexpr LONG kFlaggedDatasets = 1;
constexpr LONG kUnflaggedDatasets = 2;

// The index of the description entry of `dataset`: by dataset ID for a child role (1 or 4), else by
// its name in the parent geodatabase; -1 when it has none.
LONG EntryOf(IReplicaDataset *dataset, LONG role, IReplicaDescriptionDatasets *index, ISqlNameRules *rules) {
  // `entry` starts at -1 so that a lookup that succeeds without setting it still reads as no
  // entry.
  LONG type = 0, entry = -1;
  if (FAILED(dataset->GetDatasetType(&type))) return -1;
  if (role == 1 || role == 4) {
    LONG id = -1;
    if (FAILED(dataset->GetDatasetID(&id)) || FAILED(index->FindDatasetByID(id, type, &entry))) return -1;
    return entry;
  }
  BString database, owner, name, qualified;
  // Without name rules no parent-role dataset can be matched. Each then answers -1 and is left out
  // of the filtered list, and no error is raised.
  if (!rules || FAILED(dataset->GetParentDB(&database)) || FAILED(dataset->GetParentOwner(&owner)) ||
      FAILED(dataset->GetName(&name)) || FAILED(rules->BuildQualifiedName(database, owner, name, &qualified)) ||
      FAILED(index->FindDatasetByName(qualified, type, &entry)))
    return -1;
  return entry;
}

// Whether an entry's flag keeps its dataset in a walk of `kind`.
bool Keeps(LONG kind, VARIANT_BOOL flag) {
  // The flag is compared with the exact VARIANT_BOOL values. VARIANT_TRUE is -1, so a flag of 1 is
  // kept by neither kind.
  if (kind == kUnflaggedDatasets) return flag == VARIANT_FALSE;
  if (kind == kFlaggedDatasets) return flag == VARIANT_TRUE;
  return false;
}

}  // namespace workspace_replica_datasets

HRESULT WorkspaceReplicaStore::GetReplicaDatasetsByName(BSTR name, IEnumReplicaDataset **datasets) {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  InterfacePtr<IReplica> replica;
  const HRESULT hr = FindReplicaByName(name, replica.Reset());
  // S_FALSE must stop here as well as a failure, because `replica` is null then and the next line
  // calls through it.
  if (hr != S_OK) return hr;
  return replica->GetSelectedDatasets(datasets);
}

HRESULT
WorkspaceReplicaStore::GetReplicaDatasetsByID(LONG id, IEnumReplicaDataset **datasets) {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  InterfacePtr<IReplica> replica;
  const HRESULT hr = FindReplicaByID(id, replica.Reset());
  if (hr != S_OK) return hr;
  return replica->GetSelectedDatasets(datasets);
}

HRESULT
WorkspaceReplicaStore::CollectReplicaDatasets(LONG replicaId, LONG kind, IReplicaDescription *description,
                                              IEnumReplicaDataset **datasets) {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  InterfacePtr<IWorkspace> workspace = BoundWorkspace();
  if (!workspace) return E_FAIL;
  InterfacePtr<IEnumReplicaDataset> all;
  // Keeps the success code of the relationship class listing, which `got` loses when the
  // enumerator is made. If that listing answers S_FALSE and Create S_OK, a kind 3 caller gets
  // S_FALSE together with its enumerator.
  HRESULT listed = S_OK;
  HRESULT hr = GuardOutOfMemory(IID_IReplicaDatasetSelection, [&] {
    BaseArray<IReplicaDataset *> list;
    HRESULT got = GDBReplicationUtil::GetReplicaObjectClasses(workspace.Get(), replicaId, list);
    if (SUCCEEDED(got)) got = listed = GDBReplicationUtil::GetReplicaRTableClasses(workspace.Get(), replicaId, list);
    if (SUCCEEDED(got)) got = ArrayEnumerator<IEnumReplicaDataset>::Create(nullptr, list, true, all.Reset());
    // Runs after a failure too, so object classes already listed are let go when the second
    // listing fails.
    ReleaseAll(list);
    return got;
  });
  if (FAILED(hr)) return hr;
  if (kind == workspace_replica_datasets::kAllDatasets) {
    *datasets = all.Detach();
    return listed;
  }
  InterfacePtr<IReplica> replica;
  LONG role = 0;
  // A replica that is not cached comes back as S_FALSE with null. There is no role to filter by
  // then, so it becomes E_FAIL.
  if ((hr = FindReplicaByID(replicaId, replica.Reset())) != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(hr = replica->GetRole(&role))) return hr;
  return FilterReplicaDatasets(all.Get(), role, kind, description, datasets);
}

HRESULT WorkspaceReplicaStore::FilterReplicaDatasets(IEnumReplicaDataset *datasets, LONG role, LONG kind,
                                                     IReplicaDescription *description, IEnumReplicaDataset **filtered) {
  namespace selection = workspace_replica_datasets;
  if (!filtered) return E_POINTER;
  *filtered = nullptr;
  // The caller gets a reference of its own to the same enumerator, not a copy, so both share one
  // position. Null `datasets` gives null with S_FALSE.
  if (kind == selection::kAllDatasets || !description || !datasets) {
    *filtered = InterfacePtr<IEnumReplicaDataset>(datasets).Detach();
    return S_FALSE;
  }
  InterfacePtr<IReplicaDescriptionDatasets> index;
  HRESULT hr = index.QueryFrom(description);
  // The walk must start at the first dataset wherever the caller left the enumerator. Its position
  // is not restored afterwards.
  if (FAILED(hr) || FAILED(hr = datasets->Reset())) return hr;
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
  return GuardOutOfMemory(IID_IReplicaDatasetSelection, [&] {
    BaseArray<IReplicaDataset *> kept;
    InterfacePtr<IReplicaDataset> dataset;
    while (datasets->Next(dataset.Reset()) == S_OK && dataset) {
      const LONG entry = selection::EntryOf(dataset.Get(), role, index.Get(), rules.Get());
      VARIANT_BOOL flag = VARIANT_FALSE;
      // The entry is tested first, so the flag is only read at an index that was found. With kind
      // 1 and datasets A (TRUE), B (FALSE) and C (no entry), only A is kept; kind 2 keeps only B.
      if (entry < 0 || FAILED(description->GetDatasetFlag(entry, &flag)) || !selection::Keeps(kind, flag)) continue;
      // Add stores the bare pointer without taking a reference, so this list needs no ReleaseAll,
      // unlike the collector's.
      kept.Add(dataset.Get());
    }
    return ArrayEnumerator<IEnumReplicaDataset>::Create(nullptr, kept, true, filtered);
  });
}
