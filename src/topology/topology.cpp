// Topology itself: construction and destruction, its interface table, initialisation by its
// feature dataset, the state, the member-class cache, schema locks, the hand-over of class lookups
// to the feature dataset, the event source and the connection of the dirty-area manager.
//
// A topology keeps its definition in the helper it shares with the geometric network
// (`CompositeDatasetHelper`: ID, name, keyword, member class IDs, owner link) and its own settings
// beside it. `InitTopology` keeps the values its feature dataset read from `GDB_Topologies`, loads the
// member class IDs of a stored topology from `GDB_TopoClasses` and only then links the dataset as
// owner; from then on its reference count is the dataset's. Choices:
// - Member classes asked by ID are cached (one object per ID for the topology's life); IDs below 1 and
//   classes that are not members are refused with E_INVALIDARG. The cache holds no references: the
//   feature dataset holds its classes and counts every reference to them, so a held class would keep
//   the dataset, and with it the topology, alive.
// - `AddClass` checks the class before anything is written (weight, ranks, simple point, line or
//   polygon class, the same feature dataset, not versioned, not in a topology), takes its exclusive
//   lock, and writes its `GDB_TopoClasses` row and `GraphID` in one transaction (the caller's when one
//   runs), making the four tables and connecting the dirty-area manager with the first member. A
//   failed step takes everything back: the transaction is aborted (inside a caller's transaction the
//   rows are deleted again), tables made for the first member are deleted, the class ID leaves the
//   member list and the class its topology; the lock is shared again on every exit. The member's
//   extent, each side kept 11 cluster tolerances inside the domain when it comes within 10, is then
//   recorded as dirty.
// - The settings (cluster tolerance, error count, nothing-trusted flag, trusted area) are written
//   together as the Properties blob of the `GDB_Topologies` row at each change, and the feature
//   dataset's entry of the topology follows the tolerance, the error count and the trusted area. The
//   registry's "MaxGeneratedErrorCount" (HKEY_CURRENT_USER "Software\VORN\Geodatabase\Topology")
//   is only the effective limit read at initialisation: the stored count stays apart and is what the
//   blob keeps, so another setting written meanwhile does not store the user's limit.
// - A stored topology opens its error tables when it is initialised; it fails to open only when it
//   has members (their tables must then exist). Its graph (`CLSID_TopologyGraph`, when registered)
//   gets the topology when it is initialised; `RefreshTopologyGraph` never calls the object it is
//   given (the graph ignores the value): it passes 0.
// - Schema locks go to the member classes, then the three error tables and the dirty-area class. A
//   failure while taking an exclusive lock gives back, in reverse order, every exclusive lock the call
//   took (tables, then members), so that no class stays exclusively locked by a failed call. With a
//   shared lock a member's failure is passed over, as a shared lock is only kept, never required.
// - The event source is a connection-point container aggregated in the topology (its `IUnknown`
//   operations are the topology's), with one point for `ITopologyEvents`.
// - `IEditSessionSink` keeps the being-edited flag (set first by `StartEditing`, cleared first by
//   `StopEditing`, whatever the manager answers, but kept when the manager stays in the session
//   after a failed save) and hands every step to the dirty-area manager; undo and redo drop the
//   topology graph first and stop when it refuses. `StartEditing` connects the
//   manager to its table first, so that it can cache the open rows; a topology without members has
//   no table and starts nothing in the manager (its other steps find the manager idle). The
//   dirty-area manager is made by class ID when the topology is made; a topology without one fails
//   its dirty-area operations, its session steps (E_FAIL) and the state of a non-empty topology.
//
// A topology is deleted in steps: its `GDB_Topologies` row and its members' `GDB_TopoClasses` rows
// and `GraphID` in one transaction (the caller's when one runs, which it neither commits nor aborts),
// its `GDB_UserMetadata` row, its four tables, then the rules of its member classes; the deleted flag
// is set only when all went, and every step refuses a deleted topology. Choices:
// - The workspace's extension host is looked up before anything is deleted, so that a workspace
//   without one refuses the deletion with nothing gone.
// - A member class that cannot be opened is passed over by the records and by the rules: its
//   `GDB_TopoClasses` row and its rules stay. The members leave the topology in memory only after
//   their rows are gone, so a failed step leaves them linked.
// - The tables are dropped one by one past a failure; the first failure is answered and
//   `TablesDeleted` is set only when every table that was there went. A table that cannot be found is
//   not there.
// - Only the loaded rules are removed: a stored rule that no longer loads stays stored.
// - A rename checks the new name before it writes anything (the provider's name check of its table
//   part, the connected user owning the topology and, when the new name has an owner part, that owner
//   being the current one); the table part goes into `GDB_Topologies` through an update cursor. The
//   topology's tables keep their names, formed from its ID.
// - On the SQLite provider simple feature classes take no part in versioning: a topology with members
//   answers 0x80041971 to the registration and to `IsVersioned`.
#include "topology/topology.h"

#include <algorithm>

#include "com/class_ids.h"
#include "com/connection_point.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "datasets/schema_lock_info_enum.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/topology_properties.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/error_info.h"
#include "ole/variant.h"
#include "topology/topology_tables.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/exclusive_schema_lock.h"
#include "workspace/system_table_schema.h"

namespace topology_object_detail {

// The topology's event source: a connection-point container aggregated in the topology, so that
// its IUnknown operations are the topology's (and its owner's while linked).
class TopologyEventSource final : public ConnectionPointContainerImpl {
 public:
  explicit TopologyEventSource(IUnknown* outer) : ConnectionPointContainerImpl(outer) {}
  HRESULT AddTopologyEventsPoint() noexcept { return AddConnectionPoint(IID_ITopologyEvents); }
};

// Whether `shape` is a geometry with content.
bool HasContent(IImportedGeometry* shape) {
  if (!shape) return false;
  VARIANT_BOOL empty = VARIANT_TRUE;
  return SUCCEEDED(shape->IsEmpty(&empty)) && empty == VARIANT_FALSE;
}

}  // namespace topology_object_detail

namespace tod = topology_object_detail;

ComObjectBase* CreateTopology(IUnknown* outer) { return NewComObject<Topology>(outer); }

Topology::Topology(IUnknown* outer) : CompositeDatasetHelper(kDatasetTypeTopology, outer) {}

HRESULT Topology::FinalConstruct() noexcept {
  auto* source = NewComObject<tod::TopologyEventSource>(static_cast<IDataset*>(this));
  if (!source) return E_OUTOFMEMORY;
  eventSource.reset(source);
  HRESULT hr = source->AddTopologyEventsPoint();
  if (FAILED(hr)) return hr;
  eventPoints = static_cast<IConnectionPointContainer*>(source->TableInterface(IID_IConnectionPointContainer));
  // Without a manager the topology still opens; its dirty-area operations then fail.
  if (SUCCEEDED(dirtyAreaManager.CreateInstance(CLSID_DirtyAreaManager, nullptr, CLSCTX_INPROC_SERVER)))
    managerSessionSink = InterfacePtr<IEditSessionSink>::ConstructQuery(dirtyAreaManager);
  // Likewise without a graph: GetTopologyGraph then answers null.
  if (FAILED(topologyGraph.CreateInstance(CLSID_TopologyGraph, nullptr, CLSCTX_INPROC_SERVER))) topologyGraph = nullptr;
  return S_OK;
}

Topology::~Topology() { memberClassCache.clear(); }

void* Topology::FindInterface(REFIID iid) noexcept {
  if (IsEqualIID(iid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
  return ole::FindEntry<ITopologyDataset, ITopologyDefinition, ITopologyGraphSource, ITopologyReconcile,
                        ITopologyRuleCollection, ITopologyDirtyAreas, ITopologyMemberEdits, ITopologyEditListener,
                        ITopologyErrorQuery, ITopologyErrorStore, IDataset, IEditSessionSink, IEditSessionSave,
                        IEditSessionUndo, IDeletableDataset, IOptionalDatasetExtension, ISpatialExtentSource, IOwnerDatasetLink, ISchemaLockControl,
                        IClassContainer, IUnfilteredClassLookup, Via<IUnknown, IDataset>, IDatasetLifecycle,
                        IMetadataHolder, IDatasetCopyCheck, IWeakLinkSource, ICallersTransactionFollower,
                        ISchemaTransactionEnd>(this, iid);
}

HRESULT Topology::Type(LONG* type) { return HandOutValue(datasetType, type); }

// ---- Initialisation ----

HRESULT Topology::InitTopology(IFeatureDataset* dataset, LONG topologyId, BSTR topologyName, double tolerance,
                               LONG maxErrors, IImportedGeometry* area, VARIANT_BOOL nothing, VARIANT_BOOL newTopology,
                               BSTR keyword) {
  if (!dataset) return E_POINTER;
  if (topologyId < 1) return E_INVALIDARG;
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    datasetId = topologyId;
    name = TextOf(topologyName);
    classSource = dataset;
    secondText = TextOf(keyword);
    clusterTolerance = tolerance;
    trustedArea.Assign(area);
    nothingTrusted = nothing;
    storedMaxErrorCount = maxErrors;
    maxErrorCount = EffectiveMaxErrorCount(maxErrors);
    InterfacePtr<IWorkspace> workspace;
    auto asDataset = InterfacePtr<IDataset>::ConstructQuery(dataset);
    HRESULT hr = asDataset ? asDataset->Workspace(workspace.Reset()) : E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    if (!workspace) return E_FAIL;
    if (newTopology != VARIANT_TRUE) {
      if (FAILED(hr = LoadMemberClassIDs(workspace.Get())) || FAILED(hr = CheckIdOfMemberlessTopology(workspace.Get())))
        return hr;
      // A topology without members has no tables yet.
      if (FAILED(hr = OpenTopologyTables()) && memberClassIds.count > 0) return hr;
    }
    ownerDataset = dataset;
    if (auto setup = InterfacePtr<IGraphCacheSetup>::ConstructQuery(topologyGraph))
      setup->SetTopology(static_cast<ITopologyGraphSource*>(this));
    return S_OK;
  });
}

HRESULT Topology::FollowCallersTransactionEnd() {
  if (!CallersTransactionEnded()) return S_OK;
  // The caller committed or aborted: the file says which.
  return ReadMembersAndRulesAgain(false);
}

HRESULT Topology::ReadMembersAndRulesAgain(bool relink) {
  loadedRules.clear();
  rulesLoaded = false;
  const std::vector<LONG> before(memberClassIds.begin(), memberClassIds.end());
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr) || FAILED(hr = LoadMemberClassIDs(workspace.Get()))) return hr;
  for (const LONG classId : before)
    if (std::find(memberClassIds.begin(), memberClassIds.end(), classId) == memberClassIds.end())
      UnlinkDroppedMember(classId);
  if (!before.empty() && memberClassIds.count == 0) ForgetTopologyTables();
  if (!relink) return S_OK;
  // A rolled-back deletion unlinked every member: each is linked and reads its settings again.
  for (const LONG classId : memberClassIds) {
    InterfacePtr<IGeometryClass> member;
    if (SUCCEEDED(UnfilteredClassByID(classId, member.Reset())) && member &&
        FAILED(hr = ReloadMemberSettings(member.Get())))
      return hr;
  }
  SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT Topology::ReadStoredDefinition(bool wasDeleted) {
  Variant properties;
  HRESULT hr = ReadTopologyRowValue(GDB_Topologies::Properties, &properties);
  InterfacePtr<IPolygonShape> area;
  VARIANT_BOOL nothing = VARIANT_FALSE;
  double tolerance = 0;
  LONG maxErrors = 0;
  BString keyword(secondText.c_str());
  if (FAILED(hr) ||
      FAILED(hr = ReadTopologyProperties(&properties, area.Reset(), &nothing, &tolerance, &maxErrors, &keyword)))
    return hr;
  clusterTolerance = tolerance;
  trustedArea = InterfacePtr<IImportedGeometry>::ConstructQuery(area);
  nothingTrusted = nothing;
  storedMaxErrorCount = maxErrors;
  maxErrorCount = EffectiveMaxErrorCount(maxErrors);
  secondText = TextOf(keyword);
  if (FAILED(hr = ReadMembersAndRulesAgain(wasDeleted))) return hr;
  // The tables are opened anew, as a fresh open finds them (a rolled-back deletion dropped them; a
  // table read again keeps no mark of the topology), and the dirty-area manager connects again with
  // the tolerance as stored.
  ForgetTopologyTables();
  tablesDeleted = false;
  return memberClassIds.count > 0 ? OpenTopologyTables() : S_OK;
}

void Topology::UnlinkDroppedMember(LONG classId) {
  memberClassCache.erase(classId);
  InterfacePtr<IGeometryClass> dropped;
  if (FAILED(UnfilteredClassByID(classId, dropped.Reset()))) {
    SetErrorInfo(0, nullptr);
    return;
  }
  auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(dropped);
  if (!settings) return;
  settings->SetTopology(nullptr);
  settings->SetGraphID(-1);
}

HRESULT Topology::GetValidationRunStarted(VARIANT_BOOL* value) { return HandOutValue(validating, value); }

HRESULT Topology::ConfigurationKeyword(BSTR* keyword) { return HandOutText(secondText, keyword); }

HRESULT Topology::PutProgressMonitor(IUnknown* monitor) {
  progressMonitor.Assign(monitor);
  return S_OK;
}

HRESULT Topology::TopologyID(LONG* id) { return HandOutValue(datasetId, id); }

// ---- State ----

HRESULT Topology::HasAnyRow(IGeometryClass* featureClass, bool needNonEmptyShape, bool* found) {
  *found = false;
  InterfacePtr<IFeatureRowCursor> cursor;
  HRESULT hr = featureClass->SearchFeatures(nullptr, VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  if (!cursor) return E_FAIL;
  InterfacePtr<IFeatureRow> feature;
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK) {
    if (!needNonEmptyShape) {
      *found = true;
      return S_OK;
    }
    InterfacePtr<IImportedGeometry> shape;
    if (SUCCEEDED(feature->Shape(shape.Reset())) && tod::HasContent(shape.Get())) {
      *found = true;
      return S_OK;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT Topology::GetState(LONG* state) {
  if (!state) return E_POINTER;
  *state = 0;
  if (memberClassIds.count == 0) {
    *state = StateEmpty;
    return S_OK;
  }
  bool found = false;
  HRESULT hr = HasDirtyArea(&found);
  if (FAILED(hr)) return hr;
  if (found) {
    *state = StateDirty;
    return S_OK;
  }
  for (const LONG kind : {1, 3, 4}) {
    InterfacePtr<IGeometryClass> errors;
    if (FAILED(hr = GetErrorTable(kind, errors.Reset()))) return hr;
    if (!errors) return ReportError(kTopologyHasNoClasses, &IID_ITopologyDataset, nullptr);
    if (FAILED(hr = HasAnyRow(errors.Get(), false, &found))) return hr;
    if (found) {
      *state = StateValidatedWithErrors;
      return S_OK;
    }
  }
  *state = StateValidatedNoErrors;
  return S_OK;
}

// ---- Dirty areas ----

HRESULT Topology::HasDirtyArea(bool* found) {
  *found = false;
  EnsureDirtyAreasConnected();
  if (!dirtyAreaManager) return E_FAIL;
  HRESULT hr;
  if (beingEdited) {
    InterfacePtr<IPolygonShape> dirty;
    if (FAILED(hr = dirtyAreaManager->GetAllDirtyAreas(dirty.Reset()))) return hr;
    *found = tod::HasContent(InterfacePtr<IImportedGeometry>::ConstructQuery(dirty).Get());
    return S_OK;
  }
  InterfacePtr<IGeometryClass> dirtyAreas;
  if (FAILED(hr = dirtyAreaManager->GetDirtyAreaClass(dirtyAreas.Reset()))) return hr;
  return dirtyAreas ? HasAnyRow(dirtyAreas.Get(), true, found) : S_OK;
}

HRESULT Topology::EnsureDirtyAreasConnected() {
  if (dirtyAreasConnected) return S_OK;
  const HRESULT hr = ConnectDirtyAreaManager();
  if (SUCCEEDED(hr)) dirtyAreasConnected = true;
  return hr;
}

HRESULT Topology::ConnectDirtyAreaManager() {
  if (!dirtyAreaManager) return E_FAIL;
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    BString qualified;
    HRESULT hr = QualifiedTableName(0, qualified);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = dirtyAreaManager->Init(classSource, qualified, 10.0 * clusterTolerance, 0))) return hr;
    InterfacePtr<IGeometryClass> dirtyAreas;
    if (FAILED(hr = dirtyAreaManager->GetDirtyAreaClass(dirtyAreas.Reset()))) return hr;
    tableClasses[0] = dirtyAreas.Get();  // not held: the feature dataset keeps its classes
    return S_OK;
  });
}

HRESULT Topology::DirtyAreaWithin(IImportedGeometry* geometry, IPolygonShape** area) {
  if (!area) return E_POINTER;
  *area = nullptr;
  EnsureDirtyAreasConnected();
  const HRESULT hr = dirtyAreaManager ? dirtyAreaManager->GetDirtyArea(geometry, area) : E_FAIL;
  return ReportUnlessReported(hr, &IID_ITopologyDataset, u"the topology's dirty areas cannot be read");
}

HRESULT Topology::AllDirtyAreas(IPolygonShape** area) {
  if (!area) return E_POINTER;
  *area = nullptr;
  EnsureDirtyAreasConnected();
  const HRESULT hr = dirtyAreaManager ? dirtyAreaManager->GetAllDirtyAreas(area) : E_FAIL;
  return ReportUnlessReported(hr, &IID_ITopologyDataset, u"the topology's dirty areas cannot be read");
}

HRESULT Topology::GetTopologyDirtyAreaClass(IGeometryClass** dirtyAreaClass) {
  if (!dirtyAreaClass) return E_POINTER;
  *dirtyAreaClass = nullptr;
  const HRESULT hr = EnsureDirtyAreasConnected();
  if (FAILED(hr)) return hr;
  *dirtyAreaClass = tableClasses[0];
  if (*dirtyAreaClass) (*dirtyAreaClass)->AddRef();
  return S_OK;
}

HRESULT Topology::GetDirtyAreaManager(IDirtyAreaManager** manager) {
  if (!manager) return E_POINTER;
  *manager = InterfacePtr<IDirtyAreaManager>(dirtyAreaManager).Detach();
  return *manager ? S_OK : E_FAIL;
}

// ---- Member classes ----

HRESULT Topology::ClassByID(LONG classId, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  if (classId < 1) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IClassContainer, [&]() -> HRESULT {
    if (const HRESULT followed = FollowCallersTransactionEnd(); FAILED(followed)) return followed;
    const auto cached = memberClassCache.find(classId);
    if (cached != memberClassCache.end()) {
      *featureClass = cached->second;
      (*featureClass)->AddRef();
      return S_OK;
    }
    InterfacePtr<IGeometryClass> found;
    const HRESULT hr = CompositeDatasetHelper::ClassByID(classId, found.Reset());
    if (FAILED(hr)) return hr;
    memberClassCache.emplace(classId, found.Get());
    *featureClass = found.Detach();
    return S_OK;
  });
}

HRESULT Topology::UnfilteredClassByName(BSTR className, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(classSource);
  return lookup ? lookup->UnfilteredClassByName(className, featureClass) : E_NOINTERFACE;
}

HRESULT Topology::UnfilteredClassByID(LONG classId, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(classSource);
  return lookup ? lookup->UnfilteredClassByID(classId, featureClass) : E_NOINTERFACE;
}

// ---- Schema locks ----

namespace topology_object_detail {

// Changes the lock of `control` to `lockType`, noting in `raised` an exclusive lock it raised (one
// exclusive before is its caller's, IsExclusiveAlready). The change's answer.
HRESULT ChangeNoted(InterfacePtr<ISchemaLockControl> control, LONG lockType,
                    std::vector<InterfacePtr<ISchemaLockControl>>& raised) {
  const bool raises = lockType == 2 && !IsExclusiveAlready(ControlSchemaLock{control.Get()});
  if (raises) raised.reserve(raised.size() + 1);  // the note cannot fail once the lock is raised
  const HRESULT hr = control->ChangeSchemaLock(lockType);
  if (SUCCEEDED(hr) && raises) raised.push_back(std::move(control));
  return hr;
}

// Releases the classes of an array on every exit.
struct ClassList {
  BaseArray<IGeometryClass*> classes{16};
  ~ClassList() {
    for (int32_t i = 0; i < classes.count; ++i)
      if (classes[i]) classes[i]->Release();
  }
};

}  // namespace topology_object_detail

void Topology::LowerLocks(RaisedLocks& raised) noexcept {
  for (auto lock = raised.rbegin(); lock != raised.rend(); ++lock) (*lock)->ChangeSchemaLock(1);
  raised.clear();
}

HRESULT Topology::LockGroup(const BaseArray<IGeometryClass*>& classes, LONG lockType, bool stopAtFailure,
                            RaisedLocks& raised) {
  for (int32_t i = 0; i < classes.count; ++i) {
    auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(classes[i]);
    if (!control) continue;
    const HRESULT hr = tod::ChangeNoted(std::move(control), lockType, raised);
    if (SUCCEEDED(hr)) continue;
    if (lockType == 2) return hr;
    if (stopAtFailure) return S_OK;
  }
  return S_OK;
}

HRESULT Topology::ChangeSchemaLock(LONG lockType) {
  return GuardOutOfMemory(IID_ISchemaLockControl, [&]() -> HRESULT {
    RaisedLocks raised;
    return ChangeLocks(lockType, raised);
  });
}

HRESULT Topology::ChangeLocks(LONG lockType, RaisedLocks& raised) try {
  // A refused exclusive request gives back what it raised, the members' locks included.
  const auto undo = [&](HRESULT failure) {
    if (lockType == 2) LowerLocks(raised);
    return failure;
  };
  LONG count = 0;
  HRESULT hr = ClassCount(&count);
  if (FAILED(hr) || count == 0) return hr;
  tod::ClassList members;
  for (LONG i = 0; i < count; ++i) {
    IGeometryClass* member = nullptr;
    if (SUCCEEDED(ClassAt(i, &member)) && member) members.classes.Add(member);
  }
  if (FAILED(hr = LockGroup(members.classes, lockType, true, raised))) return undo(hr);
  if (tablesDeleted) return S_OK;
  if (FAILED(hr = OpenTopologyTables())) return undo(hr);
  tod::ClassList tables;
  for (int32_t i = 0; i < topologyTableIds.count; ++i) {
    IGeometryClass* table = nullptr;
    if (SUCCEEDED(UnfilteredClassByID(topologyTableIds[i], &table)) && table) tables.classes.Add(table);
  }
  if (FAILED(hr = LockGroup(tables.classes, lockType, true, raised))) return undo(hr);
  if (FAILED(hr = EnsureDirtyAreasConnected())) return undo(hr);
  InterfacePtr<IGeometryClass> dirtyAreas;
  if (FAILED(hr = dirtyAreaManager->GetDirtyAreaClass(dirtyAreas.Reset())) || !dirtyAreas) return hr;
  auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(dirtyAreas);
  if (!control) return S_OK;
  return FAILED(hr = tod::ChangeNoted(std::move(control), lockType, raised)) ? undo(hr) : hr;
} catch (const std::bad_alloc&) {
  if (lockType == 2) LowerLocks(raised);
  throw;
}

HRESULT Topology::CurrentSchemaLocks(IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  if (!list) return E_OUTOFMEMORY;
  LONG count = 0;
  HRESULT hr = ClassCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(hr = ClassAt(i, member.Reset()))) return hr;
    auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(member);
    if (!control) continue;
    InterfacePtr<IEnumSchemaLockInfo> memberLocks;
    if (control->CurrentSchemaLocks(memberLocks.Reset()) != S_OK || !memberLocks) break;
    if (FAILED(hr = list->AppendSchemaLockInfos(memberLocks.Get())))
      return hr;
  }
  return SchemaLockInfoEnum::HandOut(list, locks);
}

HRESULT Topology::QualifiedTableName(int table, BString& qualified) {
  // Through the containing dataset, which InitTopology knows before it links it as the owner.
  InterfacePtr<IWorkspace> workspace;
  auto container = InterfacePtr<IDataset>::ConstructQuery(classSource);
  HRESULT hr = container ? container->Workspace(workspace.Reset()) : E_FAIL;
  if (FAILED(hr)) return hr;
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) return E_NOINTERFACE;
  BString database, owner, unqualified;
  if (FAILED(hr = rules->SplitQualifiedName(BString(name), &database, &owner, &unqualified))) return hr;
  const BString tableName(FormatTopologyTableName(datasetId, kTopologyTables[table].suffix));
  return rules->BuildQualifiedName(database, owner, tableName, &qualified);
}

// ---- Events ----

HRESULT Topology::EnumConnectionPoints(IEnumConnectionPoints** points) {
  return eventPoints->EnumConnectionPoints(points);
}

HRESULT Topology::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return eventPoints->FindConnectionPoint(iid, point);
}
