// GeometricNetwork's reconcile change classification: moving the IDs of changed features between
// their member classes' change sets, from the sides' logical networks and the junction shapes in the
// sides' workspaces. Only DropElementEntries touches a network (the second side's chain cache).
#include <map>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "com/typed_array.h"
#include "interfaces/cursors.h"
#include "interfaces/idsets.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/versions.h"
#include "geometry/geometry.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/reconcile_members.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace reconcile_classification_detail {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
// Bounds the IDs handed to one GetRows call and the rows held in memory at a time.
constexpr LONG kShapeBatchSize = 1000;

using SetGetter = HRESULT (IConnectivityBuildItem::*)(IObjectIdSet**);

// One helper serves every change set getter through the member pointer. A getter that succeeds but
// hands back no set counts as E_FAIL, so callers may use the set after testing the result alone.
HRESULT SetOf(IConnectivityBuildItem* item, SetGetter get, InterfacePtr<IObjectIdSet>* set) {
  const HRESULT hr = (item->*get)(set->Reset());
  if (SUCCEEDED(hr) && !*set) return E_FAIL;
  return hr;
}

// A null set and a failed Find both read as "not held", so callers cannot tell an error from an
// absent ID.
bool Holds(IObjectIdSet* set, LONG id) {
  VARIANT_BOOL found = VARIANT_FALSE;
  return set && SUCCEEDED(set->Find(id, &found)) && found;
}

// Every member of `set` in its walk order.
HRESULT MembersOf(IObjectIdSet* set, std::vector<LONG>* ids) {
  // The walk fills a separate vector, so callers can remove IDs from the set while looping over
  // the copy.
  ids->clear();
  // Rewinds first, because an earlier walk may have left the set's position in the middle or at
  // the end.
  HRESULT hr = set->Reset();
  LONG id = 0;
  while (SUCCEEDED(hr) && (hr = set->Next(&id)) == S_OK) ids->push_back(id);
  // The normal end of the walk arrives as S_FALSE and is turned into S_OK. On a failure `ids`
  // keeps what was read so far.
  return FAILED(hr) ? hr : S_OK;
}

// Removes before adding: if Remove fails, `to` is untouched, and if Add fails, the ID is left in
// neither set. Neither pointer is tested, so both must be set.
HRESULT Move(LONG id, IObjectIdSet* from, IObjectIdSet* to) {
  const HRESULT hr = from->Remove(id);
  return FAILED(hr) ? hr : to->Add(id);
}

// The logical-network interfaces a classification reads of one network.
struct NetworkReader {
  InterfacePtr<ILogicalNetwork> logical;
  InterfacePtr<ILogicalNetworkTopology> topology;
  InterfacePtr<ILogicalNetworkSubElements> chains;
  explicit NetworkReader(IUnknown* network)
      : logical(InterfacePtr<ILogicalNetwork>::ConstructQuery(network)),
        topology(InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(network)),
        chains(InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(network)) {}
  // The constructor cannot report a failed query, so callers have to test this before using the
  // pointers.
  bool Complete() const { return logical && topology && chains; }
};

// Visits the edges at `junction` with their owners until `visit` answers S_FALSE (stop) or fails.
template <class Visit>
HRESULT ForEachEdgeAt(const NetworkReader& network, LONG junction, Visit&& visit) {
  // The count is read once, before the walk, so a visitor must not add or remove edges at this
  // junction.
  LONG count = 0;
  HRESULT hr = network.topology->JunctionEdgeCount(junction, &count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    LONG edge = 0, classId = 0, userId = 0, subId = 0;
    SHORT atToEnd = 0;
    if (FAILED(hr = network.topology->JunctionEdgeAt(junction, i, &edge, &atToEnd)) ||
        FAILED(hr = network.logical->ElementOwner(edge, kEdgeElement, &classId, &userId, &subId)))
      return hr;
    // A stop is the visitor's choice and not an error, so it is reported as S_OK. A failure ends
    // the loop through its condition and is returned below.
    if ((hr = visit(edge, classId, userId)) == S_FALSE) return S_OK;
  }
  return FAILED(hr) ? hr : S_OK;
}

// The junction IDs of `ids` whose element in `network` has an edge for which `flags` answers true
// (S_OK: flag the junction; S_FALSE: go on), each feature's descriptions re-read first.
template <class Flags>
HRESULT FlagJunctions(const NetworkReader& network, LONG classId, const std::vector<LONG>& ids, Flags&& flags,
                      std::vector<LONG>* flagged) {
  // One call covers the whole list, and it comes before the loop because ElementEID is asked for
  // these same features there.
  HRESULT hr = network.chains->RefreshFeatureEntries(classId, kJunctionElement, LONG(ids.size()), ids.data());
  if (FAILED(hr)) return hr;
  for (LONG id : ids) {
    LONG junction = 0;
    if (FAILED(hr = network.logical->ElementEID(classId, id, -1, kJunctionElement, &junction))) return hr;
    // An EID of 0 means the feature has no element in this network, so it has no edges to test and
    // is never flagged.
    if (junction == 0) continue;
    bool flag = false;
    // The two callbacks use opposite codes: S_OK from `flags` means "flag and stop", while
    // ForEachEdgeAt stops on S_FALSE. The lambda translates between them, so the walk ends at the
    // first edge that flags and each listed ID is added at most once.
    hr = ForEachEdgeAt(network, junction, [&](LONG edge, LONG edgeClass, LONG edgeUser) {
      const HRESULT answer = flags(junction, edge, edgeClass, edgeUser);
      flag = answer == S_OK;
      return flag ? S_FALSE : (FAILED(answer) ? answer : S_OK);
    });
    if (FAILED(hr)) return hr;
    if (flag) flagged->push_back(id);
  }
  return S_OK;
}

// The change sets of one member class, read once.
struct ClassSets {
  // Moves made through these pointers are seen by every later test on the same ClassSets, also
  // while another member class is being processed.
  InterfacePtr<IObjectIdSet> a, e, f, g, h, i, j, conflicts;
  HRESULT Load(IConnectivityBuildItem* item) {
    HRESULT hr;
    if (FAILED(hr = SetOf(item, &IConnectivityBuildItem::RowSetA, &a)) ||
        FAILED(hr = SetOf(item, &IConnectivityBuildItem::RowSetE, &e)) ||
        FAILED(hr = SetOf(item, &IConnectivityBuildItem::RowSetF, &f)) ||
        FAILED(hr = SetOf(item, &IConnectivityBuildItem::RowSetG, &g)) ||
        FAILED(hr = SetOf(item, &IConnectivityBuildItem::RowSetH, &h)) ||
        FAILED(hr = SetOf(item, &IConnectivityBuildItem::RowSetI, &i)) ||
        FAILED(hr = SetOf(item, &IConnectivityBuildItem::RowSetJ, &j)))
      return hr;
    return SetOf(item, &IConnectivityBuildItem::ConflictRowIds, &conflicts);
  }
};

HRESULT NewIdSet(InterfacePtr<IObjectIdSet>* set) {
  return set->CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER);
}

// The shapes of one batch of IDs in two versions of a class: each ID into `same`, `other` (both
// shapes, equal or not), `missing` (no row in `second`) or nowhere (a shape missing).
class ShapeComparison {
 public:
  ShapeComparison(IRowTable* first, IRowTable* second, IObjectIdSet* same, IObjectIdSet* other, IObjectIdSet* missing)
      : first_(first), second_(second), same_(same), other_(other), missing_(missing) {}

  // Rows are matched by OID and not by position, since either version may lack some of them. With
  // IDs 4, 5 and 6, rows 4 and 5 in the first version and only row 5 in the second, 5 is compared,
  // 4 goes to `missing` and 6 goes nowhere.
  HRESULT CompareBatch(const std::vector<LONG>& ids) {
    Variant oids;
    HRESULT hr = TypedArray(VT_I4, ids.data(), int32_t(ids.size())).ToVariant(&oids);
    std::vector<InterfacePtr<IStoredRow>> firstRows;
    std::map<LONG, InterfacePtr<IStoredRow>> secondRows;
    if (FAILED(hr) || FAILED(hr = ReadRows(first_, oids, &firstRows))) return hr;
    std::vector<InterfacePtr<IStoredRow>> rows;
    if (FAILED(hr = ReadRows(second_, oids, &rows))) return hr;
    for (auto& row : rows) {
      LONG oid = 0;
      if (FAILED(hr = row->OID(&oid))) return hr;
      secondRows.emplace(oid, std::move(row));
    }
    // The loop runs over the first version's rows, so an ID without a row there reaches none of
    // the three sets.
    for (const auto& row : firstRows) {
      LONG oid = 0;
      if (FAILED(hr = row->OID(&oid))) return hr;
      auto found = secondRows.find(oid);
      if (found == secondRows.end()) {
        if (FAILED(hr = missing_->Add(oid))) return hr;
        continue;
      }
      if (FAILED(hr = CompareShapes(oid, row.Get(), found->second.Get()))) return hr;
    }
    return S_OK;
  }

 private:
  static HRESULT ReadRows(IRowTable* table, const VARIANT& oids, std::vector<InterfacePtr<IStoredRow>>* rows) {
    InterfacePtr<IRowCursor> cursor;
    HRESULT hr = table->GetRows(oids, VARIANT_FALSE, cursor.Reset());
    if (FAILED(hr)) return hr;
    // Success without a cursor is treated as a failure, so that it is not mistaken for "no rows",
    // which would put IDs into `missing`.
    if (!cursor) return E_FAIL;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) rows->push_back(std::move(row));
    return FAILED(hr) ? hr : S_OK;
  }
  // The result of Shape is not examined: a row that is no feature and a shape that cannot be read
  // both give a null pointer, which CompareShapes handles as a missing shape.
  static InterfacePtr<IImportedGeometry> ShapeOf(IStoredRow* row) {
    InterfacePtr<IImportedGeometry> shape;
    if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row)) feature->Shape(shape.Reset());
    return shape;
  }
  HRESULT CompareShapes(LONG oid, IStoredRow* first, IStoredRow* second) {
    auto firstShape = ShapeOf(first), secondShape = ShapeOf(second);
    // Returning S_OK without adding the ID is a result in itself: SettleJunctionShapes treats an
    // ID found in none of the base comparison's sets as unsettled.
    if (!firstShape || !secondShape) return S_OK;
    auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(firstShape);
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (!duplicable) return E_NOINTERFACE;
    const HRESULT hr = duplicable->ContentEquals(secondShape.Get(), &equal);
    if (FAILED(hr)) return hr;
    return (equal ? same_ : other_)->Add(oid);
  }

  // Borrowed pointers: the tables and sets must outlive the comparison, which holds no reference
  // to them.
  IRowTable* first_;
  IRowTable* second_;
  IObjectIdSet* same_;
  IObjectIdSet* other_;
  IObjectIdSet* missing_;
};

// Compares the shapes of `ids` of class `name` in the first side's workspace with the base's
// (`withBase`) or the second side's, in batches of kShapeBatchSize IDs.
HRESULT CompareJunctionShapes(IReconcileWorkspaces* versions, BSTR name, IObjectIdSet* ids, IObjectIdSet* same,
                              IObjectIdSet* other, IObjectIdSet* missing, bool withBase) {
  std::vector<LONG> all;
  HRESULT hr = MembersOf(ids, &all);
  // With no IDs the result sets stay as passed in, and no workspace or table is opened.
  if (FAILED(hr) || all.empty()) return hr;
  InterfacePtr<IWorkspace> firstWorkspace, secondWorkspace;
  if (FAILED(hr = versions->FirstSideWorkspace(firstWorkspace.Reset())) ||
      FAILED(hr = withBase ? versions->BaseWorkspace(secondWorkspace.Reset())
                           : versions->SecondSideWorkspace(secondWorkspace.Reset())))
    return hr;
  auto firstAccess = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(firstWorkspace);
  auto secondAccess = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(secondWorkspace);
  if (!firstAccess || !secondAccess) return E_NOINTERFACE;
  InterfacePtr<IRowTable> first, second;
  if (FAILED(hr = firstAccess->OpenTable(name, first.Reset())) ||
      FAILED(hr = secondAccess->OpenTable(name, second.Reset())))
    return hr;
  ShapeComparison comparison(first.Get(), second.Get(), same, other, missing);
  // The last batch is cut to the remaining IDs: 2500 IDs give the ranges 0 to 1000, 1000 to 2000
  // and 2000 to 2500, each end excluded.
  for (size_t at = 0; at < all.size(); at += kShapeBatchSize) {
    const std::vector<LONG> batch(all.begin() + at, all.begin() + std::min(all.size(), at + kShapeBatchSize));
    if (FAILED(hr = comparison.CompareBatch(batch))) return hr;
  }
  same->Reset();
  other->Reset();
  missing->Reset();
  return S_OK;
}

}  // namespace reconcile_classification_detail

namespace rcd = reconcile_classification_detail;

// ---- Against the first side ----

HRESULT GeometricNetwork::ReclassifyJunctionsAgainstFirstSide(const ReconcileMembers& members) {
  const rcd::NetworkReader network(ReconcileNetworkAt(kFirstSideNetwork));
  auto base = InterfacePtr<ILogicalNetwork>::ConstructQuery(ReconcileNetworkAt(kBaseNetwork));
  if (!network.Complete() || !base) return E_NOINTERFACE;
  // Serves as the border between edge EIDs: those up to the count belong to the base, higher ones
  // were made by the first side.
  LONG baseEdges = 0;
  HRESULT hr = base->EdgeCount(&baseEdges);
  if (FAILED(hr)) return hr;
  // The sets of all classes are loaded before any is classified, because a junction's edges can
  // belong to any member class.
  std::vector<rcd::ClassSets> sets(size_t(members.Count()));
  for (LONG m = 0; m < members.Count(); ++m)
    if (FAILED(hr = sets[size_t(m)].Load(members.Item(m)))) return hr;
  // Callers use the found sets straight after a FAILED test, so an edge class outside the members
  // has to come back as a failure code.
  auto setsOfEdgeClass = [&](LONG classId, const rcd::ClassSets** found) {
    const LONG position = members.Find(classId);
    if (position < 0) return ReportReconcileInconsistency();
    *found = &sets[size_t(position)];
    return S_OK;
  };
  for (LONG m = 0; m < members.Count(); ++m) {
    // Other classes are not classified themselves; their sets serve the edge lookups.
    if (members.At(m).featureType != 7) continue;
    const LONG classId = members.At(m).classId;
    const rcd::ClassSets& junctions = sets[size_t(m)];
    // Deleted junctions still carrying an edge the first side made or a base edge it changed.
    std::vector<LONG> ids, flagged;
    if (FAILED(hr = rcd::MembersOf(junctions.f.Get(), &ids))) return hr;
    hr = rcd::FlagJunctions(network, classId, ids, [&](LONG junction, LONG edge, LONG edgeClass, LONG edgeUser) {
      const rcd::ClassSets* edgeSets = nullptr;
      HRESULT found = setsOfEdgeClass(edgeClass, &edgeSets);
      if (FAILED(found)) return found;
      // With 500 base edges, edge 501 flags the junction when its feature is in neither e nor f of
      // its class. Edge 320 belongs to the base and flags only when its feature is in change
      // states 3 to 5 of side 0.
      const bool flag = edge > baseEdges
                            ? !rcd::Holds(edgeSets->e.Get(), edgeUser) && !rcd::Holds(edgeSets->f.Get(), edgeUser)
                            : InChangeStates345(edgeClass, edgeUser, 0, members.Collection());
      if (!flag) return S_FALSE;
      // The new edges around the junction become conflicts.
      found = rcd::ForEachEdgeAt(network, junction, [&](LONG, LONG aroundClass, LONG aroundUser) {
        // This inner walk covers all edges at the junction, not just the one that flagged it.
        const rcd::ClassSets* aroundSets = nullptr;
        HRESULT step = setsOfEdgeClass(aroundClass, &aroundSets);
        // The move has an effect on junctions tested later. Once the edge feature has left e, a
        // first-side edge of that feature is found in neither e nor f, so it flags the next
        // junction that carries it, provided the feature is not in f.
        if (SUCCEEDED(step) && rcd::Holds(aroundSets->e.Get(), aroundUser))
          step = rcd::Move(aroundUser, aroundSets->e.Get(), aroundSets->conflicts.Get());
        // Success codes are reduced to S_OK, since an S_FALSE passed on from a move would end the
        // walk before the remaining edges.
        return FAILED(step) ? step : S_OK;
      });
      // S_OK here tells FlagJunctions to flag this junction.
      return FAILED(found) ? found : S_OK;
    }, &flagged);
    // No junction has changed sets up to this point, but edge features may already have moved to
    // the conflicts.
    if (FAILED(hr)) return hr;
    junctions.f->Reset();
    junctions.j->Reset();
    for (LONG id : flagged)
      if (FAILED(hr = rcd::Move(id, junctions.f.Get(), junctions.j.Get()))) return hr;
    // New junctions carrying an edge the first side made outside its classes' new and deleted sets.
    flagged.clear();
    // MembersOf empties `ids` itself; `flagged` is only ever appended to and had to be cleared by
    // hand.
    if (FAILED(hr = rcd::MembersOf(junctions.e.Get(), &ids))) return hr;
    hr = rcd::FlagJunctions(network, classId, ids, [&](LONG, LONG edge, LONG edgeClass, LONG edgeUser) {
      // Base edges never count in this pass, whatever their change state, unlike in the pass over
      // f.
      if (edge <= baseEdges) return S_FALSE;
      const rcd::ClassSets* edgeSets = nullptr;
      const HRESULT found = setsOfEdgeClass(edgeClass, &edgeSets);
      if (FAILED(found)) return found;
      return !rcd::Holds(edgeSets->e.Get(), edgeUser) && !rcd::Holds(edgeSets->f.Get(), edgeUser) ? S_OK : S_FALSE;
    }, &flagged);
    if (FAILED(hr)) return hr;
    for (LONG id : flagged)
      if (FAILED(hr = rcd::Move(id, junctions.e.Get(), junctions.conflicts.Get()))) return hr;
  }
  return S_OK;
}

// ---- Against the base ----

HRESULT GeometricNetwork::ReclassifyDeletedJunctionsAgainstBase(const ReconcileMembers& members) {
  // This walk runs on the base network, so every edge it meets is a base edge and only the edge
  // feature's change state has to be tested.
  const rcd::NetworkReader network(ReconcileNetworkAt(kBaseNetwork));
  if (!network.Complete()) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  for (LONG m = 0; m < members.Count(); ++m) {
    if (members.At(m).featureType != 7) continue;
    InterfacePtr<IObjectIdSet> deleted, moved;
    if (FAILED(hr = rcd::SetOf(members.Item(m), &IConnectivityBuildItem::RowSetF, &deleted)) ||
        FAILED(hr = rcd::SetOf(members.Item(m), &IConnectivityBuildItem::RowSetJ, &moved)))
      return hr;
    // One list per class: a junction class's IDs never reach another's RowSetJ.
    std::vector<LONG> ids, flagged;
    if (FAILED(hr = rcd::MembersOf(deleted.Get(), &ids))) return hr;
    // The 1 selects the second side's changes, where the pass against the first side gives 0. One
    // matching edge is enough to move the junction.
    hr = rcd::FlagJunctions(network, members.At(m).classId, ids, [&](LONG, LONG, LONG edgeClass, LONG edgeUser) {
      return InChangeStates345(edgeClass, edgeUser, 1, members.Collection()) ? S_OK : S_FALSE;
    }, &flagged);
    if (FAILED(hr)) return hr;
    for (LONG id : flagged)
      if (FAILED(hr = rcd::Move(id, deleted.Get(), moved.Get()))) return hr;
  }
  return S_OK;
}

// ---- Against the second side's edge differences ----

HRESULT GeometricNetwork::CheckSecondSideEdges(LONG side, const ReconcileMembers& members) {
  // The second side's network is used twice: as the source of the differences and as the network
  // whose cached chains are dropped for the changed edges.
  IUnknown* secondSide = ReconcileNetworkAt(kSecondSideNetwork);
  auto differences = InterfacePtr<ILogicalNetworkDifferences>::ConstructQuery(secondSide);
  if (!differences) return E_NOINTERFACE;
  InterfacePtr<IEnumEdgeDifference> edges;
  const HRESULT hr = differences->EdgeConnectivityDifferences(ReconcileNetworkAt(kBaseNetwork), 0, edges.Reset());
  if (FAILED(hr)) return hr;
  return ProcessEdgeDifferences(side, edges.Get(), secondSide, members);
}

HRESULT GeometricNetwork::ProcessEdgeDifferences(LONG side, IUnknown* differences, IUnknown* secondSide,
                                                 const ReconcileMembers& members) {
  auto edges = InterfacePtr<IEnumEdgeDifference>::ConstructQuery(differences);
  const rcd::NetworkReader network(secondSide);
  if (!edges || !network.Complete()) return E_NOINTERFACE;
  // Runs parallel to the members: the set at position m collects junction IDs of member m. Sets
  // are made for every class, though SettleJunctionShapes reads only those of feature type 7.
  std::vector<InterfacePtr<IObjectIdSet>> junctionSets(size_t(members.Count()));
  HRESULT hr = S_OK;
  for (auto& set : junctionSets)
    if (FAILED(hr = rcd::NewIdSet(&set))) return hr;
  // Declared outside the loop because the error report after it names the edge from this record.
  EdgeDifferenceRecord record{};
  VARIANT_BOOL baseEdgeDeleted = VARIANT_FALSE;
  while ((hr = edges->Next(&record, &baseEdgeDeleted)) == S_OK) {
    if (members.Find(record.edgeClassId) < 0) return ReportReconcileInconsistency();
    const ElementCollection& items = members.Collection();
    // Only edges whose feature changed on the given side contribute junctions; the cache is
    // dropped below for the other edges as well.
    if (InChangeStates345(record.edgeClassId, record.edgeUserId, side, items) ||
        InChangeStates012(record.edgeClassId, record.edgeUserId, side, items)) {
      const LONG from = members.Find(record.fromClassId), to = members.Find(record.toClassId);
      // The end classes are checked even for a deleted base edge, whose junctions are not
      // collected afterwards.
      if (from < 0 || to < 0)
        return ReportReconcileInconsistency("Missing Junction Elements for Edge with ", record.edgeClassId, record.edgeUserId);
      if (!baseEdgeDeleted && (FAILED(hr = junctionSets[size_t(from)]->Add(record.fromUserId)) ||
                               FAILED(hr = junctionSets[size_t(to)]->Add(record.toUserId))))
        return hr;
    }
    // For a deleted base edge nothing is dropped from the cache.
    if (baseEdgeDeleted) continue;
    LONG fromEid = 0, toEid = 0;
    network.chains->DropElementEntries(record.edgeEid, rcd::kEdgeElement);
    // The ends are looked up only to drop their entries too. If the lookup fails, those two
    // entries stay and the loop goes on.
    if (SUCCEEDED(network.topology->EdgeEnds(record.edgeEid, &fromEid, &toEid))) {
      network.chains->DropElementEntries(fromEid, rcd::kJunctionElement);
      network.chains->DropElementEntries(toEid, rcd::kJunctionElement);
    }
  }
  // S_FALSE is the one normal end of the list. Any other code that ends the loop is reported as
  // bad topology.
  if (hr != S_FALSE) return ReportReconcileInconsistency("Bad Topology for Edge with ", record.edgeClassId, record.edgeUserId);
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
  return SettleJunctionShapes(workspace.Get(), members, junctionSets);
}

// Settles each junction collected from the edge differences by its shape. The first side is
// compared with the base and, for junctions the base lacks, with the second side; the outcome is a
// conflict, a move to set i, or no change.
HRESULT GeometricNetwork::SettleJunctionShapes(IUnknown* reconcileWorkspaces, const ReconcileMembers& members,
                                               const std::vector<InterfacePtr<IObjectIdSet>>& junctionSets) {
  auto versions = InterfacePtr<IReconcileWorkspaces>::ConstructQuery(reconcileWorkspaces);
  if (!versions) return ReportError(E_NOINTERFACE, &IID_IGeometricNetworkAccess, nullptr);
  HRESULT hr = S_OK;
  for (LONG m = 0; m < members.Count(); ++m) {
    if (members.At(m).featureType != 7) continue;
    // The vector is const but the sets it points to are not: the loop below removes IDs from the
    // caller's set.
    IObjectIdSet* touched = junctionSets[size_t(m)].Get();
    rcd::ClassSets sets;
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(members.At(m).featureClass);
    BString className;
    if (FAILED(hr = sets.Load(members.Item(m)))) return hr;
    if (!dataset) return E_NOINTERFACE;
    if (FAILED(hr = dataset->Name(&className))) return hr;
    std::vector<LONG> ids;
    if (FAILED(hr = rcd::MembersOf(touched, &ids))) return hr;
    // IDs already held by one of these five sets keep their place, so they are taken out before
    // any shape is read.
    for (LONG id : ids)
      for (IObjectIdSet* settled : {sets.a.Get(), sets.f.Get(), sets.j.Get(), sets.conflicts.Get(), sets.i.Get()})
        if (rcd::Holds(settled, id)) touched->Remove(id);
    // New for each class, because object IDs are unique only within a class and results of two
    // classes would mix.
    InterfacePtr<IObjectIdSet> same1, other1, missing1, same2, other2, missing2;
    for (auto* set : {&same1, &other1, &missing1, &same2, &other2, &missing2})
      if (FAILED(hr = rcd::NewIdSet(set))) return hr;
    if (FAILED(hr = rcd::CompareJunctionShapes(versions.Get(), className, touched, same1.Get(), other1.Get(),
                                               missing1.Get(), true)))
      return hr;
    std::vector<LONG> conflicts, unsettled, missing;
    if (FAILED(hr = rcd::MembersOf(touched, &ids))) return hr;
    for (LONG id : ids) {
      // For touched IDs 4, 5, 6 and 7: 4 in other1 becomes a conflict, 5 in same1 is left alone, 6
      // in missing1 waits for the second comparison, and 7 in none of them, lacking a first-side
      // row or a shape, is unsettled.
      if (rcd::Holds(other1.Get(), id)) conflicts.push_back(id);
      else if (!rcd::Holds(same1.Get(), id) && !rcd::Holds(missing1.Get(), id)) unsettled.push_back(id);
    }
    // These junctions have no base row, so the two sides are compared with each other instead.
    if (FAILED(hr = rcd::CompareJunctionShapes(versions.Get(), className, missing1.Get(), same2.Get(), other2.Get(),
                                               missing2.Get(), false)) ||
        FAILED(hr = rcd::MembersOf(missing1.Get(), &missing)))
      return hr;
    // Only a junction whose shape differs between the sides and which is not in e becomes a
    // conflict. One that is equal, or has no row on the second side, stays where it is.
    for (LONG id : missing)
      if (!rcd::Holds(same2.Get(), id) && rcd::Holds(other2.Get(), id) && !rcd::Holds(sets.e.Get(), id))
        conflicts.push_back(id);
    for (LONG id : unsettled) {
      if (rcd::Holds(sets.i.Get(), id)) continue;
      // The result is ignored because nothing earlier established that the ID is in h. The same
      // holds for g below.
      sets.h->Remove(id);
      if (FAILED(hr = sets.i->Add(id))) return hr;
    }
    // Both comparisons feed this list, so the moves wait until the second one has finished.
    for (LONG id : conflicts) {
      if (rcd::Holds(sets.conflicts.Get(), id)) continue;
      sets.g->Remove(id);
      if (FAILED(hr = sets.conflicts->Add(id))) return hr;
    }
  }
  return S_OK;
}
