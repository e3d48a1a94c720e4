/*
 * Answers the calls made on a workspace object largely by delegation: to members it owns (three
 * weak dataset caches, the domain store, the extension list) or, through WithSelf, to free
 * functions that take the workspace as their first argument. The system-table caches have a life
 * cycle of their own: creation fills one slot per kind, and the dataset-name lookups read slots 0,
 * 1 and 4 without loading them, so they answer S_FALSE until a caller has created the cache.
 * GuardOutOfMemory turns a bad_alloc from string and list work into an HRESULT, since callers
 * across an interface expect no exception.
 */
#include "workspace/workspace_base.h"

#include <new>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/release_checks.h"
#include "interfaces/datasets.h"
#include "interfaces/events.h"
#include "system/text.h"
#include "wendle/duplicable.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/dataset_deletion.h"
#include "workspace/system_table_caches.h"
#include "workspace/system_table_schema.h"
#include "workspace/topology_maintenance.h"

namespace {

// Sets a non-null out-pointer to null and answers `code`: the fixed answers of IDataset.
template <class T>
HRESULT AnswerWithNull(HRESULT code, T** out) noexcept {
  if (out) *out = nullptr;
  return code;
}

bool IsSystemTableCacheKind(LONG kind) noexcept { return kind >= 0 && kind < kSystemTableCacheKinds; }

// ResolveStoredName of the name-keyed cache `cache` (held as its own interface I); S_FALSE without
// a cache.
template <class I>
HRESULT ResolveCachedName(const InterfacePtr<IUnknown>& cache, BSTR name, BSTR* stored) {
  if (!cache) return S_FALSE;
  return static_cast<I*>(cache.Get())->ResolveStoredName(name, stored);
}

// GetNameByID of the name-keyed cache `cache`; S_FALSE without a cache.
template <class I>
HRESULT CachedNameOfID(const InterfacePtr<IUnknown>& cache, LONG id, BSTR* name) {
  if (!cache) return S_FALSE;
  return static_cast<I*>(cache.Get())->GetNameByID(id, name);
}

// Whether the geodatabase's release is 1.3 with bug-fix -1 or later, the releases whose files have
// the topology tables: the dictionary's answer (E_INVALIDARG for a release not known; the failure
// of the read).
HRESULT HasTopologyTables(IWorkspace* workspace, VARIANT_BOOL* has) {
  return IsReleaseAtLeast(workspace, 1, 3, -1, has);
}

}  // namespace

// Runs while the members still exist. Dropping this object's share of systemTableLink_ would not
// be enough, since each loaded cache was handed the shared link and may outlive the workspace;
// clearing the one object they share cuts them all off at once.
WorkspaceBase::~WorkspaceBase() {
  // Caches that callers still hold must not reach this workspace from now on.
  if (systemTableLink_) systemTableLink_->Clear();
  // Replicas that callers still hold must not reach this workspace either.
  if (replicaStore_) replicaStore_->UnbindWorkspace();
}

// IWorkspace

HRESULT WorkspaceBase::ConnectionProperties(IPropertyCollection** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  // With no properties held the query yields a null pointer as well, so the one test below covers
  // both a workspace not yet connected and a set that cannot be duplicated.
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(connectionProperties_);
  if (!duplicable) return E_FAIL;
  InterfacePtr<IUnknown> copy;
  const HRESULT hr = duplicable->Duplicate(copy.Reset());
  if (FAILED(hr)) return hr;
  return copy->QueryInterface(IID_IPropertyCollection, reinterpret_cast<void**>(properties));
}

HRESULT WorkspaceBase::WorkspaceFactory(IWorkspaceProviderFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = factory_.Get();
  if (*factory) (*factory)->AddRef();
  return S_OK;
}

HRESULT WorkspaceBase::PathName(BSTR* path) { return HandOutText(path_, path); }

// IWorkspaceDatasetEvents (the name checks, the move and the object set:
// workspace_base_operations.cpp)

HRESULT WorkspaceBase::NotifyDatasetCreated(IDataset* dataset) {
  return GuardOutOfMemory(IID_IWorkspaceDatasetEvents, [&] { return extensions_.NotifyDatasetCreated(dataset); });
}

HRESULT WorkspaceBase::NotifyDatasetRenamed(IDataset* dataset, BSTR oldName, BSTR newName) {
  return GuardOutOfMemory(IID_IWorkspaceDatasetEvents,
                          [&] { return extensions_.NotifyDatasetRenamed(dataset, oldName, newName); });
}

HRESULT WorkspaceBase::NotifyDatasetDeleted(IDataset* dataset) {
  return GuardOutOfMemory(IID_IWorkspaceDatasetEvents, [&] { return extensions_.NotifyDatasetDeleted(dataset); });
}

// IWorkspaceExtensionsHost

HRESULT WorkspaceBase::FindExtension(IUID* classId, IUnknown** extension) {
  return extensions_.Find(classId, extension);
}
HRESULT WorkspaceBase::GetExtensionCount(LONG* count) { return HandOutValue(extensions_.Count(), count); }
HRESULT WorkspaceBase::GetExtension(LONG index, IUnknown** extension) { return extensions_.At(index, extension); }

HRESULT WorkspaceBase::RegisterExtension(BSTR name, IUID* classId) {
  const HRESULT hr = RequireGeodatabaseAdministrator();
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IWorkspaceExtensionsHost,
                          [&] { return extensions_.RegisterExtension(static_cast<IWorkspace*>(this), name, classId); });
}

HRESULT WorkspaceBase::UnregisterExtension(IUID* classId) {
  const HRESULT hr = RequireGeodatabaseAdministrator();
  return FAILED(hr) ? hr : DeleteExtensionRecord(static_cast<IWorkspace*>(this), classId);
}

// Both registration calls pass through here before they go on to the extension records. The base's
// IsGeodatabaseAdministrator answers FALSE, so a provider that does not override it refuses every
// registration and removal.
HRESULT WorkspaceBase::RequireGeodatabaseAdministrator() {
  VARIANT_BOOL administrator = VARIANT_FALSE;
  const HRESULT hr = IsGeodatabaseAdministrator(&administrator);
  if (FAILED(hr)) return hr;
  return administrator ? S_OK
                       : ReportError(kExtensionRegistrationNeedsAdministrator, &IID_IWorkspaceExtensionsHost, nullptr);
}

// IDataset

HRESULT WorkspaceBase::BrowseName(BSTR* name) { return HandOutText(category_, name); }

HRESULT WorkspaceBase::SetBrowseName(BSTR name) {
  return GuardOutOfMemory(IID_IDataset, [&] {
    category_ = TextOf(name);
    return S_OK;
  });
}

HRESULT WorkspaceBase::Type(LONG* type) { return HandOutValue(kDatasetTypeWorkspace, type); }
HRESULT WorkspaceBase::Subsets(IEnumDataset** subsets) { return DatasetsOfType(kDatasetTypeAny, subsets); }
HRESULT WorkspaceBase::Workspace(IWorkspace** workspace) { return AnswerWithNull(kOperationNotSupported, workspace); }
HRESULT WorkspaceBase::PropertySet(IPropertyCollection** properties) { return AnswerWithNull(E_NOTIMPL, properties); }
HRESULT WorkspaceBase::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }

HRESULT WorkspaceBase::Copy(BSTR copyName, IWorkspace*, IDataset** copy) {
  return AnswerWithNull(copyName ? kOperationNotSupported : E_POINTER, copy);
}

HRESULT WorkspaceBase::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT WorkspaceBase::Delete() { return kOperationNotSupported; }
HRESULT WorkspaceBase::CanRename(VARIANT_BOOL* can) { return HandOutFlag(true, can); }

// IWorkspaceDatasetMaintenance

HRESULT WorkspaceBase::DeleteDatasetByName(IDatasetMoniker* name) {
  // The :: matters in these calls: inside the class the bare name finds the member itself, which
  // hides the free function of the same name.
  return WithSelf(&::DeleteDatasetByName, name, SupportsSystemTables());
}

HRESULT WorkspaceBase::ObjectFlag(IUnknown* object, VARIANT_BOOL* flag) {
  return object ? HandOutFlag(false, flag) : E_POINTER;
}

HRESULT WorkspaceBase::CanChangeDatasetEx(INameMoniker* name, VARIANT_BOOL* can) { return CanChangeDataset(name, can); }
HRESULT WorkspaceBase::ReservedMaintenance1() { return ReturnNotImplemented(); }
HRESULT WorkspaceBase::ReservedMaintenance2() { return ReturnNotImplemented(); }
HRESULT WorkspaceBase::ReservedMaintenance3() { return ReturnNotImplemented(); }

// IWorkspaceObjectCache

HRESULT WorkspaceBase::FindCachedFeatureDataset(BSTR name, IUnknown** dataset) {
  return featureDatasetCache_.Find(name, dataset);
}
HRESULT WorkspaceBase::AddCachedFeatureDataset(BSTR name, IUnknown* dataset) {
  return featureDatasetCache_.Add(name, dataset);
}
HRESULT WorkspaceBase::RemoveCachedFeatureDataset(BSTR name) { return featureDatasetCache_.Remove(name); }
HRESULT WorkspaceBase::FindCachedClass(BSTR name, IUnknown** objectClass) { return classCache_.Find(name, objectClass); }
HRESULT WorkspaceBase::AddCachedClass(BSTR name, IUnknown* objectClass) { return classCache_.Add(name, objectClass); }
HRESULT WorkspaceBase::RemoveCachedClass(BSTR name) { return classCache_.Remove(name); }
HRESULT WorkspaceBase::FindCachedRelationshipClass(BSTR name, IUnknown** relationshipClass) {
  return relationshipClassCache_.Find(name, relationshipClass);
}
HRESULT WorkspaceBase::AddCachedRelationshipClass(BSTR name, IUnknown* relationshipClass) {
  return relationshipClassCache_.Add(name, relationshipClass);
}
HRESULT WorkspaceBase::RemoveCachedRelationshipClass(BSTR name) { return relationshipClassCache_.Remove(name); }

HRESULT WorkspaceBase::FindCachedOther(BSTR name, IUnknown** object) {
  if (object) *object = nullptr;
  return name && object ? S_FALSE : E_POINTER;
}

// IWorkspaceExtensionDatasets

HRESULT WorkspaceBase::GetExtensionPrivateClassNames(IEnumBSTR** names) { return extensions_.PrivateClassNames(names); }

HRESULT WorkspaceBase::IsTableNameInList(IEnumBSTR* names, BSTR name, VARIANT_BOOL* inList) {
  return WorkspaceExtensionList::IsTableNameInList(static_cast<ISqlNameRules*>(this), names, name, inList);
}

// IWorkspaceDomainStore

HRESULT WorkspaceBase::AddDomain(IAttributeDomain* domain, LONG* id) {
  // The three operations that change domains (add, delete, alter) also pass
  // SupportsSystemTables(), asked anew at each call because it is virtual and a provider may
  // answer differently; the lookups and the loaders go without it.
  return domainStore_.AddDomain(this, SupportsSystemTables(), domain, id);
}
HRESULT WorkspaceBase::CanDeleteDomain(BSTR name, VARIANT_BOOL* can) { return domainStore_.CanDeleteDomain(this, name, can); }
HRESULT WorkspaceBase::DeleteDomain(BSTR name) { return domainStore_.DeleteDomain(this, SupportsSystemTables(), name); }
HRESULT WorkspaceBase::EnumDomains(IDomainEnumerator** domains) { return domainStore_.EnumDomains(this, domains); }
HRESULT WorkspaceBase::FindDomain(BSTR name, IAttributeDomain** domain) {
  return domainStore_.FindDomain(this, name, domain);
}
HRESULT WorkspaceBase::EnumDomainsByFieldType(LONG fieldType, IDomainEnumerator** domains) {
  return domainStore_.EnumDomainsByFieldType(this, fieldType, domains);
}
HRESULT WorkspaceBase::AlterDomain(IAttributeDomain* domain) {
  return domainStore_.AlterDomain(this, SupportsSystemTables(), domain);
}

HRESULT WorkspaceBase::LoadDomainCache() { return domainStore_.LoadDomainCache(this); }
HRESULT WorkspaceBase::LoadRangeDomains() { return domainStore_.LoadRangeDomains(this); }
HRESULT WorkspaceBase::LoadCodedValueDomains() { return domainStore_.LoadCodedValueDomains(this); }
HRESULT WorkspaceBase::LoadStringDomains() { return domainStore_.LoadStringDomains(this); }

// IWorkspaceSetup

HRESULT WorkspaceBase::SetWorkspaceFactory(IWorkspaceProviderFactory* factory) {
  factory_.Assign(factory);
  return S_OK;
}

HRESULT WorkspaceBase::SetPathName(BSTR path) {
  return GuardOutOfMemory(IID_IWorkspaceSetup, [&] {
    path_ = TextOf(path);
    return S_OK;
  });
}

// IDatasetDeletion (the replica interfaces: workspace_base_replicas.cpp; column delimiting and class
// registration: workspace_base_operations.cpp; ILogicalNetworkForward: workspace_base_network.cpp)

HRESULT WorkspaceBase::DeleteDataset(BSTR name, LONG datasetType) {
  return WithSelf(&::DeleteDataset, name, datasetType);
}

// IGeodatabaseReleaseInfo

HRESULT WorkspaceBase::ReleaseFlag(VARIANT_BOOL* flag) { return HandOutFlag(false, flag); }

HRESULT WorkspaceBase::UnsupportedOperation() {
  return ReportError(kOperationNotSupported, &IID_IGeodatabaseReleaseInfo, nullptr);
}

// ISystemTableAccess

HRESULT WorkspaceBase::GetSystemTableCache(LONG kind, ISystemTableCache** cache) {
  if (!cache) return E_POINTER;
  *cache = nullptr;
  // The range test has to come first, because the second operand indexes the array with the
  // caller's kind. For kind 12 the || stops before systemTableCaches_[12] is read.
  if (!IsSystemTableCacheKind(kind) || !systemTableCaches_[kind]) return S_FALSE;
  return systemTableCaches_[kind]->QueryInterface(IID_ISystemTableCache, reinterpret_cast<void**>(cache));
}

HRESULT WorkspaceBase::CreateSystemTableCache(LONG kind) {
  // The old cache goes first, so when the load below fails the slot is empty and lookups answer
  // S_FALSE instead of serving rows from before. Calling this with an unchecked kind does no harm,
  // as DropSystemTableCache tests the range itself.
  DropSystemTableCache(kind);
  if (!IsSystemTableCacheKind(kind)) return E_FAIL;
  // One link serves every kind: it is made with the first cache and kept when caches are dropped,
  // so the destructor has a single object to clear.
  if (!systemTableLink_) {
    try {
      systemTableLink_ = std::make_shared<SystemTableWorkspaceLink>(static_cast<IWorkspace*>(this));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  ObjectRef cache(NewSystemTableCache(kind));
  if (!cache) return E_OUTOFMEMORY;
  // Loading comes before the slot is filled. A cache whose read fails is never stored, so no
  // lookup can meet a half-loaded one.
  const HRESULT hr = static_cast<SystemTableRowArray*>(cache.get())->Load(systemTableLink_);
  if (FAILED(hr)) return hr;
  cache->InnerUnknown()->QueryInterface(SystemTableCacheInterface(kind),
                                        reinterpret_cast<void**>(systemTableCaches_[kind].Reset()));
  return S_OK;
}

HRESULT WorkspaceBase::DropSystemTableCache(LONG kind) {
  if (IsSystemTableCacheKind(kind)) systemTableCaches_[kind].Release();
  return S_OK;
}

HRESULT WorkspaceBase::CreateAllSystemTableCaches() {
  // Holds the code of the last kind that failed; a later success does not clear it. If kinds 2 and
  // 5 fail, all of 0 to 6 are still tried and the answer is kind 5's code, while the kinds that
  // loaded stay in their slots.
  HRESULT latest = S_OK;
  const auto create = [&](LONG first, LONG last) {
    for (LONG kind = first; kind <= last; ++kind) {
      const HRESULT hr = CreateSystemTableCache(kind);
      if (FAILED(hr)) latest = hr;
    }
  };
  create(0, 6);
  VARIANT_BOOL topologies = VARIANT_FALSE;
  const HRESULT hr = HasTopologyTables(static_cast<IWorkspace*>(this), &topologies);
  if (FAILED(hr)) return hr;
  if (topologies) create(7, 9);
  return latest;
}

HRESULT WorkspaceBase::DropAllSystemTableCaches() {
  // Kinds 0 to 6 go before the release is read, so they are dropped even when that read fails; 7
  // to 9 keep what they hold in that case.
  for (LONG kind = 0; kind <= 6; ++kind) DropSystemTableCache(kind);
  VARIANT_BOOL topologies = VARIANT_FALSE;
  const HRESULT hr = HasTopologyTables(static_cast<IWorkspace*>(this), &topologies);
  if (FAILED(hr)) return hr;
  if (topologies)
    for (LONG kind = 7; kind <= 9; ++kind) DropSystemTableCache(kind);
  return S_OK;
}

HRESULT WorkspaceBase::FindCachedDatasetName(BSTR table, BSTR name, BSTR* stored) {
  if (!stored) return E_POINTER;
  if (!table || !name) return S_FALSE;
  if (_wcsicmp(table, GDB_RelClasses::kTable) == 0)
    return ResolveCachedName<IRelClassesTableCache>(systemTableCaches_[4], name, stored);
  if (_wcsicmp(table, GDB_FeatureDataset::kTable) == 0)
    return ResolveCachedName<IFeatureDatasetTableCache>(systemTableCaches_[0], name, stored);
  // Joins two reasons for S_FALSE. Without the object-class cache the system-table fallback below
  // is not tried either, so a system table's name is resolved only once kind 1 has been created.
  if (_wcsicmp(table, GDB_ObjectClasses::kTable) != 0 || !systemTableCaches_[1]) return S_FALSE;
  const HRESULT hr = ResolveCachedName<IObjectClassesTableCache>(systemTableCaches_[1], name, stored);
  // Only S_FALSE, a name the cache does not know, goes on to the fallback; a found name and a
  // failure both return here, so an error is not masked by a system-table match.
  if (hr != S_FALSE) return hr;
  return GuardOutOfMemory(IID_ISystemTableAccess, [&] { return QualifiedSystemTableNamed(name, stored); });
}

HRESULT WorkspaceBase::QualifiedSystemTableNamed(BSTR name, BSTR* stored) {
  // Only the table part decides the match: of a name such as a.b.T just T is compared, and the
  // database and owner the caller gave are not used again. *stored is built from the list's
  // spelling of the table, not from the caller's.
  BString database, owner, tablePart;
  SplitQualifiedName(name, &database, &owner, &tablePart);
  for (BSTR systemTable : SystemTableNameList) {
    // A name that yields no table part leaves tablePart null, which _wcsicmp must not be given, so
    // the empty text takes its place.
    if (_wcsicmp(tablePart ? static_cast<BSTR>(tablePart) : u"", systemTable) != 0) continue;
    QualifySystemTableName(systemTable, stored);  // its own answer is not looked at
    return S_OK;
  }
  return S_FALSE;
}

HRESULT WorkspaceBase::FindCachedDatasetNameByID(BSTR table, LONG id, BSTR* stored) {
  if (!stored) return E_POINTER;
  if (!table) return S_FALSE;
  if (_wcsicmp(table, GDB_FeatureDataset::kTable) == 0)
    return CachedNameOfID<IFeatureDatasetTableCache>(systemTableCaches_[0], id, stored);
  // Unlike the search by name, an ID that the object-class cache does not know gets no second try
  // among the system tables: the cache's own answer is returned.
  if (_wcsicmp(table, GDB_ObjectClasses::kTable) == 0)
    return CachedNameOfID<IObjectClassesTableCache>(systemTableCaches_[1], id, stored);
  if (_wcsicmp(table, GDB_RelClasses::kTable) == 0)
    return CachedNameOfID<IRelClassesTableCache>(systemTableCaches_[4], id, stored);
  return S_FALSE;
}

// IWorkspaceFlagSet, IWorkspaceFlagQuery

HRESULT WorkspaceBase::SetWorkspaceFlag() {
  flag_ = VARIANT_TRUE;
  return S_OK;
}

HRESULT WorkspaceBase::WorkspaceFlag(VARIANT_BOOL* flag) { return HandOutValue(flag_, flag); }

// The class's own operations

HRESULT WorkspaceBase::IsGeodatabaseAdministrator(VARIANT_BOOL* administrator) {
  return HandOutFlag(false, administrator);
}

bool WorkspaceBase::SupportsSystemTables() { return true; }

// Dataset deletion and topology maintenance

HRESULT WorkspaceBase::DeleteFeatureDataset(BSTR name) { return WithSelf(&::DeleteFeatureDataset, name); }
HRESULT WorkspaceBase::DeleteObjectClass(BSTR name) { return WithSelf(&::DeleteObjectClass, name); }
HRESULT WorkspaceBase::DeleteGeometricNetwork(BSTR name) { return WithSelf(&::DeleteGeometricNetwork, name); }
HRESULT WorkspaceBase::DeleteTopology(BSTR name) { return WithSelf(&::DeleteTopology, name); }
HRESULT WorkspaceBase::DeleteRelationshipClass(BSTR name) { return WithSelf(&::DeleteRelationshipClass, name); }
HRESULT WorkspaceBase::DropTopologyTables(BSTR name) { return WithSelf(&::DropTopologyTables, name); }
HRESULT WorkspaceBase::LookupTopologyIDByName(BSTR name, LONG* id) {
  return WithSelf(&::LookupTopologyIDByName, name, id);
}
HRESULT WorkspaceBase::DeleteTopologyRecords(BSTR name) { return WithSelf(&::DeleteTopologyRecords, name); }
HRESULT WorkspaceBase::DeleteTopologyRules(LONG topologyId) { return WithSelf(&::DeleteTopologyRules, topologyId); }

// std::type_identity_t keeps args out of template deduction, so Args comes from the operation's
// signature alone and each argument converts to the parameter type. Deducing from both would fail
// to compile as soon as the two differ, for instance with nullptr passed for a BSTR. The local
// reference is released only after the operation has answered; as that release may end this
// object, no member may be used past the call.
template <class... Args>
HRESULT WorkspaceBase::WithSelf(HRESULT (*operation)(IWorkspace*, Args...), std::type_identity_t<Args>... args) {
  const InterfacePtr<IWorkspace> self(static_cast<IWorkspace*>(this));  // alive through the call
  return operation(self.Get(), args...);
}

std::vector<InterfacePtr<IUnknown>> WorkspaceBase::CachedObjects(CachedKind kind) const {
  const WeakObjectCache& cache = kind == CachedKind::kFeatureDatasets ? featureDatasetCache_
                                 : kind == CachedKind::kClasses       ? classCache_
                                                                      : relationshipClassCache_;
  // Built as a snapshot with references so that the caller can work on the objects after the walk:
  // calling into one may add or remove cache entries, which must not happen while the cache itself
  // is being walked.
  std::vector<InterfacePtr<IUnknown>> objects;
  objects.reserve(size_t(cache.Count()));
  // AnyOf serves as a plain loop here: the lambda answers false each time, so the walk does not
  // stop early and its result is of no use.
  cache.AnyOf([&](IUnknown* object) {
    objects.emplace_back(object);  // a live object: each leaves its cache before it goes
    return false;
  });
  return objects;
}

bool WorkspaceBase::HasNetworksOrTopologies(LONG datasetType) {
  // Other types leave before the walk, which lets the lambda treat everything that is not a
  // geometric network as a topology.
  if (datasetType != kDatasetTypeGeometricNetwork && datasetType != kDatasetTypeTopology) return false;
  // The first dataset with a non-zero answer ends the walk. With three cached datasets, one
  // lacking the interface, one answering 0 and one answering 2, the result is true at the third. A
  // feature dataset that is not in the cache is not asked, so false does not mean that the
  // geodatabase has none.
  return featureDatasetCache_.AnyOf([&](IUnknown* dataset) {
    LONG present = 0;
    if (datasetType == kDatasetTypeGeometricNetwork) {
      auto networks = InterfacePtr<IDatasetNetworks>::ConstructQuery(dataset);
      return networks && SUCCEEDED(networks->QueryNetworkPresence(&present)) && present != 0;
    }
    auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
    return topologies && SUCCEEDED(topologies->CountTopologies(&present)) && present != 0;
  });
}

// The workspace extensions

HRESULT WorkspaceBase::LoadWorkspaceExtensions() {
  // The list of member pointers fixes the order in one place. A failure stops the walk without
  // undoing anything: if LoadRegisteredExtensions fails, no step here takes out what
  // LoadCategoryExtensions loaded, and the topology extension is not tried.
  for (HRESULT (WorkspaceBase::*load)() :
       {&WorkspaceBase::LoadCategoryExtensions, &WorkspaceBase::LoadRegisteredExtensions,
        &WorkspaceBase::LoadTopologyExtension}) {
    const HRESULT hr = (this->*load)();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WorkspaceBase::LoadCategoryExtensions() {
  return GuardOutOfMemory(IID_IWorkspace,
                          [&] { return extensions_.LoadCategoryExtensions(static_cast<IWorkspace*>(this)); });
}

HRESULT WorkspaceBase::LoadRegisteredExtensions() {
  return GuardOutOfMemory(IID_IWorkspace,
                          [&] { return extensions_.LoadRegisteredExtensions(static_cast<IWorkspace*>(this)); });
}

HRESULT WorkspaceBase::LoadTopologyExtension() {
  return GuardOutOfMemory(IID_IWorkspace,
                          [&] { return extensions_.LoadTopologyExtension(static_cast<IWorkspace*>(this)); });
}

HRESULT WorkspaceBase::LoadExtension(BSTR name, BSTR classIdText, IUID* classId) {
  return GuardOutOfMemory(IID_IWorkspaceExtensionsHost, [&] {
    return extensions_.LoadExtension(static_cast<IWorkspace*>(this), name, classIdText, classId);
  });
}

HRESULT WorkspaceBase::CollectExtensionTableNames(StringArray& names) {
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    extensions_.CollectTableNames(&names);
    return S_OK;
  });
}

// The destructor above does not call this, so the provider has to, while the workspace can still
// be used.
HRESULT WorkspaceBase::ShutdownExtensions() { return extensions_.Shutdown(); }

// The member pointer selects both the event and the interface: these seven events reach extensions
// through IWorkspaceChangeSink, the Ex events through IWorkspaceChangeSinkEx. An extension that
// answers just one of the two gets only that one's events.
HRESULT WorkspaceBase::FireWorkspaceChange1(LONG value) {
  return extensions_.TellAll(&IWorkspaceChangeSink::WorkspaceChange1, value);
}

HRESULT WorkspaceBase::FireWorkspaceChange2(LONG value) {
  return extensions_.TellAll(&IWorkspaceChangeSink::WorkspaceChange2, value);
}

HRESULT WorkspaceBase::FireWorkspaceChange3() { return extensions_.TellAll(&IWorkspaceChangeSink::WorkspaceChange3); }

HRESULT WorkspaceBase::FireWorkspaceChange4() { return extensions_.TellAll(&IWorkspaceChangeSink::WorkspaceChange4); }

HRESULT WorkspaceBase::FireWorkspaceChange5() { return extensions_.TellAll(&IWorkspaceChangeSink::WorkspaceChange5); }

HRESULT WorkspaceBase::FireWorkspaceChange6() { return extensions_.TellAll(&IWorkspaceChangeSink::WorkspaceChange6); }

HRESULT WorkspaceBase::FireWorkspaceChange7() { return extensions_.TellAll(&IWorkspaceChangeSink::WorkspaceChange7); }

HRESULT WorkspaceBase::FireWorkspaceChangeEx1(intptr_t first, VARIANT_BOOL* stop, intptr_t third) {
  // The flag behind stop is shared by the whole walk and is not reset here. The caller has to set
  // it to VARIANT_FALSE first; were it VARIANT_TRUE on entry, the walk would end after the first
  // extension that leaves it alone.
  const bool everyOne = extensions_.TellEach<IWorkspaceChangeSinkEx>([&](IWorkspaceChangeSinkEx* sink) {
    sink->WorkspaceChangeEx1(first, stop, third);
    // Tested after the call, so the extension that asks to stop has itself been told. If the
    // second of three sets *stop, the third hears nothing and the answer is S_FALSE. The
    // comparison is with VARIANT_TRUE (-1) exactly, so a 1 does not stop the walk, and with a null
    // stop no extension can.
    return !stop || *stop != VARIANT_TRUE;
  });
  return everyOne ? S_OK : S_FALSE;
}

// Takes no stop flag, so unlike FireWorkspaceChangeEx1 no extension can keep the event from those
// after it.
HRESULT WorkspaceBase::FireWorkspaceChangeEx2(intptr_t first, intptr_t second) {
  return extensions_.TellAll(&IWorkspaceChangeSinkEx::WorkspaceChangeEx2, first, second);
}

HRESULT WorkspaceBase::FireWorkspaceChangeEx3() {
  return extensions_.TellAll(&IWorkspaceChangeSinkEx::WorkspaceChangeEx3);
}

HRESULT WorkspaceBase::FireWorkspaceChangeEx4(intptr_t first, intptr_t second) {
  return extensions_.TellAll(&IWorkspaceChangeSinkEx::WorkspaceChangeEx4, first, second);
}
