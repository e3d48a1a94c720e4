// FeatureDatasetBase: the member lists (loaded from the system tables without opening anything),
// the lazy opening of a member and its binding to the dataset's network, topology, edit session and
// context, and the class and network lookups with the containers' class enumerators.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "datasets/container_item_enumerator.h"
#include "datasets/feature_dataset_base.h"
#include "datasets/kes_object_classes.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/network.h"
#include "interfaces/topology.h"
#include "interfaces/workspace_extensions.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/uid.h"
#include "workspace/system_table_schema.h"

namespace {

constexpr LONG kObjectClassesCache = 1;  // the system-table cache of GDB_ObjectClasses
constexpr LONG kSimpleFeatureType = 1;
constexpr std::u16string_view kTopologyTablePrefix = u"T_";

// `member` with a new reference into *out. S_OK.
template <class I>
HRESULT HandOutMember(I* member, I** out) noexcept {
  member->AddRef();
  *out = member;
  return S_OK;
}

// Inclusive range: 7, 8, 9 and 10 send a member to BindToNetwork, while 6 and 11 do not.
bool IsNetworkFeatureType(LONG featureType) { return featureType >= 7 && featureType <= 10; }

// The rows of the cached GDB_ObjectClasses of `datasetId`, appended as ListNamedRows does.
HRESULT AppendCachedMemberRows(IObjectClassesTableCache* cache, ISqlNameRules* rules, LONG datasetId,
                               StringArray* names, BaseArray<LONG>* ids) {
  InterfacePtr<IEnumSystemTableRow> rows;
  HRESULT hr = cache->EnumByDataset(datasetId, rows.Reset());
  if (FAILED(hr)) return hr;
  if (!rows) return S_OK;
  using Columns = GDB_ObjectClasses;
  LONG positions[4];
  // AppendNamedRow takes the positions by index, so ID, database, owner and name must stay in this
  // order.
  const BSTR columns[4] = {Columns::ID, Columns::DatabaseName, Columns::Owner, Columns::Name};
  for (int i = 0; i < 4; ++i)
    if (FAILED(hr = rows->FindField(columns[i], &positions[i]))) return hr;
  InterfacePtr<IRowValues> row;
  while ((hr = rows->Next(row.Reset())) == S_OK)
    if (FAILED(hr = AppendNamedRow(rules, row.Get(), positions, names, ids))) return hr;
  return FAILED(hr) ? hr : S_OK;
}

// The class `member` as IGeometryClass into *featureClass. S_OK; 0x80040203 (reported against
// IFeatureDataset) for a member that is no feature class.
HRESULT HandOutFeatureClass(IUnknown* member, IGeometryClass** featureClass) {
  if (SUCCEEDED(member->QueryInterface(IID_IGeometryClass, reinterpret_cast<void**>(featureClass)))) return S_OK;
  return ReportError(kOperationNotSupported, &IID_IFeatureDataset, nullptr);
}

// Whether the member name `stored` (as the dataset's records or the member itself give it) names
// the dataset `qualified` (a name `naming` qualified), ignoring case. `stored` is qualified the same
// way first, since a workspace may name the datasets it makes without the owner its qualification
// adds; a stored name it cannot qualify is compared as it is.
bool NamesDataset(ISystemTableNaming* naming, BSTR stored, BSTR qualified) {
  BString storedQualified;
  if (!naming || FAILED(naming->QualifyDatasetName(stored, &storedQualified))) {
    SetErrorInfo(0, nullptr);
    return _wcsicmp(stored, qualified) == 0;
  }
  // With `stored` as Roads and `qualified` as gis.ROADS, qualification can turn the first into
  // gis.Roads, and the two then match; compared directly they would differ.
  return _wcsicmp(storedQualified, qualified) == 0;
}

}  // namespace

// ---- Loading ----

HRESULT FeatureDatasetBase::LoadMemberClasses(const String&, LONG datasetId) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
  if (!rules) return E_NOINTERFACE;
  StringArray names;
  BaseArray<LONG> ids(16);
  HRESULT hr;
  // Both branches fill the same two arrays, from the cached system table when the workspace has
  // one and otherwise by a query of the table, so the loop below need not know the source.
  if (auto cache = SystemTableCacheOf<IObjectClassesTableCache>(workspace_.Get(), kObjectClassesCache)) {
    hr = AppendCachedMemberRows(cache.Get(), rules.Get(), datasetId, &names, &ids);
  } else {
    auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
    hr = ListNamedRowsOfDataset(workspace.Get(), GDB_ObjectClasses::kTable, datasetId, &names, &ids);
  }
  // A failed load can stop with one array longer than the other. With three IDs and two names,
  // only two members are added; an ID without its name would shift every later pair. The null
  // object leaves each member to be opened on demand.
  for (LONG i = 0; i < ids.count && i < names.Count(); ++i) {  // the complete entries of a failed load too
    classNames_.Add(names[i]);
    classIds_.Add(ids[i]);
    classObjects_.Add(nullptr);
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT FeatureDatasetBase::LoadNetworkList() {
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  StringArray names;
  BaseArray<LONG> ids(16);
  const HRESULT hr = ListNamedRowsOfDataset(workspace.Get(), GDB_GeomNetworks::kTable, datasetId_, &names, &ids);
  for (LONG i = 0; i < ids.count && i < names.Count(); ++i) {
    networkNames_.Add(names[i]);
    networkIds_.Add(ids[i]);
    networkObjects_.Add(nullptr);
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT FeatureDatasetBase::AddOwnNamedClass() {
  InterfacePtr<IObjectClassSchema> opened;
  const HRESULT hr = OpenClassByName(BString(name_), 0, opened.Reset());
  return AddStandAloneClass(hr, opened.Get());
}

HRESULT FeatureDatasetBase::AddClassFromInfo(IUnknown* description) {
  InterfacePtr<IObjectClassSchema> opened;
  const HRESULT hr = OpenClassFromDescription(BString(name_), description, opened.Reset());
  return AddStandAloneClass(hr, opened.Get());
}

// Shared end of AddOwnNamedClass and AddClassFromInfo: the dataset gets a member that bears the
// dataset's own name and is already open. No class ID is listed for it, so the lookups by ID,
// which stop at the end of classIds_, do not reach it.
HRESULT FeatureDatasetBase::AddStandAloneClass(HRESULT opened, IObjectClassSchema* objectClass) {
  if (FAILED(opened)) return opened;
  if (!objectClass) return E_FAIL;
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(objectClass);
  if (!featureClass) {
    // A class that is no feature class is refused; if its opening linked it to an owner, that link
    // is cut before the object is given up.
    if (auto link = InterfacePtr<IOwnerDatasetLink>::ConstructQuery(objectClass)) link->SetOwnerDataset(nullptr);
    return E_FAIL;
  }
  featureClass = nullptr;
  classNames_.Add(name_);
  objectClass->AddRef();
  classObjects_.Add(objectClass);
  AttachOwnedMember(objectClass);
  return S_OK;
}

HRESULT FeatureDatasetBase::CountNetworkRecords(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  // An empty list answers 0 without a query. Otherwise the table is read again, so the result is
  // the number of records now and not the length of the list in memory; the null argument says
  // that IDs are not wanted.
  if (networkNames_.Count() == 0) return S_OK;
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  StringArray names;
  const HRESULT hr = ListNamedRowsOfDataset(workspace.Get(), GDB_GeomNetworks::kTable, datasetId_, &names, nullptr);
  if (FAILED(hr)) return hr;
  *count = names.Count();
  return S_OK;
}

// ---- Opening ----

void FeatureDatasetBase::AttachOwnedMember(IUnknown* member) noexcept {
  IOwnerDatasetLink* link = nullptr;
  if (FAILED(member->QueryInterface(IID_IOwnerDatasetLink, reinterpret_cast<void**>(&link))) || !link) return;
  IUnknown* owner = nullptr;
  const bool owned = SUCCEEDED(link->OwnerDataset(&owner)) && owner;
  if (owner) owner->Release();
  link->Release();
  if (owned) return;
  // The member's count passes to its owner, so only a member nobody else holds is attached: the
  // references others hold would otherwise be given back to the dataset.
  const ULONG count = member->AddRef();
  member->Release();
  // AddRef returns the new count, so 2 is the list's reference plus the one just added for the
  // test. A count of 3 means that someone else holds the member, which then stays unattached.
  if (count == 2) link->SetOwnerDataset(static_cast<IFeatureDataset*>(this));
}

// S_FALSE means that the member was open already and S_OK that this call opened it. The callers go
// on to their binding steps only on S_OK, so a member that was already open is not bound again.
HRESULT FeatureDatasetBase::OpenClassEntry(LONG index, bool requireFeatureClass) {
  if (classObjects_[index]) return S_FALSE;
  const BString className(classNames_[index]);
  InterfacePtr<IUnknown> entry;
  auto lookup = InterfacePtr<IOpenClassLookup>::ConstructQuery(workspace_);
  if (lookup && FAILED(lookup->FindOpenClass(BString(name_), className, entry.Reset()))) entry = nullptr;
  InterfacePtr<IObjectClassSchema> opened;
  HRESULT hr = entry ? OpenClassFromCachedEntry(entry.Get(), 1, opened.Reset())
                     : OpenClassByName(className, 1, opened.Reset());
  if (FAILED(hr)) return hr;
  if (!opened) return E_FAIL;
  // Tested before the entry is stored, so a member refused here stays unopened in the list and can
  // still be opened by OpenObjectClassAt, which has no such requirement.
  if (requireFeatureClass && !InterfacePtr<IGeometryClass>::ConstructQuery(opened))
    return ReportError(kOperationNotSupported, &IID_IFeatureDataset, nullptr);
  // Detach moves the reference into the list without raising the count, which AttachOwnedMember
  // examines next. From here on a nested call for the same index returns S_FALSE and so does not
  // open the class a second time during the binding.
  classObjects_[index] = opened.Detach();
  AttachOwnedMember(classObjects_[index]);
  return S_OK;
}

// Binds to the edit state only. The network and topology steps of BindOpenedClass are left out.
HRESULT FeatureDatasetBase::OpenClassAtPlain(LONG index) {
  HRESULT hr = OpenClassEntry(index, false);
  if (hr != S_OK) return hr;
  return BindToEditState(classObjects_[index]);
}

HRESULT FeatureDatasetBase::OpenObjectClassAt(LONG index) {
  const HRESULT hr = OpenClassEntry(index, false);
  return hr == S_OK ? BindOpenedClass(index) : hr;
}

HRESULT FeatureDatasetBase::OpenClassAt(LONG index) {
  const HRESULT hr = OpenClassEntry(index, true);
  return hr == S_OK ? BindOpenedClass(index) : hr;
}

// A member that is no feature class keeps a type of 0 and gets only the edit state. A type from 7
// to 10 also goes to its network, and a type of 1 to its topology. The edit state comes last,
// after either of them.
HRESULT FeatureDatasetBase::BindOpenedClass(LONG index) {
  HRESULT hr = S_OK;
  IObjectClassSchema* member = classObjects_[index];
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(member);
  LONG featureType = 0;
  if (featureClass && FAILED(hr = featureClass->FeatureType(&featureType))) return hr;
  if (IsNetworkFeatureType(featureType) && FAILED(hr = BindToNetwork(member))) return hr;
  if (featureType == kSimpleFeatureType && FAILED(hr = BindToTopology(featureClass.Get()))) return hr;
  return BindToEditState(member);
}

HRESULT FeatureDatasetBase::BindToNetwork(IUnknown* member) {
  auto info = InterfacePtr<INetworkClassInfo>::ConstructQuery(member);
  LONG networkId = -1;
  // A member that tells no network ID is left unbound and counts as success; the same holds below
  // when the ID is not among this dataset's networks.
  if (!info || FAILED(info->GeomNetworkID(&networkId))) return S_OK;
  for (LONG j = networkIds_.count - 1; j >= 0; --j) {
    if (networkIds_[j] != networkId) continue;
    // S_FALSE from an already open network passes the test, so the class is attached whether or
    // not the network had to be opened.
    HRESULT hr = OpenNetworkAt(j);
    if (FAILED(hr)) return hr;
    // The network takes the class just opened (its weights, and itself as the class's network).
    auto attach = InterfacePtr<INetworkMaintenance>::ConstructQuery(networkObjects_[j]);
    auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(member);
    if (!attach || !featureClass) return E_NOINTERFACE;
    return attach->AttachNetworkClass(featureClass.Get());
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::BindToTopology(IGeometryClass* member) {
  auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(member);
  LONG topologyId = -1;
  // An ID of -1 means that the class is in no topology. The test stands before the loading below,
  // so opening such a class does not cause the topologies to be loaded.
  if (!settings || FAILED(settings->GraphID(&topologyId)) || topologyId == -1) return S_OK;
  HRESULT hr;
  if (!topologiesLoaded_ && FAILED(hr = LoadTopologies())) return hr;
  for (LONG i = 0; i < topologyEntries_.count; ++i) {
    if (topologyEntries_[i]->topologyId != topologyId) continue;
    // Opening a topology can open classes of this dataset and so come back here. The guard keeps a
    // nested call from starting another opening; it is one flag for all entries, not one per
    // topology. It is cleared before the result is tested, so a failure code does not leave it
    // set.
    if (!openingGuard_) {
      openingGuard_ = true;
      hr = OpenTopologyEntry(i);
      openingGuard_ = false;
      if (FAILED(hr)) return hr;
    }
    // Still opening: its initialisation opens only the topology's own tables, which a class held
    // elsewhere (an edit session's) may still carry marked with the topology's ID; they are no
    // members to bind.
    if (!topologyEntries_[i]->topology) return S_OK;
    auto definition = InterfacePtr<ITopologyDefinition>::ConstructQuery(topologyEntries_[i]->topology);
    if (!definition) return E_NOINTERFACE;
    return definition->ReloadMemberSettings(member);
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::BindToEditState(IUnknown* member) {
  if (FAILED(JoinEditSession(member))) return E_FAIL;
  if (contextFlag_) {
    auto link = InterfacePtr<IEditContextLink>::ConstructQuery(member);
    if (!link || FAILED(link->AttachEditContext(contextObject_.Get()))) return E_FAIL;
  }
  return S_OK;
}

// Returns as OpenClassEntry does: S_FALSE for a network already open, S_OK for one opened now.
// BindToNetwork, NetworkByIndex and NetworkByName all come through here, so they share the one
// object held in the list.
HRESULT FeatureDatasetBase::OpenNetworkAt(LONG index) {
  if (networkObjects_[index]) return S_FALSE;
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = network.CreateInstance(CLSID_GeometricNetwork, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  Variant noParameter(LONG(-1));
  hr = network->OpenNetworkWithoutKeyword(static_cast<IFeatureDataset*>(this), networkIds_[index],
                                          BString(networkNames_[index]), noParameter, VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  networkObjects_[index] = network.Detach();
  IGeometricNetworkAccess* opened = networkObjects_[index];
  if (FAILED(JoinEditSession(opened))) return E_FAIL;
  if (auto locks = InterfacePtr<ISchemaLockControl>::ConstructQuery(opened))
    if (FAILED(hr = locks->ChangeSchemaLock(kSchemaLockShared))) return hr;
  return S_OK;
}

// ---- Lookups ----

bool FeatureDatasetBase::IsOpenedAndDeleted(LONG index) const noexcept {
  // A member not yet opened has no object to ask and counts as present; the test never opens one.
  return classObjects_[index] && IsDeletedDataset(classObjects_[index]);
}

bool FeatureDatasetBase::IsTopologyTable(const String& qualifiedName) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
  BString database, owner, table;
  // Every step that fails answers false, so a name that cannot be checked is treated as an
  // ordinary member.
  if (!rules || FAILED(rules->SplitQualifiedName(BString(qualifiedName), &database, &owner, &table))) return false;
  const BSTR tableText = table;
  // The prefix test comes first because it costs only a split of the name. A table called Roads
  // ends here, without the extension lookup and the enumeration of the topologies' table names.
  if (!tableText || !std::u16string_view(tableText, table.Length()).starts_with(kTopologyTablePrefix)) return false;
  auto host = InterfacePtr<IWorkspaceExtensionsHost>::ConstructQuery(workspace_);
  InterfacePtr<IUID> classId;
  InterfacePtr<IUnknown> extension;
  if (!host || FAILED(classId.CreateInstance(CLSID_ObjectCopierClass, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(classId->SetGuid(CLSID_TopologyWorkspaceExtension, 0)) ||
      host->FindExtension(classId.Get(), extension.Reset()) != S_OK)
    return false;
  auto tableNames = InterfacePtr<ITopologyTableNames>::ConstructQuery(extension);
  if (!tableNames) return false;
  for (TopologyEntry* entry : topologyEntries_) {
    InterfacePtr<IEnumBSTR> names;
    if (FAILED(tableNames->TopologyTableNames(entry->topologyId, names.Reset())) || !names) return false;
    // This is the enumerator's own Reset, which rewinds it; `names.Reset()` with a dot, as above,
    // is the pointer's and would drop the enumerator.
    names->Reset();
    BSTR name = nullptr;
    while (names->Next(&name) == S_OK) {
      const bool same = _wcsicmp(name, table) == 0;
      // The enumerator hands over each string, so it is freed on every pass, before the early
      // return.
      SysFreeString(name);
      if (same) return true;
    }
  }
  return false;
}

bool FeatureDatasetBase::IsSkippedMember(LONG index, bool skipTopologyTables) {
  return IsOpenedAndDeleted(index) || (skipTopologyTables && IsTopologyTable(classNames_[index]));
}

HRESULT FeatureDatasetBase::FindClassByName(BSTR name, bool skipTopologyTables, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_);
    if (!naming) return E_NOINTERFACE;
    BString qualified;
    HRESULT hr = naming->QualifyDatasetName(name, &qualified);
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < classNames_.Count(); ++i) {
      if (IsSkippedMember(i, skipTopologyTables) || !NamesDataset(naming.Get(), BString(classNames_[i]), qualified))
        continue;
      // The first matching member decides the result: if it cannot be opened or is no feature
      // class, that error is returned and the search does not go on. Only this one member is
      // opened.
      if (FAILED(hr = OpenClassAt(i))) return hr;
      return HandOutFeatureClass(classObjects_[i], featureClass);
    }
    return E_FAIL;
  });
}

HRESULT FeatureDatasetBase::FindClassByID(LONG classId, bool skipTopologyTables, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    // Bounded by both lists because AddStandAloneClass adds a name without an ID.
    for (LONG i = 0; i < classIds_.count && i < classNames_.Count(); ++i) {
      if (classIds_[i] != classId || IsSkippedMember(i, skipTopologyTables)) continue;
      const HRESULT hr = OpenClassAt(i);
      if (FAILED(hr)) return hr;
      return HandOutFeatureClass(classObjects_[i], featureClass);
    }
    return E_FAIL;
  });
}

// The index of the position-th member that is neither deleted nor (with `skipTopologyTables`) a
// topology table; -1 when there is none.
LONG FeatureDatasetBase::MemberAtPosition(LONG position, bool skipTopologyTables) {
  if (position < 0) return -1;
  for (LONG i = 0; i < classNames_.Count(); ++i) {
    if (IsSkippedMember(i, skipTopologyTables)) continue;
    // With three members of which the second is deleted, position 1 first passes index 0 and drops
    // to 0, the deleted member is skipped without counting, and index 2 is returned.
    if (position-- == 0) return i;
  }
  return -1;
}

// Topology tables are not filtered out here, and a member need not be a feature class, as
// OpenObjectClassAt opens either kind.
HRESULT FeatureDatasetBase::ObjectClassByID(LONG classId, IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  for (LONG i = 0; i < classIds_.count && i < classNames_.Count(); ++i) {
    if (classIds_[i] != classId || IsOpenedAndDeleted(i)) continue;
    const HRESULT hr = OpenObjectClassAt(i);
    if (FAILED(hr)) return hr;
    return HandOutMember(classObjects_[i], objectClass);
  }
  return E_FAIL;
}

HRESULT FeatureDatasetBase::ObjectClassByName(BSTR name, IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    // The plain name is the starting value, so a workspace without a naming interface compares
    // names as given.
    BString qualified(name);
    HRESULT hr;
    auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_);
    if (naming && FAILED(hr = naming->QualifyDatasetName(name, &qualified))) return hr;
    LONG count = 0;
    if (FAILED(hr = ObjectClassCount(&count))) return hr;
    for (LONG position = 0; position < count; ++position) {
      InterfacePtr<IObjectClassSchema> candidate;
      if (FAILED(hr = ObjectClassAt(position, candidate.Reset()))) return hr;
      // The name is asked of the opened object, not taken from classNames_, so every member ahead
      // of the match gets opened on the way.
      auto dataset = InterfacePtr<IDataset>::ConstructQuery(candidate);
      BString candidateName;
      if (dataset && SUCCEEDED(dataset->Name(&candidateName)) && NamesDataset(naming.Get(), candidateName, qualified)) {
        *objectClass = candidate.Detach();
        return S_OK;
      }
    }
    return E_FAIL;
  });
}

HRESULT FeatureDatasetBase::ObjectClassCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  for (LONG i = 0; i < classNames_.Count(); ++i)
    if (!IsOpenedAndDeleted(i)) ++*count;
  return S_OK;
}

HRESULT FeatureDatasetBase::NewObjectClassEnumerator(IEnumObjectClass** classes) {
  return KesObjectClasses::Create(static_cast<IFeatureDataset*>(this), classes);
}

HRESULT FeatureDatasetBase::ObjectClassAt(LONG position, IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    // `position` counts only visible members, so it is turned into a list index before the arrays
    // are used; a negative or too large one gives E_INVALIDARG.
    const LONG index = MemberAtPosition(position, true);
    if (index < 0) return E_INVALIDARG;
    const HRESULT hr = OpenObjectClassAt(index);
    if (FAILED(hr)) return hr;
    return HandOutMember(classObjects_[index], objectClass);
  });
}

HRESULT FeatureDatasetBase::ClassAt(LONG index, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    const LONG member = MemberAtPosition(index, true);
    if (member < 0) return E_INVALIDARG;
    const HRESULT hr = OpenClassAt(member);
    if (FAILED(hr)) return hr;
    return HandOutFeatureClass(classObjects_[member], featureClass);
  });
}

HRESULT FeatureDatasetBase::ClassByID(LONG classId, IGeometryClass** featureClass) {
  return FindClassByID(classId, true, featureClass);
}

HRESULT FeatureDatasetBase::ClassByName(BSTR name, IGeometryClass** featureClass) {
  return FindClassByName(name, true, featureClass);
}

HRESULT FeatureDatasetBase::ClassCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return GuardOutOfMemory(IID_IFeatureDataset, [&]() -> HRESULT {
    for (LONG i = 0; i < classNames_.Count(); ++i) {
      if (IsSkippedMember(i, true)) continue;
      // Members are opened as they are counted, since whether one is a feature class is known only
      // from its object. The first that cannot be opened ends the count with its error.
      const HRESULT hr = OpenClassAt(i);
      if (FAILED(hr)) return hr;
      if (InterfacePtr<IGeometryClass>::ConstructQuery(classObjects_[i])) ++*count;
    }
    return S_OK;
  });
}

HRESULT FeatureDatasetBase::Classes(IEnumDatasetClasses** classes) {
  return ContainerItemEnumerator::Create(static_cast<IFeatureDataset*>(this), classes);
}

// Passes false for the filter, so that topology tables, which ClassByName hides, can be reached
// through this method and the next; members opened and since deleted stay hidden.
HRESULT FeatureDatasetBase::UnfilteredClassByName(BSTR name, IGeometryClass** featureClass) {
  return FindClassByName(name, false, featureClass);
}

HRESULT FeatureDatasetBase::UnfilteredClassByID(LONG classId, IGeometryClass** featureClass) {
  return FindClassByID(classId, false, featureClass);
}

HRESULT FeatureDatasetBase::NetworkCount(LONG* count) { return CountNetworkRecords(count); }

HRESULT FeatureDatasetBase::NetworkByIndex(LONG index, IGeometricNetworkAccess** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  // Deleted networks do not use up a position, and an index that is negative or past the last
  // network runs through the loop to E_INVALIDARG.
  LONG position = index;
  for (LONG j = 0; j < networkNames_.Count() && j < networkObjects_.count; ++j) {
    if (networkObjects_[j] && IsDeletedDataset(networkObjects_[j])) continue;
    if (position-- != 0) continue;
    const HRESULT hr = OpenNetworkAt(j);
    if (FAILED(hr)) return hr;
    return HandOutMember(networkObjects_[j], network);
  }
  return E_INVALIDARG;
}

HRESULT FeatureDatasetBase::NetworkByName(BSTR name, IGeometricNetworkAccess** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  return GuardOutOfMemory(IID_IDatasetGeometricNetworks, [&]() -> HRESULT {
    auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_);
    if (!naming) return E_NOINTERFACE;
    BString qualified;
    HRESULT hr = naming->QualifyDatasetName(name, &qualified);
    if (FAILED(hr)) return hr;
    for (LONG j = 0; j < networkNames_.Count() && j < networkObjects_.count; ++j) {
      if (!NamesDataset(naming.Get(), BString(networkNames_[j]), qualified)) continue;
      if (FAILED(hr = OpenNetworkAt(j))) return hr;
      // Deletion is tested after the opening, and a deleted match does not end the search: a later
      // entry may carry the same name, such as a network made again after a deletion.
      if (IsDeletedDataset(networkObjects_[j])) continue;
      return HandOutMember(networkObjects_[j], network);
    }
    return ReportError(kGeometricNetworkNotFound, &IID_IDatasetGeometricNetworks, nullptr);
  });
}
