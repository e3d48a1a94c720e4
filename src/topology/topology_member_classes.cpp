// Topology: how a feature class becomes a member. The class is checked (arguments, kind, feature
// dataset, versioning, membership), locked exclusively while its settings, its GDB_TopoClasses row
// and its GraphID are written, the four tables are made with the first member, and its extent,
// kept inside the domain, is recorded as dirty.
#include <cmath>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/workspace.h"
#include "topology/topology.h"
#include "wendle/variant.h"
#include "workspace/exclusive_schema_lock.h"
#include "workspace/system_table_schema.h"

namespace topology_member_classes_detail {

// An XY or Z rank outside 1 to 63. The message table has no row for it: the error reporter renders
// its generic text.
constexpr HRESULT kInvalidTopologyRank = static_cast<HRESULT>(0x80041974);

// Both bounds are themselves accepted: a weight of 1.0 or 10.0 passes, 0.99 does not.
// CheckJoiningClass tests against these before anything is written.
constexpr double kLowestWeight = 1.0;
constexpr double kHighestWeight = 10.0;
constexpr LONG kLowestRank = 1;
constexpr LONG kHighestRank = 63;

bool IsValidRank(LONG rank) noexcept { return rank >= kLowestRank && rank <= kHighestRank; }

// The code `code` reported against ITopologyDataset.
HRESULT Refuse(HRESULT code) { return ReportError(code, &IID_ITopologyDataset, nullptr); }

// The feature-dataset ID of `dataset` (IDeletableDataset); E_NOINTERFACE without the interface.
HRESULT DatasetIdOf(IUnknown* dataset, LONG* id) {
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(dataset);
  return deletable ? deletable->DatasetID(id) : E_NOINTERFACE;
}

}  // namespace topology_member_classes_detail

namespace tmc = topology_member_classes_detail;

// Wraps the real work so that each failing path ends in one cleanup. AddClassCore gives the class
// a pointer to this topology before the membership is stored, so a failure after that point must
// take the pointer back.
HRESULT Topology::AddClass(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                           VARIANT_BOOL eventsOnAnalyze) {
  const HRESULT hr = AddClassAndMarkDirty(memberClass, weight, xyRank, zRank, eventsOnAnalyze);
  // A class refused as already in a topology keeps its pointer, since that belongs to the existing
  // membership and not to this attempt. The null test is needed because a null class also arrives
  // here, as a failure from the checks.
  if (FAILED(hr) && hr != kClassAlreadyInTopology && memberClass)
    if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(memberClass))
      settings->SetTopology(nullptr);
  return hr;
}

// Joins the class first and only then records its extent as dirty, so a class that is refused
// leaves no dirty area behind.
HRESULT Topology::AddClassAndMarkDirty(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                                       VARIANT_BOOL eventsOnAnalyze) {
  HRESULT hr = AddClassCore(memberClass, weight, xyRank, zRank, eventsOnAnalyze, false);
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedShape> extent;
  if (FAILED(hr = CurrentMemberExtent(memberClass, extent.Reset()))) return hr;
  VARIANT_BOOL empty = VARIANT_TRUE;
  // A class without features has nothing to validate, so it joins with S_OK and no dirty area. An
  // extent that cannot tell whether it is empty is treated the same way.
  if (FAILED(extent->IsEmpty(&empty)) || empty != VARIANT_FALSE) return S_OK;
  if (FAILED(hr = ClampExtentInDomain(extent.Get()))) return hr;
  if (!dirtyAreaManager) return E_FAIL;
  return dirtyAreaManager->AddDirtyArea(extent.Get(), -1);
}

HRESULT Topology::CurrentMemberExtent(IGeometryClass* member, IImportedShape** extent) {
  *extent = nullptr;
  // The refresh has to come before the read below, or the extent could be a stale stored one. A
  // class without this interface is simply read as it is.
  auto refresh = InterfacePtr<IClassExtentRefresh>::ConstructQuery(member);
  HRESULT hr = refresh ? refresh->RefreshStoredExtent() : S_OK;
  if (FAILED(hr)) return hr;
  auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(member);
  if (!source) return E_NOINTERFACE;
  if (FAILED(hr = source->Extent(extent))) return hr;
  // A call that succeeds without giving an extent becomes a failure, so the caller can use the
  // pointer without a null test.
  return *extent ? S_OK : E_FAIL;
}

// Checks first, then locks, then writes: a refused class is never locked or altered. The lambda
// passed to WhileSchemaLockExclusive holds every change to the settings and the tables, so they
// all happen under the exclusive lock.
HRESULT Topology::AddClassCore(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                               VARIANT_BOOL eventsOnAnalyze, bool plainFeatures) {
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    LONG classId = -1;
    HRESULT hr = FollowCallersTransactionEnd();
    if (FAILED(hr) || FAILED(hr = CheckJoiningClass(memberClass, weight, xyRank, zRank, &classId))) return hr;
    auto lock = InterfacePtr<ISchemaLockControl>::ConstructQuery(memberClass);
    if (!lock) return E_NOINTERFACE;
    return WhileSchemaLockExclusive(ControlSchemaLock(lock.Get()), RaiseFailure::kStops, [&] {
      // The ID goes in before the rows are written because WriteJoiningClass recognises the first
      // member by a count of 1. From here on, each failing exit of StoreJoiningClass has to remove
      // it again through ForgetMemberClass.
      memberClassIds.Add(classId);
      if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(memberClass)) {
        // The settings follow the arguments; the class checked them against the same bounds above.
        settings->RaiseTopologyMarker();
        settings->SetTopology(static_cast<ITopologyDataset*>(this));
        settings->SetTopologyWeight(weight);
        settings->SetTopologyXYRank(xyRank);
        settings->SetTopologyZRank(zRank);
        settings->SetTopologyEventsOnAnalyze(eventsOnAnalyze);
      }
      return StoreJoiningClass(memberClass, classId, weight, xyRank, zRank, eventsOnAnalyze, plainFeatures);
    });
  });
}

// Only reads, and gives the first refusal that applies. The numbers are tested before the pointer,
// so a null class with a weight of 0 answers kInvalidTopologyWeight, not E_POINTER.
HRESULT Topology::CheckJoiningClass(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                                    LONG* classId) {
  // Written as a negated range so that NaN is refused too: both of its comparisons are false.
  if (!(weight >= tmc::kLowestWeight && weight <= tmc::kHighestWeight)) return tmc::Refuse(kInvalidTopologyWeight);
  if (!tmc::IsValidRank(xyRank) || !tmc::IsValidRank(zRank)) return tmc::Refuse(tmc::kInvalidTopologyRank);
  if (!memberClass) return E_POINTER;
  LONG featureType = 0, geometryType = 0;
  HRESULT hr = memberClass->FeatureType(&featureType);
  if (FAILED(hr)) return hr;
  if (featureType != 1) return tmc::Refuse(kTopologyClassNotSimple);
  if (FAILED(hr = memberClass->ShapeType(&geometryType))) return hr;
  if (geometryType != 1 && geometryType != 3 && geometryType != 4) return tmc::Refuse(kTopologyClassGeometryType);
  InterfacePtr<IUnknown> classDataset;
  if (FAILED(hr = memberClass->FeatureDataset(classDataset.Reset()))) return hr;
  if (!classDataset) return tmc::Refuse(kClassNotInFeatureDataset);
  // The two IDs start out different, so they cannot match by default if a call succeeds without
  // filling one in.
  LONG classDatasetId = -1, ownDatasetId = -2;
  if (FAILED(hr = tmc::DatasetIdOf(classDataset.Get(), &classDatasetId)) ||
      FAILED(hr = tmc::DatasetIdOf(classSource, &ownDatasetId)))
    return hr;
  if (classDatasetId != ownDatasetId) return tmc::Refuse(kClassInOtherDataset);
  if (auto lifecycle = InterfacePtr<IDatasetLifecycle>::ConstructQuery(memberClass)) {
    VARIANT_BOOL versioned = VARIANT_FALSE;
    if (FAILED(hr = lifecycle->IsRegisteredAsVersioned(&versioned))) return hr;
    if (versioned == VARIANT_TRUE) return tmc::Refuse(kVersionedClassInTopology);
  }
  if (FAILED(hr = memberClass->ObjectClassID(classId))) return hr;
  // This list knows the members of this topology; the class's own answer below also covers a
  // membership the list does not hold. A class without ITopologyMemberClass passes that second
  // test.
  for (const LONG member : memberClassIds)
    if (member == *classId) return tmc::Refuse(kClassAlreadyInTopology);
  auto membership = InterfacePtr<ITopologyMemberClass>::ConstructQuery(memberClass);
  VARIANT_BOOL inTopology = VARIANT_FALSE;
  if (membership && FAILED(hr = membership->IsInTopology(&inTopology))) return hr;
  if (inTopology == VARIANT_TRUE) return tmc::Refuse(kClassAlreadyInTopology);
  return S_OK;
}

// Stores the membership in one transaction. `started` tells whether this call opened it or runs
// inside a caller's, and that decides how a failure is undone.
HRESULT Topology::StoreJoiningClass(IGeometryClass* memberClass, LONG classId, double weight, LONG xyRank,
                                    LONG zRank, VARIANT_BOOL eventsOnAnalyze, bool plainFeatures) {
  bool started = false;
  HRESULT hr = BeginRuleTransaction(&started);
  if (FAILED(hr)) {
    ForgetMemberClass(classId);
    return hr;
  }
  hr = WriteJoiningClass(classId, weight, xyRank, zRank, eventsOnAnalyze, plainFeatures);
  if (SUCCEEDED(hr)) hr = CommitRuleTransaction(started);
  if (FAILED(hr)) {
    // Aborting is allowed only for a transaction opened here; it takes all the writes back at
    // once. Inside a caller's transaction an abort would also discard the caller's work, so the
    // row and the GraphID are undone one by one.
    if (started) {
      AbortRuleTransaction(started);
    } else {
      // A caller's transaction stays open: take back what this call wrote into it.
      DeleteFromTableWhere(GDB_TopoClasses::kTable, classId, GDB_TopoClasses::ClassID);
      SetClassGraphID(classId, -1);
    }
    ForgetMemberClass(classId);
    return hr;
  }
  // The caller's transaction may still take the membership back.
  if (!started) NoteRuleChangeInCallersTransaction();
  // Set only after the commit has succeeded, so a failed store never gives the class object a
  // graph ID.
  if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(memberClass))
    settings->SetGraphID(datasetId);
  return S_OK;
}

HRESULT Topology::WriteJoiningClass(LONG classId, double weight, LONG xyRank, LONG zRank,
                                    VARIANT_BOOL eventsOnAnalyze, bool plainFeatures) {
  HRESULT hr = InsertTopoClassRow(classId, weight, xyRank, zRank, eventsOnAnalyze);
  if (FAILED(hr) || FAILED(hr = SetClassGraphID(classId, datasetId))) return hr;
  // The joining class is already in the list, so 1 means it is the first member and the tables
  // must be made. With one earlier member the count is 2 and the tables exist already.
  if (memberClassIds.count != 1) return S_OK;
  if (FAILED(hr = CreateTopologyTables(plainFeatures))) return hr;
  // Without a connection to the dirty areas the new tables are dropped here, because the undo in a
  // caller's transaction covers only the row and the GraphID.
  if (FAILED(hr = EnsureDirtyAreasConnected())) {
    DeleteTopologyTables();
    return hr;
  }
  return S_OK;
}

void Topology::ForgetMemberClass(LONG classId) {
  // Runs backwards so that a removal does not shift entries still to be visited.
  for (int32_t i = memberClassIds.count - 1; i >= 0; --i)
    if (memberClassIds[i] == classId) memberClassIds.RemoveAt(1, i);
  memberClassCache.erase(classId);
}

HRESULT Topology::InsertTopoClassRow(LONG classId, double weight, LONG xyRank, LONG zRank,
                                     VARIANT_BOOL eventsOnAnalyze) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  using TC = GDB_TopoClasses;
  SystemTableInsert insert;
  if (FAILED(hr = insert.Open(workspace.Get(), TC::kTable))) return hr;
  // The chain stops at the first column that fails and `hr` keeps its code. VARIANT_TRUE is -1 as
  // a number, so the flag is converted to 1 or 0 for the table.
  if (FAILED(hr = insert.Put(TC::ClassID, Variant(classId))) ||
      FAILED(hr = insert.Put(TC::TopologyID, Variant(datasetId))) || FAILED(hr = insert.Put(TC::Weight, Variant(weight))) ||
      FAILED(hr = insert.Put(TC::XYRank, Variant(xyRank))) || FAILED(hr = insert.Put(TC::ZRank, Variant(zRank))) ||
      FAILED(hr = insert.Put(TC::EventsOnAnalyze, Variant(LONG(eventsOnAnalyze == VARIANT_TRUE ? 1 : 0)))))
    return hr;
  LONG newId = -1;
  return insert.Insert(&newId);
}

// Serves both directions: WriteJoiningClass passes the topology's ID, and the undo in
// StoreJoiningClass passes -1.
HRESULT Topology::SetClassGraphID(LONG classId, LONG topologyId) {
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  using FC = GDB_FeatureClasses;
  return ExecuteOnSystemTable(workspace.Get(), FC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", names.Table(), names.Column(FC::GraphID),
                     SqlIdOrNull(topologyId), names.Column(FC::ObjectClassID), classId);
    return statement;
  });
}

// Changes `extent` in place, each side on its own, against the XY domain of the feature dataset's
// spatial reference.
HRESULT Topology::ClampExtentInDomain(IImportedShape* extent) {
  auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(classSource);
  if (!source) return E_NOINTERFACE;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = source->SpatialReference(reference.Reset());
  if (FAILED(hr)) return hr;
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!precision) return E_FAIL;
  double domainXMin = 0, domainXMax = 0, domainYMin = 0, domainYMax = 0;
  if (FAILED(hr = precision->XYDomain(&domainXMin, &domainXMax, &domainYMin, &domainYMax))) return hr;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  extent->XMin(&xMin);
  extent->YMin(&yMin);
  extent->XMax(&xMax);
  extent->YMax(&yMax);
  const double t = clusterTolerance;
  // A side must stay more than 10 tolerances inside the domain, else it is put 11 inside, where it
  // passes the same test. With t = 0.001 and a domain minimum of 0, an xMin of 0.005 gives -0.005,
  // which is not above 0, so it becomes 0.011.
  if (!(xMin - 10 * t > domainXMin)) xMin = domainXMin + 11 * t;
  if (!(yMin - 10 * t > domainYMin)) yMin = domainYMin + 11 * t;
  // The upper sides mirror this: with a domain maximum of 1000, an xMax of 999.995 reaches
  // 1000.005 and is pulled back to 999.989.
  if (!(xMax + 10 * t < domainXMax)) xMax = domainXMax - 11 * t;
  if (!(yMax + 10 * t < domainYMax)) yMax = domainYMax - 11 * t;
  return extent->PutCoords(xMin, yMin, xMax, yMax);
}
