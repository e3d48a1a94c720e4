// The topology's part in a version reconcile: opening itself in the related versions, the member
// classes' hooks, and marking dirty what the other versions changed.
//
// The versioning provider (outside the library; SQLite keeps no versions) involves a topology in a
// merge through `ITopologyReconcile`: `BeginReconcile` opens the same topology in the workspace's three
// related versions (`IWorkspaceVersionAccess`, the alias of `IReconcileWorkspaces`: base, source,
// prior) and in the workspace itself, through each workspace's `OpenFeatureDataset` and the dataset's
// `GetTopologyByName`; `Reconcile` marks dirty in the current topology the member rows of the current
// classes' three sets (`IReconcileIdSets`) as the source and prior versions hold them, and per error
// kind hands the source's differences against the base (`IVersionedTableDifferences`) to the current
// error table, sifts them (exceptions, the prior version's errors) and gives them to the workspace's
// `IWorkspaceReconcile`; `EndReconcile` releases the four topologies. Choices:
// - While the four are held, the current one is usually this topology, so its dataset stays alive
//   until `EndReconcile`.
// - `Reconcile` before `BeginReconcile` (a topology missing) answers E_FAIL instead of reading none.
// - A member class without `IConnectivityBuildItem` (hooks) or `IReconcileIdSets` (`Reconcile`) is
//   refused with E_NOINTERFACE, as is a workspace without the versioning interfaces; an error table
//   without its interfaces with E_FAIL. Nothing is undone after a failure.
// - A row whose shape is missing (`Shape` E_FAIL) or empty marks nothing; rows are fetched by ID at
//   most 1000 at a time (the ID-set helpers of the relationship classes' version checks).
#include <algorithm>
#include <iterator>

#include "com/interface_ptr.h"
#include "com/string_hash.h"
#include "com/typed_array.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/datasets.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/topology_features.h"
#include "interfaces/versions.h"
#include "relationships/version_check_sets.h"
#include "topology/topology.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace topology_reconcile_detail {

// Rows are fetched by ID at most this many at a time.
constexpr LONG kReconcileBatch = 1000;
// The buckets of the prior version's errors indexed by ID.
constexpr int32_t kPriorErrorBuckets = 17;
// The error kinds in the order they are reconciled: point, line, polygon.
constexpr LONG kErrorKinds[] = {1, 3, 4};
// Difference kinds, in the order asked and handed to the current table's three setters.
constexpr LONG kDifferenceKinds[] = {0, 2, 1};

// Whether an error of `ruleType` in a changed set makes its area dirty.
bool DirtiesOnChange(LONG ruleType) {
  static constexpr LONG kTypes[] = {1, 4, 5, 7, 10, 13, 15, 21, 22, 26, 29, 31, 37, 38, 42, 43};
  return std::find(std::begin(kTypes), std::end(kTypes), ruleType) != std::end(kTypes);
}

// The same topology in `workspace`: its feature dataset `datasetName`, that dataset's topology
// `topologyName`.
HRESULT OpenVersionTopology(IWorkspace* workspace, BSTR datasetName, BSTR topologyName, ITopologyDataset** topology) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  InterfacePtr<IFeatureDataset> dataset;
  HRESULT hr = access->OpenFeatureDataset(datasetName, dataset.Reset());
  if (FAILED(hr)) return hr;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
  if (!topologies) return E_NOINTERFACE;
  return topologies->GetTopologyByName(topologyName, topology);
}

// Class `index` of `topology`, through its IClassContainer.
HRESULT TopologyClassAt(ITopologyDataset* topology, LONG index, IGeometryClass** featureClass) {
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(topology);
  return container ? container->ClassAt(index, featureClass) : E_NOINTERFACE;
}

// The error table of `kind` of `topology` as a table; E_FAIL when it has none.
HRESULT ErrorTableOf(ITopologyDataset* topology, LONG kind, InterfacePtr<IRowTable>* table) {
  auto store = InterfacePtr<ITopologyErrorStore>::ConstructQuery(topology);
  if (!store) return E_FAIL;
  InterfacePtr<IGeometryClass> errors;
  const HRESULT hr = store->GetErrorTable(kind, errors.Reset());
  if (FAILED(hr)) return hr;
  *table = InterfacePtr<IRowTable>::ConstructQuery(errors);
  return *table ? S_OK : E_FAIL;
}

// The rows `ids` of `table` in one GetRows call.
HRESULT FetchRows(IUnknown* table, const BaseArray<LONG>& ids, VARIANT_BOOL recycling, InterfacePtr<IRowCursor>* rows) {
  auto asTable = InterfacePtr<IRowTable>::ConstructQuery(table);
  if (!asTable) return E_NOINTERFACE;
  Variant oids;
  HRESULT hr = TypedArray(VT_I4, ids.data, ids.count).ToVariant(&oids);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = asTable->GetRows(oids, recycling, rows->Reset()))) return hr;
  return *rows ? S_OK : E_FAIL;
}

// Calls `each` (taking IStoredRow* and answering an HRESULT) with every row of `table` whose ID
// `ids` holds, fetched in batches with recycling. Nothing is fetched for an empty set.
template <class Each>
HRESULT ForEachRowOf(IUnknown* table, IObjectIdSet* ids, Each&& each) {
  BaseArray<LONG> all;
  HRESULT hr = AppendIds(ids, &all);
  if (FAILED(hr)) return hr;
  return ForEachIdBatch(all.data, all.count, kReconcileBatch, [&](BaseArray<LONG>& batch) -> HRESULT {
    InterfacePtr<IRowCursor> rows;
    HRESULT fetched = FetchRows(table, batch, VARIANT_TRUE, &rows);
    if (FAILED(fetched)) return fetched;
    InterfacePtr<IStoredRow> row;
    while ((fetched = rows->NextRow(row.Reset())) == S_OK && row)
      if (FAILED(fetched = each(row.Get()))) return fetched;
    return FAILED(fetched) ? fetched : S_OK;
  });
}

// Whether `row` is an error marked as an exception (false for a row that is no error).
bool IsExceptionError(IUnknown* row) {
  auto error = InterfacePtr<ITopologyErrorRow>::ConstructQuery(row);
  VARIANT_BOOL exception = VARIANT_FALSE;
  return error && SUCCEEDED(error->IsException(&exception)) && exception != VARIANT_FALSE;
}

// A new ID set of the IDs that `source`'s differences of `kind` against `base` list.
HRESULT DifferenceSet(IVersionedTableDifferences* source, IRowTable* base, LONG kind, IRowFilter* filter,
                      InterfacePtr<IObjectIdSet>* set) {
  HRESULT hr = NewIdSet(set);
  if (FAILED(hr)) return hr;
  InterfacePtr<IVersionDifferenceCursor> ids;
  if (FAILED(hr = source->Differences(base, kind, filter, ids.Reset()))) return hr;
  if (!ids) return E_FAIL;
  LONG id = -1;
  while ((hr = ids->Next(&id, 0)) == S_OK)
    if (FAILED(hr = (*set)->Add(id))) return hr;
  return FAILED(hr) ? hr : S_OK;
}

// The three sets `object` keeps (IReconcileIdSets), first to third; `missing` when it lacks the
// interface.
HRESULT KeptIdSets(IUnknown* object, HRESULT missing, InterfacePtr<IObjectIdSet> (&sets)[3]) {
  auto kept = InterfacePtr<IReconcileIdSets>::ConstructQuery(object);
  if (!kept) return missing;
  HRESULT hr = kept->FirstIdSet(sets[0].Reset());
  if (SUCCEEDED(hr)) hr = kept->SecondIdSet(sets[1].Reset());
  if (SUCCEEDED(hr)) hr = kept->ThirdIdSet(sets[2].Reset());
  return hr;
}

// The differences of the error table `source` against `base` of kinds 0, 2 and 1, read by object ID
// only, handed in that order to the three setters of the error table `current`. E_FAIL when a
// table lacks its interface.
HRESULT HandDifferenceSets(IRowTable* source, IRowTable* base, IRowTable* current) {
  auto differences = InterfacePtr<IVersionedTableDifferences>::ConstructQuery(source);
  auto item = InterfacePtr<IConnectivityBuildItem>::ConstructQuery(current);
  if (!differences || !InterfacePtr<IVersionedTableDifferences>::ConstructQuery(base) || !item) return E_FAIL;
  String oidField;
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = ObjectIdFieldName(source, &oidField);
  if (FAILED(hr) || FAILED(hr = SubFieldFilter(oidField, &filter))) return hr;
  InterfacePtr<IObjectIdSet> found[3];
  for (int i = 0; i < 3; ++i)
    if (FAILED(hr = DifferenceSet(differences.Get(), base, kDifferenceKinds[i], filter.Get(), &found[i]))) return hr;
  if (FAILED(hr = item->SetDifferenceSetKind0(found[0].Get())) || FAILED(hr = item->SetDifferenceSetKind2(found[1].Get())))
    return hr;
  return item->SetDifferenceSetKind1(found[2].Get());
}

}  // namespace topology_reconcile_detail

namespace trec = topology_reconcile_detail;

// ---- Opening and ending ----

HRESULT Topology::BeginReconcile() {
  return GuardOutOfMemory(IID_ITopologyReconcile, [&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    InterfacePtr<IFeatureDataset> dataset;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr) || FAILED(hr = GetFeatureDataset(dataset.Reset()))) return hr;
    auto datasetAsDataset = InterfacePtr<IDataset>::ConstructQuery(dataset);
    if (!workspace || !datasetAsDataset) return E_FAIL;
    BString datasetName, topologyName;
    if (FAILED(hr = datasetAsDataset->Name(&datasetName)) || FAILED(hr = Name(&topologyName))) return hr;
    auto versions = InterfacePtr<IWorkspaceVersionAccess>::ConstructQuery(workspace);
    if (!versions) return E_NOINTERFACE;
    // Third, second and first related version, then the workspace itself.
    const struct {
      HRESULT (IWorkspaceVersionAccess::*version)(IWorkspace**);
      InterfacePtr<ITopologyDataset>* field;
    } related[] = {{&IWorkspaceVersionAccess::SecondSideWorkspace, &reconcilePriorTopology},
                   {&IWorkspaceVersionAccess::FirstSideWorkspace, &reconcileSourceTopology},
                   {&IWorkspaceVersionAccess::BaseWorkspace, &reconcileBaseTopology}};
    for (const auto& entry : related) {
      InterfacePtr<IWorkspace> version;
      if (FAILED(hr = (versions.Get()->*entry.version)(version.Reset()))) return hr;
      if (!version) return E_FAIL;
      if (FAILED(hr = trec::OpenVersionTopology(version.Get(), datasetName, topologyName, entry.field->Reset())))
        return hr;
    }
    return trec::OpenVersionTopology(workspace.Get(), datasetName, topologyName, reconcileCurrentTopology.Reset());
  });
}

HRESULT Topology::EndReconcile() {
  reconcileBaseTopology = nullptr;
  reconcileSourceTopology = nullptr;
  reconcilePriorTopology = nullptr;
  reconcileCurrentTopology = nullptr;
  return S_OK;
}

// ---- Member hooks ----

HRESULT Topology::CallFirstMemberHook() { return CallMemberHooks(&IConnectivityBuildItem::PrepareReconcile); }
HRESULT Topology::ReservedReconcileStep() { return S_OK; }
HRESULT Topology::CallSecondMemberHook() { return CallMemberHooks(&IConnectivityBuildItem::CompleteReconcile); }
HRESULT Topology::ReservedReconcileCall(IUnknown*, IUnknown*, IUnknown*) { return S_OK; }

HRESULT Topology::CallMemberHooks(HRESULT (IConnectivityBuildItem::*hook)()) {
  LONG count = 0;
  HRESULT hr = ClassCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(hr = ClassAt(i, member.Reset()))) return hr;
    auto item = InterfacePtr<IConnectivityBuildItem>::ConstructQuery(member);
    if (!item) return E_NOINTERFACE;
    if (FAILED(hr = (item.Get()->*hook)())) return hr;
  }
  return S_OK;
}

// ---- Reconcile ----

HRESULT Topology::Reconcile(IUnknown* argument) {
  if (!reconcileBaseTopology || !reconcileSourceTopology || !reconcilePriorTopology || !reconcileCurrentTopology)
    return E_FAIL;
  return GuardOutOfMemory(IID_ITopologyReconcile, [&]() -> HRESULT {
    HRESULT hr = S_OK;
    for (LONG i = 0; i < memberClassIds.count; ++i)
      if (FAILED(hr = MarkChangedMemberRows(i))) return hr;
    for (LONG kind : trec::kErrorKinds)
      if (FAILED(hr = ReconcileErrorKind(kind, argument))) return hr;
    return S_OK;
  });
}

HRESULT Topology::MarkChangedMemberRows(LONG index) {
  InterfacePtr<IGeometryClass> current, source, prior;
  HRESULT hr = trec::TopologyClassAt(reconcileCurrentTopology.Get(), index, current.Reset());
  if (FAILED(hr) || FAILED(hr = trec::TopologyClassAt(reconcileSourceTopology.Get(), index, source.Reset())) ||
      FAILED(hr = trec::TopologyClassAt(reconcilePriorTopology.Get(), index, prior.Reset())))
    return hr;
  InterfacePtr<IObjectIdSet> sets[3];
  if (FAILED(hr = trec::KeptIdSets(current.Get(), E_NOINTERFACE, sets))) return hr;
  if (FAILED(hr = MarkChangedRows(source.Get(), sets[0].Get())) || FAILED(hr = MarkChangedRows(prior.Get(), sets[1].Get())) ||
      FAILED(hr = MarkChangedRows(source.Get(), sets[1].Get())) || FAILED(hr = MarkChangedRows(prior.Get(), sets[2].Get())))
    return hr;
  return S_OK;
}

HRESULT Topology::ReconcileErrorKind(LONG kind, IUnknown* argument) {
  InterfacePtr<IRowTable> source, base, current, prior;
  HRESULT hr = trec::ErrorTableOf(reconcileSourceTopology.Get(), kind, &source);
  if (FAILED(hr) || FAILED(hr = trec::ErrorTableOf(reconcileBaseTopology.Get(), kind, &base)) ||
      FAILED(hr = trec::ErrorTableOf(reconcileCurrentTopology.Get(), kind, &current)))
    return hr;
  // The difference sets handed to the current table, read back as it keeps them and sifted.
  InterfacePtr<IObjectIdSet> sets[3];
  if (FAILED(hr = trec::HandDifferenceSets(source.Get(), base.Get(), current.Get())) ||
      FAILED(hr = trec::KeptIdSets(current.Get(), E_FAIL, sets)) ||
      FAILED(hr = trec::ErrorTableOf(reconcilePriorTopology.Get(), kind, &prior)))
    return hr;
  if (FAILED(hr = SiftFirstDifferenceSet(source.Get(), sets[0].Get())) ||
      FAILED(hr = SiftPriorDifferenceSet(source.Get(), prior.Get(), sets[1].Get())) ||
      FAILED(hr = SiftPriorDifferenceSet(source.Get(), prior.Get(), sets[2].Get())))
    return hr;
  // The workspace merges them; the prior version's rows of the third set are dirty.
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
  auto merge = InterfacePtr<IWorkspaceReconcile>::ConstructQuery(workspace);
  if (!merge) return E_NOINTERFACE;
  hr = merge->ApplyDifferenceSets(current.Get(), argument, sets[0].Get(), sets[1].Get(), sets[2].Get());
  return FAILED(hr) ? hr : MarkChangedRows(prior.Get(), sets[2].Get());
}

// ---- Marking rows dirty ----

HRESULT Topology::MarkChangedRows(IUnknown* table, IObjectIdSet* ids) {
  if (!table || !ids) return E_POINTER;
  return trec::ForEachRowOf(table, ids, [&](IStoredRow* row) -> HRESULT {
    if (auto error = InterfacePtr<ITopologyErrorRow>::ConstructQuery(row)) {
      LONG ruleType = 0;
      const HRESULT hr = error->RuleType(&ruleType);
      if (FAILED(hr)) return hr;
      if (!trec::DirtiesOnChange(ruleType)) return S_OK;
    }
    return MarkRowEnvelopeDirty(row);
  });
}

HRESULT Topology::MarkRowEnvelopeDirty(IUnknown* row) {
  auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
  if (!feature) return S_OK;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (hr == E_FAIL) return S_OK;  // no shape
  if (FAILED(hr)) return hr;
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (!shape || FAILED(hr = shape->IsEmpty(&empty)) || empty != VARIANT_FALSE) return hr;
  InterfacePtr<IImportedShape> envelope;
  if (FAILED(hr = shape->Envelope(envelope.Reset()))) return hr;
  auto dirtyAreas = InterfacePtr<ITopologyDirtyAreas>::ConstructQuery(reconcileCurrentTopology);
  if (!dirtyAreas) return E_FAIL;
  return dirtyAreas->MarkAreaDirty(InterfacePtr<IImportedGeometry>::ConstructQuery(envelope).Get());
}

HRESULT Topology::SiftFirstDifferenceSet(IRowTable* source, IObjectIdSet* ids) {
  if (!ids) return E_POINTER;
  return trec::ForEachRowOf(source, ids, [&](IStoredRow* row) -> HRESULT {
    if (trec::IsExceptionError(row)) return MarkRowEnvelopeDirty(row);
    LONG id = -1;
    const HRESULT hr = row->OID(&id);
    return FAILED(hr) ? hr : ids->Remove(id);
  });
}

HRESULT Topology::SiftPriorDifferenceSet(IRowTable* source, IRowTable* prior, IObjectIdSet* ids) {
  if (!ids) return E_POINTER;
  BaseArray<LONG> all;
  HRESULT hr = AppendIds(ids, &all);
  if (FAILED(hr) || all.count == 0) return hr;
  // The source's errors all at once, rows kept; the prior version's indexed by ID.
  InterfacePtr<IRowCursor> sourceRows;
  if (FAILED(hr = trec::FetchRows(source, all, VARIANT_FALSE, &sourceRows))) return hr;
  IntHash<InterfacePtr<IStoredRow>> priorErrors(trec::kPriorErrorBuckets);
  hr = ForEachIdBatch(all.data, all.count, trec::kReconcileBatch, [&](BaseArray<LONG>& batch) -> HRESULT {
    InterfacePtr<IRowCursor> rows;
    HRESULT fetched = trec::FetchRows(prior, batch, VARIANT_FALSE, &rows);
    if (FAILED(fetched)) return fetched;
    InterfacePtr<IStoredRow> row;
    while ((fetched = rows->NextRow(row.Reset())) == S_OK && row) {
      LONG id = -1;
      if (FAILED(fetched = row->OID(&id))) return fetched;
      priorErrors.Set(id, row);
    }
    return FAILED(fetched) ? fetched : S_OK;
  });
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = sourceRows->NextRow(row.Reset())) == S_OK && row) {
    LONG id = -1;
    if (FAILED(hr = row->OID(&id))) return hr;
    InterfacePtr<IStoredRow>* counterpart = priorErrors.Find(id);
    if (!counterpart) {
      if (FAILED(hr = ids->Remove(id))) return hr;
      continue;
    }
    if (!trec::IsExceptionError(counterpart->Get()) && !trec::IsExceptionError(row.Get())) continue;
    if (FAILED(hr = MarkRowEnvelopeDirty(counterpart->Get())) || FAILED(hr = MarkRowEnvelopeDirty(row.Get()))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}
