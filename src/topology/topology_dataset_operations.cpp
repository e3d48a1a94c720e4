// Topology as a dataset: whether it may be deleted, its deletion in steps (its records in one
// transaction, its GDB_UserMetadata row, its four tables and the rules of its member classes), the
// deleted marks, its versioning state over the member classes and its own tables, and the reset of
// its topology graph.
#include "classes/class_id_hand_out.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/user_metadata_records.h"
#include "interfaces/rules.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "topology/topology.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"
#include "workspace/system_table_schema.h"

namespace topology_dataset_operations_detail {

// Releases the classes of an array on every exit.
struct HeldClasses {
  BaseArray<IGeometryClass*> classes{16};
  HeldClasses() = default;
  HeldClasses(const HeldClasses&) = delete;
  HeldClasses& operator=(const HeldClasses&) = delete;
  ~HeldClasses() {
    for (int32_t i = 0; i < classes.count; ++i)
      if (classes[i]) classes[i]->Release();
  }
};

// The workspace's extension host asked for the topology workspace extension, whose answer is not
// needed: only a workspace without a host is refused (kTopologyExtensionNotFound, reported).
HRESULT RequireTopologyExtensionHost(IWorkspace* workspace) {
  auto host = InterfacePtr<IWorkspaceExtensionsHost>::ConstructQuery(workspace);
  if (!host) return ReportError(kTopologyExtensionNotFound, &IID_IDataset, nullptr);
  InterfacePtr<IUID> classId;
  InterfacePtr<IUnknown> extension;
  if (SUCCEEDED(HandOutClassId(CLSID_TopologyWorkspaceExtension, classId.Reset())))
    host->FindExtension(classId.Get(), extension.Reset());
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// Unlinks `table` from its topology and deletes it, then lowers its schema lock (whose answer is not
// looked at: a deleted class has no lock left to give back). The first failure of the two steps.
HRESULT DropTopologyTable(IGeometryClass* table) {
  HRESULT first = S_OK;
  if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(table)) first = settings->SetTopology(nullptr);
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  const HRESULT deleted = dataset ? dataset->Delete() : E_NOINTERFACE;
  if (SUCCEEDED(first)) first = deleted;
  if (auto locks = InterfacePtr<ISchemaLockControl>::ConstructQuery(table)) {
    const KeptErrorInfo kept;
    locks->ChangeSchemaLock(kSchemaLockShared);
  }
  return first;
}

// The versioning question of `featureClass` (IDatasetLifecycle op 4); E_FAIL without the interface.
HRESULT AskIsVersioned(IUnknown* featureClass, VARIANT_BOOL* versioned) {
  auto lifecycle = InterfacePtr<IDatasetLifecycle>::ConstructQuery(featureClass);
  return lifecycle ? lifecycle->IsVersioned(versioned) : E_FAIL;
}

}  // namespace topology_dataset_operations_detail

namespace tdso = topology_dataset_operations_detail;

// ---- IDataset ----

HRESULT Topology::CanDelete(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_FALSE;
  const HRESULT hr = CanModifyNetworkDataset(can);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT Topology::Delete() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  NoteSchemaChangeOfDataset();
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL can = VARIANT_FALSE;
  if (FAILED(hr = CanModifyNetworkDataset(&can))) return hr;
  if (can == VARIANT_FALSE) return E_FAIL;
  // Asked before anything is deleted, so that a refusal leaves the topology whole.
  if (FAILED(hr = tdso::RequireTopologyExtensionHost(workspace.Get()))) return hr;
  if (FAILED(hr = DeleteTopologyRecords())) return hr;
  hr = AnswerOutOfMemory([&] { return DeleteUserMetadataRecord(workspace.Get(), BString(name), kDatasetTypeTopology); });
  if (FAILED(hr) || FAILED(hr = DropDataset())) return hr;
  deleted = VARIANT_TRUE;
  auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace);
  if (events && FAILED(hr = events->NotifyDatasetDeleted(static_cast<IDataset*>(this)))) return hr;
  return S_OK;
}

// ---- IDeletableDataset ----

HRESULT Topology::DeleteClassRecords() { return DeleteTopologyRecords(); }

HRESULT Topology::DropDataset() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDeletableDataset, nullptr);
  HRESULT hr = DropTopologyTables();
  if (FAILED(hr) || FAILED(hr = DeleteMemberClassRules())) return hr;
  return S_OK;
}

HRESULT Topology::DiscardCachedRows() {
  auto managerRows = InterfacePtr<IDeletableDataset>::ConstructQuery(dirtyAreaManager);
  return managerRows ? managerRows->DiscardCachedRows() : E_FAIL;
}

HRESULT Topology::MarkDeleted() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  deleted = 1;
  return S_OK;
}

// ---- The steps of the deletion ----

HRESULT Topology::DeleteTopologyRecords() {
  if (deleted) return ReportError(kObjectDeleted, &IID_IDeletableDataset, nullptr);
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  bool started = false;
  if (FAILED(hr = BeginRuleTransaction(&started))) return hr;
  hr = DeleteRowsByID(GDB_Topologies::kTable, datasetId);
  for (LONG i = 0; SUCCEEDED(hr) && i < memberClassIds.count; ++i) hr = RemoveMemberClassRows(memberClassIds[i]);
  if (SUCCEEDED(hr)) hr = CommitRuleTransaction(started);
  if (FAILED(hr)) {
    const KeptErrorInfo kept;
    AbortRuleTransaction(started);
    return hr;
  }
  // The members leave the topology in memory only once their rows are gone.
  for (LONG i = 0; i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(ClassByID(memberClassIds[i], member.Reset())) || !member) continue;
    if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(member)) {
      settings->SetTopology(nullptr);
      settings->SetGraphID(-1);
    }
  }
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// A member class that cannot be opened is passed over: its rows stay.
HRESULT Topology::RemoveMemberClassRows(LONG classId) {
  InterfacePtr<IGeometryClass> member;
  if (FAILED(ClassByID(classId, member.Reset())) || !member) {
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  const HRESULT hr = DeleteFromTableWhere(GDB_TopoClasses::kTable, classId, GDB_TopoClasses::ClassID);
  return FAILED(hr) ? hr : SetClassGraphID(classId, -1);
}

HRESULT Topology::DropTopologyTables() {
  return GuardOutOfMemory(IID_IDeletableDataset, [&]() -> HRESULT {
    HRESULT first = S_OK;
    for (int table = 0; table < 4; ++table) {
      BString qualified;
      InterfacePtr<IGeometryClass> found;
      HRESULT hr = QualifiedTableName(table, qualified);
      if (SUCCEEDED(hr) && (FAILED(UnfilteredClassByName(qualified, found.Reset())) || !found)) {
        SetErrorInfo(0, nullptr);  // a table that is not there has nothing to drop
        continue;
      }
      if (SUCCEEDED(hr)) hr = tdso::DropTopologyTable(found.Get());
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    if (FAILED(first)) return first;
    tablesDeleted = true;
    return S_OK;
  });
}

HRESULT Topology::DeleteMemberClassRules() {
  HRESULT hr = EnsureTopologyRulesLoaded();
  if (FAILED(hr)) return hr;
  // As with the records, a member class that cannot be opened is passed over (its rules stay).
  for (LONG i = 0; i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(ClassByID(memberClassIds[i], member.Reset())) || !member) {
      SetErrorInfo(0, nullptr);
      continue;
    }
    if (FAILED(hr = DeleteRulesOfClass(member.Get()))) return hr;
  }
  return S_OK;
}

HRESULT Topology::DeleteRulesOfClass(IGeometryClass* memberClass) {
  LONG classId = -1;
  HRESULT hr = memberClass->ObjectClassID(&classId);
  if (FAILED(hr)) return hr;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(memberClass);
  if (!subtypes) return E_NOINTERFACE;
  VARIANT_BOOL hasSubtypes = VARIANT_FALSE;
  if (FAILED(hr = subtypes->HasSubtype(&hasSubtypes))) return hr;
  if (hasSubtypes == VARIANT_FALSE) {
    LONG defaultCode = 0;
    if (FAILED(hr = subtypes->DefaultSubtypeCode(&defaultCode))) return hr;
    return DeleteRulesOfClassSubtype(classId, defaultCode);
  }
  InterfacePtr<ISubtypeCodeEnumerator> codes;
  if (FAILED(hr = subtypes->Subtypes(codes.Reset()))) return hr;
  LONG code = 0;
  BString codeName;
  while (codes && (hr = codes->Next(&code, &codeName)) == S_OK)
    if (FAILED(hr = DeleteRulesOfClassSubtype(classId, code))) return hr;
  if (FAILED(hr)) return hr;
  return DeleteRulesOfClassSubtype(classId, -1);
}

// Each loaded rule that involves (classId, subtype) loses its GDB_ValidRules and GDB_TopoRules rows
// and leaves the list; the next rule then takes its index.
HRESULT Topology::DeleteRulesOfClassSubtype(LONG classId, LONG subtype) {
  for (size_t i = 0; i < loadedRules.size();) {
    auto compare = InterfacePtr<ITopologyRuleCompare>::ConstructQuery(loadedRules[i]);
    VARIANT_BOOL involves = VARIANT_FALSE;
    if (!compare || FAILED(compare->InvolvesClassSubtype(classId, subtype, &involves)) || involves == VARIANT_FALSE) {
      ++i;
      continue;
    }
    LONG ruleId = -1;
    auto rule = InterfacePtr<IValidationRule>::ConstructQuery(loadedRules[i]);
    HRESULT hr = rule ? rule->ID(&ruleId) : E_NOINTERFACE;
    if (FAILED(hr) || FAILED(hr = DeleteValidRule(ruleId, GDB_TopoRules::kTable, GDB_TopoRules::RuleID))) return hr;
    loadedRules.erase(loadedRules.begin() + static_cast<std::ptrdiff_t>(i));
    // No transaction of the topology's own surrounds the deletion.
    NoteRuleChangeInCallersTransaction();
  }
  return S_OK;
}

// ---- IDatasetLifecycle: the versioning state ----

HRESULT Topology::CollectErrorClasses(BaseArray<IGeometryClass*>& classes) {
  HRESULT hr = OpenTopologyTables();
  if (FAILED(hr)) return hr;
  for (int32_t i = 0; i < topologyTableIds.count; ++i) {
    IGeometryClass* table = nullptr;
    if (FAILED(hr = UnfilteredClassByID(topologyTableIds[i], &table))) return hr;
    if (table) classes.Add(table);
  }
  return S_OK;
}

HRESULT Topology::RegisterAsVersioned(VARIANT_BOOL registered) {
  return GuardOutOfMemory(IID_IDatasetLifecycle, [&]() -> HRESULT {
    HRESULT hr = RunOnMemberClasses(registered);
    if (FAILED(hr)) return hr;
    tdso::HeldClasses tables;
    if (FAILED(hr = CollectErrorClasses(tables.classes))) return hr;
    for (int32_t i = 0; i < tables.classes.count; ++i) {
      auto lifecycle = InterfacePtr<IDatasetLifecycle>::ConstructQuery(tables.classes[i]);
      if (!lifecycle) return E_FAIL;
      if (FAILED(hr = lifecycle->RegisterAsVersioned(registered))) return hr;
    }
    if (FAILED(hr = EnsureDirtyAreasConnected())) return hr;
    auto dirtyAreas = InterfacePtr<IDatasetLifecycle>::ConstructQuery(tableClasses[0]);
    return dirtyAreas ? dirtyAreas->RegisterAsVersioned(registered) : E_FAIL;
  });
}

HRESULT Topology::IsVersioned(VARIANT_BOOL* versioned) {
  if (!versioned) return E_POINTER;
  *versioned = VARIANT_TRUE;
  return GuardOutOfMemory(IID_IDatasetLifecycle, [&]() -> HRESULT {
    LONG count = 0;
    HRESULT hr = ClassCount(&count);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL answer = VARIANT_FALSE;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IGeometryClass> member;
      if (FAILED(hr = ClassAt(i, member.Reset()))) return hr;
      if (!InterfacePtr<IDatasetLifecycle>::ConstructQuery(member))
        return ReportError(kCannotRegisterAsVersioned, &IID_IDatasetLifecycle, nullptr);
      if (FAILED(hr = tdso::AskIsVersioned(member.Get(), &answer))) return hr;
      if (answer != VARIANT_FALSE) return S_OK;
    }
    // No member is versioned: the topology's own tables are asked.
    tdso::HeldClasses tables;
    if (FAILED(hr = CollectErrorClasses(tables.classes))) return hr;
    for (int32_t i = 0; i < tables.classes.count; ++i) {
      if (FAILED(hr = tdso::AskIsVersioned(tables.classes[i], &answer))) return hr;
      if (answer != VARIANT_FALSE) return S_OK;
    }
    InterfacePtr<IGeometryClass> dirtyAreas;
    if (FAILED(hr = GetTopologyDirtyAreaClass(dirtyAreas.Reset()))) return hr;
    if (FAILED(hr = tdso::AskIsVersioned(dirtyAreas.Get(), &answer))) return hr;
    *versioned = answer != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// ---- The topology graph ----

HRESULT Topology::ResetTopologyGraph() {
  auto setup = InterfacePtr<IGraphCacheSetup>::ConstructQuery(topologyGraph);
  return setup ? setup->ClearIfIdle(0) : S_OK;
}
