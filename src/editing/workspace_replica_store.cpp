// WorkspaceReplicaStore: binding, the cache and its loader, and the finds
// (workspace_replica_store.h).
#include "editing/workspace_replica_store.h"

#include <array>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "editing/connection_info.h"
#include "editing/replica_records.h"
#include "interfaces/names.h"
#include "ole/bstr.h"
#include "ole/hand_out.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

ComObjectBase *CreateWorkspaceReplicaStore(IUnknown *outer) { return NewComObject<WorkspaceReplicaStore>(outer); }

namespace workspace_replica_store {

using Replicas = GDB_Replicas;

// The columns the loader reads, in the order of `LoadedColumn`.
constexpr std::array<BSTR, 10> kLoadedColumns = {
    Replicas::ID,      Replicas::Name,     Replicas::Owner,   Replicas::Version,  Replicas::ParentID,
    Replicas::RepDate, Replicas::DefQuery, Replicas::RepGuid, Replicas::RepCInfo, Replicas::Role};
// These values index kLoadedColumns, the positions and each row's values alike, so a new column
// must take the same place in both lists and the array size must grow with it.
enum LoadedColumn { kId, kName, kOwner, kVersion, kParentId, kDate, kDefinition, kGuid, kConnection, kRole };

// The filter value for which ReadReplicaRows adds no condition. Another value, say 2, is compared
// with the Role column for equality and not as a bit mask.
constexpr LONG kAllRoles = 15;

// The text a stored value holds; null for NULL or another type.
BSTR StoredText(const VARIANT &value) { return value.vt == VT_BSTR ? value.bstrVal : nullptr; }

// Whether a stored DefQuery holds a description to restore (a stream), none (NULL), or something
// else (E_FAIL).
HRESULT CheckStoredDefinition(const VARIANT &value, bool *present) {
  *present = false;
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return S_OK;
  InterfacePtr<IStream> stream;
  // The type is tested first because punkVal has a meaning only for VT_UNKNOWN. The stream
  // obtained here is just a probe; restoring works from the stored value itself.
  if (value.vt != VT_UNKNOWN || FAILED(stream.QueryFrom(value.punkVal))) return E_FAIL;
  *present = true;
  return S_OK;
}

// The stored role: the low 16 bits, sign-extended.
LONG StoredRole(const VARIANT &value) { return LONG(int16_t(StoredInteger(value) & 0xFFFF)); }

}  // namespace workspace_replica_store

WorkspaceReplicaStore::WorkspaceReplicaStore(IUnknown *outer)
    : ComObjectOn(outer), cache_(std::make_unique<ReplicaHash>(17)) {}

// Unbinding also clears the weak link, so replicas that callers still hold after the store has
// gone answer E_FAIL for their workspace.
WorkspaceReplicaStore::~WorkspaceReplicaStore() { UnbindWorkspace(); }

// ----------------------------------------------------------------
// IWorkspaceReplicaStore

HRESULT WorkspaceReplicaStore::BindWorkspace(IUnknown *workspace) {
  // The old link is cleared before anything can fail: if the new one cannot be made, the store is
  // left unbound and replicas of the former workspace are already cut off.
  ClearWorkspaceLink();
  workspace_ = nullptr;
  if (!workspace) return S_OK;
  auto *link = NewComObject<WeakLink>(workspace);
  if (!link) return E_OUTOFMEMORY;
  link_.Attach(link);
  // Set only once the link exists, so a bound store has a link to give to the replicas it loads.
  workspace_ = workspace;
  return S_OK;
}

// The replicas linked through the store, cached or kept by callers, lose the workspace at once.
HRESULT WorkspaceReplicaStore::UnbindWorkspace() {
  ClearWorkspaceLink();
  ClearReplicaCache();
  workspace_ = nullptr;
  return S_OK;
}

// The link object must be cleared before the store lets go of it: replicas may hold their own
// references to it, and dropping the store's pointer alone would leave them with the old workspace
// address.
void WorkspaceReplicaStore::ClearWorkspaceLink() {
  if (link_) static_cast<WeakLink *>(link_.Get())->Clear();
  link_ = nullptr;
}

InterfacePtr<IWorkspace> WorkspaceReplicaStore::BoundWorkspace() const {
  return InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
}

// ---------------------------------------------------------------- the cache

void WorkspaceReplicaStore::ClearReplicaCache() {
  // Replicas that callers hold live on. The flag has to fall together with the entries, or
  // LoadReplicaCache would answer S_FALSE and the cache would stay empty.
  cache_->Clear();
  loaded_ = false;
}

// Storing and finding both build their keys here, so they agree on the form. If the name cannot be
// normalised, it is used as it stands; the ID matters only for a replica without a name, where ID
// 7 gives "UNKNOWN_NAME_7".
String WorkspaceReplicaStore::CacheKey(BSTR name, LONG id) const {
  String key;
  BString normalised;
  if (name && *name)
    key = String(SUCCEEDED(NameWithoutDatabase(name, &normalised)) && normalised ? BSTR(normalised) : name);
  else
    key.Format(u"Unknown_Name_%ld", id);
  // Upper case makes finds by name ignore letter case: "ann.Survey" and "ANN.Survey" share one
  // key.
  key.MakeUpper();
  return key;
}

HRESULT WorkspaceReplicaStore::LoadReplicaCache(LONG roleFilter) {
  // Once loaded, further calls return here whatever role filter they pass, until ClearReplicaCache
  // resets the flag.
  if (loaded_) return S_FALSE;
  auto loaded = std::make_unique<ReplicaHash>(17);
  const HRESULT hr = ReadReplicaRows(roleFilter, loaded.get());
  // A failed load keeps nothing it read: the replicas go with `loaded`.
  if (FAILED(hr)) return hr;
  // The whole table is replaced, so an entry that CacheAsStored added before the load stays only
  // if its row was read as well.
  cache_ = std::move(loaded);
  loaded_ = true;
  return hr;
}

HRESULT WorkspaceReplicaStore::LoadWhileEmpty() {
  // A store that is loaded but has no replicas comes past this test on each find; LoadReplicaCache
  // then answers S_FALSE without a query, and that is turned into S_OK.
  if (cache_->Count() > 0) return S_OK;
  const HRESULT hr = LoadReplicaCache(workspace_replica_store::kAllRoles);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT WorkspaceReplicaStore::ReadReplicaRows(LONG roleFilter, ReplicaHash *cache) {
  namespace store = workspace_replica_store;
  InterfacePtr<IWorkspace> workspace = BoundWorkspace();
  if (!workspace) return E_FAIL;
  SystemTableQuery query;
  HRESULT hr = query.Open(workspace.Get(), GDB_Replicas::kTable);
  if (FAILED(hr)) return hr;
  String where;
  if (roleFilter != store::kAllRoles) where.Format(u"%s = %d", query.Column(GDB_Replicas::Role), roleFilter);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = query.NewQuery(String(u"*"), where, definition.Reset()))) return hr;
  if (FAILED(hr = definition->Evaluate(cursor.Reset())))
    // A geodatabase without replicas may have no GDB_Replicas at all: loaded and empty.
    return hr == kTableNotFound ? S_FALSE : E_FAIL;
  LONG positions[store::kLoadedColumns.size()];
  if (FAILED(hr = FindColumns(cursor.Get(), store::kLoadedColumns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  // The loop ends at the first code other than S_OK or at a null row. A failed fetch ends it too,
  // and the return after the loop tells that from the normal end.
  while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) {
    Variant values[store::kLoadedColumns.size()];
    InterfacePtr<IReplica> replica;
    // One row that cannot be read or built fails the whole load; the replicas made so far are not
    // kept.
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, store::kLoadedColumns.size(), values)) ||
        FAILED(hr = MakeCachedReplica(values, &replica)))
      return hr;
    BString name;
    // The name is read back from the replica because MakeCachedReplica gave it the owner-qualified
    // form, which differs from the bare text in the Name column.
    if (FAILED(hr = replica->GetName(&name))) return hr;
    cache->Set(CacheKey(name, StoredInteger(values[store::kId])).c_str(), std::move(replica));
  }
  return FAILED(hr) ? hr : S_OK;
}

// A Replica of one GDB_Replicas row, its properties set in the row's order.
HRESULT WorkspaceReplicaStore::MakeCachedReplica(const VARIANT *values, InterfacePtr<IReplica> *made) {
  namespace store = workspace_replica_store;
  InterfacePtr<IReplicaSetup> setup;
  HRESULT hr = setup.CreateInstance(CLSID_Replica, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  const LONG id = StoredInteger(values[store::kId]);
  const LONG role = store::StoredRole(values[store::kRole]);
  BString qualified;
  // The Name column has no owner, so the replica's name is built from two columns: owner "ann" and
  // name "Survey" give "ann.Survey" where the rules join with a dot.
  if (FAILED(hr = setup->SetID(id)) ||
      FAILED(hr = StoredReplicaName(store::StoredText(values[store::kOwner]), store::StoredText(values[store::kName]),
                                    &qualified)) ||
      FAILED(hr = setup->SetName(qualified)) ||
      FAILED(hr = setup->SetOwner(store::StoredText(values[store::kOwner]))) ||
      FAILED(hr = setup->SetVersion(store::StoredText(values[store::kVersion]))) ||
      FAILED(hr = setup->SetParentID(StoredInteger(values[store::kParentId]))) ||
      FAILED(hr = setup->SetReplicaDate(values[store::kDate].vt == VT_DATE ? values[store::kDate].date
                                                                           : StoredDouble(values[store::kDate]))))
    return hr;
  bool hasDefinition = false;
  // A value that is neither null nor a stream fails the row and with it the load, while a stream
  // that merely cannot be restored only costs the replica its description.
  if (FAILED(hr = store::CheckStoredDefinition(values[store::kDefinition], &hasDefinition))) return hr;
  InterfacePtr<IUnknown> restored;
  // A description that cannot be restored leaves the replica without one.
  if (hasDefinition && SUCCEEDED(RestoreStoredReplicaDescription(values[store::kDefinition], restored.Reset())))
    setup->SetDescription(InterfacePtr<IReplicaDescription>::ConstructQuery(restored).Get());
  if (FAILED(hr = setup->SetReplicaGuid(store::StoredText(values[store::kGuid])))) return hr;
  BSTR connectionText = store::StoredText(values[store::kConnection]);
  InterfacePtr<IWorkspaceName> connection;
  // A connection text that names no usable factory leaves the connection unset.
  if (connectionText && *connectionText &&
      SUCCEEDED(GDBReplicationUtil::GetWorkspaceFromConnectionString(connectionText, connection.Reset())))
    setup->SetConnection(connection.Get());
  if (FAILED(hr = setup->SetRole(role)) || FAILED(hr = made->QueryFrom(setup))) return hr;
  // Asked back from the finished replica, so the datasets are collected with the description it
  // really holds; null when none was set.
  InterfacePtr<IReplicaDescription> description;
  (*made)->GetDescription(description.Reset());
  AssignDatasets(made->Get(), id, role, description.Get());
  InterfacePtr<IReplicaContext> context;
  if (FAILED(hr = context.QueryFrom(setup))) return hr;
  // The replica receives the weak link and not the workspace, so a cached replica does not keep
  // the workspace alive and loses it when the link is cleared.
  return context->SetWorkspace(link_.Get());
}

// The selected datasets are filtered out of the full set, so that set is collected first. No
// result is checked: trouble with the datasets does not stop the replica from being cached.
void WorkspaceReplicaStore::AssignDatasets(IReplica *replica, LONG id, LONG role, IReplicaDescription *description) {
  InterfacePtr<IEnumReplicaDataset> all, selected;
  CollectReplicaDatasets(id, 3, description, all.Reset());
  FilterReplicaDatasets(all.Get(), role, 2, description, selected.Reset());
  InterfacePtr<IReplicaSetup> setup = InterfacePtr<IReplicaSetup>::ConstructQuery(replica);
  InterfacePtr<IReplicaContext> context = InterfacePtr<IReplicaContext>::ConstructQuery(replica);
  if (setup) setup->SetSelectedDatasets(selected.Get());
  if (context) context->SetDatasets(all.Get());
}

// ----------------------------------------------------------------
// IWorkspaceReplicaCache

HRESULT
WorkspaceReplicaStore::EnumReplicas(IWorkspaceReplicaEnumerator **replicas) {
  if (!replicas) return E_POINTER;
  *replicas = nullptr;
  const HRESULT hr = LoadReplicaCache(workspace_replica_store::kAllRoles);
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IWorkspaceReplicaCache, [&] {
    BaseArray<IReplica *> cached;
    // The array takes plain pointers from the cache entries, so the enumerator must be created
    // before the cache can change.
    for (auto &entry : *cache_) cached.Add(entry.value.Get());
    return ArrayEnumerator<IWorkspaceReplicaEnumerator>::Create(nullptr, cached, true, replicas);
  });
}

// An owner or database inside `name` is dropped and `owner` takes its place. A null name skips the
// split and leaves the table part null.
HRESULT WorkspaceReplicaStore::StoredReplicaName(BSTR owner, BSTR name, BSTR *stored) const {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
  if (!rules) return E_NOINTERFACE;
  BString database, ownerPart, table;
  const HRESULT hr = name ? rules->SplitQualifiedName(name, &database, &ownerPart, &table) : S_OK;
  return FAILED(hr) ? hr : rules->BuildQualifiedName(nullptr, owner, table, stored);
}

// Renames the replica itself before caching it, so that its name and key have the same form as
// those of a replica loaded from its row. It does not mark the cache as loaded.
HRESULT WorkspaceReplicaStore::CacheAsStored(IReplica *replica, LONG id) {
  BString owner, name, stored;
  auto setup = InterfacePtr<IReplicaSetup>::ConstructQuery(replica);
  HRESULT hr;
  if (!setup) return E_NOINTERFACE;
  if (FAILED(hr = replica->GetOwner(&owner)) || FAILED(hr = replica->GetName(&name)) ||
      FAILED(hr = StoredReplicaName(owner, name, &stored)) || FAILED(hr = setup->SetName(stored)))
    return hr;
  cache_->Set(CacheKey(stored, id).c_str(), InterfacePtr<IReplica>(replica));
  return S_OK;
}

// Qualifying comes first so that a bare name gains its owner before the database is removed: where
// user ann's names have three parts, "Survey" becomes "gdb.ann.Survey" and then "ann.Survey".
HRESULT WorkspaceReplicaStore::NameWithoutDatabase(BSTR name, BSTR *rebuilt) const {
  InterfacePtr<ISystemTableNaming> naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_);
  InterfacePtr<ISqlNameRules> rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
  if (!naming || !rules) return E_NOINTERFACE;
  BString qualified, database, owner, table;
  HRESULT hr;
  if (FAILED(hr = naming->QualifyDatasetName(name, &qualified)) ||
      FAILED(hr = rules->SplitQualifiedName(qualified, &database, &owner, &table)))
    return hr;
  return rules->BuildQualifiedName(nullptr, owner, table, rebuilt);
}

HRESULT WorkspaceReplicaStore::FindReplicaByName(BSTR name, IReplica **replica) {
  if (!replica) return E_POINTER;
  *replica = nullptr;
  if (!name || !*name) return E_INVALIDARG;
  BString normalised;
  // A name that cannot be normalised is an error here, whereas CacheKey falls back to the text it
  // was given.
  HRESULT hr = NameWithoutDatabase(name, &normalised);
  if (FAILED(hr) || FAILED(hr = LoadWhileEmpty())) return hr;
  return GuardOutOfMemory(IID_IWorkspaceReplicaCache, [&] {
    // The -1 is a filler, since CacheKey uses the ID only when there is no name.
    const InterfacePtr<IReplica> *found = cache_->Find(CacheKey(normalised, -1).c_str());
    if (!found) return S_FALSE;
    *replica = InterfacePtr<IReplica>(*found).Detach();
    return S_OK;
  });
}

HRESULT WorkspaceReplicaStore::FindReplicaByID(LONG id, IReplica **replica) {
  if (!replica) return E_POINTER;
  *replica = nullptr;
  const HRESULT hr = LoadWhileEmpty();
  if (FAILED(hr)) return hr;
  for (auto &entry : *cache_) {
    LONG cachedId = -1;
    // The success test matters for a search for -1, which would otherwise match an entry whose
    // GetID failed and left cachedId at its initial value.
    if (SUCCEEDED(entry.value->GetID(&cachedId)) && cachedId == id) {
      *replica = InterfacePtr<IReplica>(entry.value).Detach();
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT WorkspaceReplicaStore::FindReplicaByGuid(BSTR guid, IReplica **replica) {
  if (!replica) return E_POINTER;
  *replica = nullptr;
  if (!guid) return E_INVALIDARG;
  const HRESULT hr = LoadWhileEmpty();
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IWorkspaceReplicaCache, [&] {
    for (auto &entry : *cache_) {
      BString cachedGuid;
      // Replicas without a GUID are passed over, so an empty search text finds nothing instead of
      // the first of them.
      if (FAILED(entry.value->GetReplicaGuid(&cachedGuid)) || cachedGuid.Length() == 0) continue;
      if (String(cachedGuid).CompareNoCase(guid) == 0) {
        *replica = InterfacePtr<IReplica>(entry.value).Detach();
        return S_OK;
      }
    }
    return S_FALSE;
  });
}

HRESULT WorkspaceReplicaStore::RefreshReplicas() {
  // The old entries go before the new load, so a failed refresh leaves the cache empty and not
  // loaded, and the next find tries to load again.
  ClearReplicaCache();
  const HRESULT hr = LoadReplicaCache(workspace_replica_store::kAllRoles);
  return FAILED(hr) ? hr : S_OK;
}
