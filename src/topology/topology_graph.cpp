// TopologyGraph: the object, its setup, the build and element insertion, end nodes, pseudo-nodes,
// the purge and Clear.
#include "topology/topology_graph.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "geometry/curves.h"
#include "geometry/parts.h"
#include "interfaces/enumerators.h"
#include "ole/bstr.h"
#include "wendle/duplicable.h"

namespace topology_graph_detail {

// The process-wide scratch line of the edge directions, one reference.
ILineConstruction* g_sharedScratchLine = nullptr;

// A lookup key here may be a temporary ParentRecord with just featureClass and objectId filled in,
// as FindParent passes, so the table's order must not come to depend on other fields.
int CompareParentKey(const void* key, const void* value, IdSkipList::Iterator*) {
  return CompareParentRecords(*static_cast<const ParentRecord*>(key), *static_cast<const ParentRecord*>(value));
}

// The key is a whole candidate list: InternParentList builds the list first and then asks whether
// an equal one is stored.
int CompareParentListKey(const void* key, const void* value, IdSkipList::Iterator*) {
  return CompareParentLists(*static_cast<const ParentList*>(key), *static_cast<const ParentList*>(value));
}

template <class I>
InterfacePtr<I> NewGeometry(REFCLSID clsid) {
  // A failed creation shows up as an empty pointer and no error code, so callers test the result,
  // as SelectAgain does with its probe point.
  return InterfacePtr<I>::ConstructCreate(clsid, nullptr, CLSCTX_INPROC_SERVER);
}

// Whether two spatial references are the same object or equal in content (or there is none).
bool SameReference(ISpatialReference* a, ISpatialReference* b) {
  // A missing reference on either side counts as a match, so ProjectInput passes geometry without
  // a spatial reference through unprojected.
  if (!a || !b || a == b) return true;
  auto left = InterfacePtr<IDuplicable>::ConstructQuery(a);
  auto right = InterfacePtr<IDuplicable>::ConstructQuery(b);
  if (!left || !right) return false;
  VARIANT_BOOL same = VARIANT_FALSE;
  // Identity is asked first; the comparison by content runs only for two distinct objects. An
  // object without IDuplicable counts as different, which leads to a projection.
  if (left->SameInstance(right.Get(), &same) == S_OK && same) return true;
  VARIANT_BOOL equal = VARIANT_FALSE;
  return left->ContentEquals(right.Get(), &equal) == S_OK && equal;
}

// The engine's parameter block of a cache build over `extent` in `reference`.
HRESULT FillCacheParams(ISpatialReference* reference, IImportedShape* extent, double tolerance,
                        GK_GraphParams* params) {
  *params = GK_GraphParams{};
  std::strcpy(params->first_name, "BuildTopologyCache");
  std::strcpy(params->second_name, "1");
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  VARIANT_BOOL hasXY = VARIANT_FALSE, hasZ = VARIANT_FALSE, hasM = VARIANT_FALSE;
  if (precision) {
    precision->HasXYPrecision(&hasXY);
    precision->HasZPrecision(&hasZ);
    precision->HasMPrecision(&hasM);
  }
  // hasXY can be true only when `precision` exists, because the flags start false and are set
  // through it. The same holds for hasZ and hasM below, so none of these branches needs its own
  // null test.
  if (hasXY) {
    precision->XYDomain(&params->domain_xmin, &params->domain_xmax, &params->domain_ymin, &params->domain_ymax);
    precision->XYOriginAndUnits(&params->x_origin, &params->y_origin, &params->xy_units);
  } else {
    // Without XY precision the extent itself supplies the domain, and its lower left corner the
    // origin. An extent from x 10 to 50 gives domain_xmin = x_origin = 10 and domain_xmax = 50,
    // with xy_units left at 0.
    WKSEnvelope box{};
    HRESULT hr = extent->QueryWKSEnvelope(&box);
    if (FAILED(hr)) return hr;
    params->domain_xmin = params->x_origin = box.XMin;
    params->domain_ymin = params->y_origin = box.YMin;
    params->domain_xmax = box.XMax;
    params->domain_ymax = box.YMax;
    params->xy_units = 0.0;
  }
  // Units of 1 and an origin of 0 stand unless the reference has its own Z or M precision.
  params->z_units = params->m_units = 1.0;
  if (hasZ) precision->ZOriginAndUnits(&params->z_origin, &params->z_units);
  if (hasM) precision->MOriginAndUnits(&params->m_origin, &params->m_units);
  params->cluster_tolerance = tolerance;
  params->minus_one = -1.0;
  params->zero = 0;
  return S_OK;
}

// The point of an edge's curve at half its length; false when it cannot be had.
bool Midpoint(const TopologyEdge& edge, double* x, double* y) {
  InterfacePtr<IPointCoords> point;
  // 0.5 is a ratio of the curve's length, as the VARIANT_TRUE argument says, not a distance. An
  // edge without a curve interface answers false before any call.
  return edge.ends && SUCCEEDED(edge.ends->QueryPointAlong(kExtendNone, 0.5, VARIANT_TRUE, point.Reset())) &&
         SUCCEEDED(point->QueryCoords(x, y));
}

// The caller must have checked edge.ends, which is dereferenced here untested; CreateEndNodes does
// so in the same condition.
bool EndPoint(const TopologyEdge& edge, bool from, double* x, double* y) {
  InterfacePtr<IPointCoords> point;
  const HRESULT hr = from ? edge.ends->FromPoint(point.Reset()) : edge.ends->ToPoint(point.Reset());
  return SUCCEEDED(hr) && SUCCEEDED(point->QueryCoords(x, y));
}

// Keeps the entries of `list` that `keep` accepts, in order; the storage shrinks by its rule.
template <class T, class Keep>
void Compact(BaseArray<T>& list, Keep keep) {
  // `keep` runs exactly once per entry, in order, so Purge can let it release the entries it
  // rejects. With A, B, C, D and B rejected, the list becomes A, C, D, D with kept = 3, and
  // RemoveAt then drops one entry at index 3.
  int32_t kept = 0;
  for (int32_t i = 0; i < list.count; ++i)
    if (keep(list.data[i])) list.data[kept++] = list.data[i];
  if (kept < list.count) list.RemoveAt(list.count - kept, kept);
}

// Appends `element` to `list`, which takes over its reference (released when the list cannot grow).
template <class T>
void Adopt(BaseArray<T*>& list, T* element) {
  // A failed growth of the array arrives as a thrown char*. The element is released before the
  // exception goes on, so callers must have given up their own hold on it beforehand.
  try {
    list.Add(element);
  } catch (char*) {
    element->Release();
    throw;
  }
}

// The selection's points, remembered across a build.
struct RememberedSelection {
  std::vector<std::pair<double, double>> edgePoints;  // in selection order
  std::vector<std::pair<double, double>> nodePoints;
};

// Remembers the selected nodes' points and the selected edges' midpoints (each from the last to the
// first, kept in selection order) and answers the extent grown over the selection.
InterfacePtr<IImportedShape> RememberSelection(TopologyGraph& graph, IImportedShape* extent,
                                               RememberedSelection* remembered) {
  // Points are stored as coordinates and not as element pointers, because the build releases every
  // node and edge of the old graph.
  for (int32_t i = graph.nodeSelection.count - 1; i >= 0; --i) {
    const TopologyNode* node = graph.nodeSelection[i];
    remembered->nodePoints.emplace_back(node->x, node->y);
  }
  for (int32_t i = graph.edgeSelection.count - 1; i >= 0; --i) {
    double x = 0, y = 0;
    // An edge whose midpoint cannot be had is left out and will not be selected again.
    if (Midpoint(*graph.edgeSelection[i], &x, &y)) remembered->edgePoints.emplace_back(x, y);
  }
  std::reverse(remembered->nodePoints.begin(), remembered->nodePoints.end());
  std::reverse(remembered->edgePoints.begin(), remembered->edgePoints.end());
  InterfacePtr<IImportedShape> grown;
  // When the selection has no extent to offer, the build falls back to the extent it was given.
  // Otherwise the result covers both, so that the selected elements are loaded again even if they
  // lie outside the requested area.
  if (FAILED(graph.GetSelectionExtent(3, VARIANT_FALSE, grown.Reset())) || !grown) return InterfacePtr(extent);
  grown->Union(extent);
  return grown;
}

// Selects again what lies within 100 tolerances of the remembered points: edges, then nodes.
void SelectAgain(TopologyGraph& graph, const RememberedSelection& remembered) {
  if (remembered.edgePoints.empty() && remembered.nodePoints.empty()) return;
  auto probe = NewGeometry<IPointCoords>(CLSID_PointGeometry);
  if (!probe) return;
  // With a cluster tolerance of 0.001 the search radius is 0.1, which leaves room for elements
  // that the build moved slightly.
  const double radius = 100.0 * graph.clusterTolerance;
  // The kinds are the bits that ClearSelection uses: 2 for edges and 1 for nodes.
  const std::pair<const std::vector<std::pair<double, double>>*, LONG> kinds[] = {{&remembered.edgePoints, 2},
                                                                                  {&remembered.nodePoints, 1}};
  for (const auto& [points, kind] : kinds) {
    for (const auto& [x, y] : *points) {
      probe->PutCoords(x, y);
      InterfacePtr<IGraphElement> found;
      VARIANT_BOOL hit = VARIANT_FALSE;
      // A point with nothing near it is skipped, so the new selection can be smaller than the old
      // one.
      if (graph.HitTest(kind, probe.Get(), radius, nullptr, 0, found.Reset(), &hit) != S_OK || !found) continue;
      // The element found is checked against the kind asked for before it is selected.
      const bool wanted = kind == 2 ? bool(InterfacePtr<IGraphEdge>::ConstructQuery(found))
                                    : bool(InterfacePtr<IGraphNode>::ConstructQuery(found));
      VARIANT_BOOL changed = VARIANT_FALSE;
      if (wanted) graph.SelectElement(1, found.Get(), &changed);
    }
  }
}

}  // namespace topology_graph_detail

namespace tgd = topology_graph_detail;

// ---- The object ----

TopologyGraph::TopologyGraph(IUnknown* outer)
    : ComObjectOn(outer),
      parentLists(tgd::CompareParentListKey, 0, 32, true, 1),
      parentTable(tgd::CompareParentKey, 0, 32, true, 1) {
  firstScratchPoint = tgd::NewGeometry<IPointCoords>(CLSID_PointGeometry);
  secondScratchPoint = tgd::NewGeometry<IPointCoords>(CLSID_PointGeometry);
  cacheExtent = tgd::NewGeometry<IImportedShape>(CLSID_EnvelopeGeometry);
  graphExtent = tgd::NewGeometry<IImportedShape>(CLSID_EnvelopeGeometry);
}

TopologyGraph::~TopologyGraph() {
  EmptyGraph();  // without making the scratch line, which may be gone with the module
  ReleaseAll(temporaryObjects);  // the copies hold references of their own
}

ComObjectBase* CreateTopologyGraph(IUnknown* outer) { return CreateComObject<TopologyGraph>(outer); }

ILineConstruction* TopologyGraph::SharedScratchLine() noexcept {
  using tgd::g_sharedScratchLine;
  // The line is made on first use, and Detach leaves its one reference in the global. Callers
  // borrow the pointer and must not release it. If creation fails the global stays null and the
  // next call tries again.
  if (!g_sharedScratchLine)
    g_sharedScratchLine = tgd::NewGeometry<ILineConstruction>(CLSID_ExternalSingletonClass).Detach();
  return g_sharedScratchLine;
}

void TopologyGraph::ReleaseSharedScratchLine() noexcept {
  // The global is emptied before the release, so a second call does nothing and a later
  // SharedScratchLine makes a new line.
  if (ILineConstruction* line = std::exchange(tgd::g_sharedScratchLine, nullptr)) line->Release();
}

// ---- IGraphCacheSetup ----

HRESULT TopologyGraph::SetTopology(ITopologyGraphSource* source) {
  topology = source;
  return S_OK;
}

HRESULT TopologyGraph::SetOption(LONG, LONG) { return S_OK; }

HRESULT TopologyGraph::ClearIfIdle(LONG) {
  // While kPosting is set the graph is kept, and the caller still gets S_OK.
  if (!Has(kPosting)) Clear();
  return S_OK;
}

// ---- Clear ----

HRESULT TopologyGraph::Clear() {
  SharedScratchLine();
  EmptyGraph();
  return S_OK;
}

// The order of teardown matters. The selections hold bare pointers and are cleared while their
// elements still exist; edges and nodes then let go of the parent, part and side records before
// those are freed. Temporary objects are not touched here: they stay until Purge or the
// destructor.
void TopologyGraph::EmptyGraph() {
  flags &= uint8_t(~(kEdited | kPurgePending | kRefreshPending | kGraphExtentKnown));
  ClearSelection(3);
  for (TopologyEdge* edge : edges) {
    // The nodes are released further down, so an edge that a client keeps must not go on pointing
    // at them.
    edge->fromNode = edge->toNode = nullptr;
    edge->ForgetGraphRecords(true);  // a client may keep the edge beyond the records
    edge->Release();
  }
  edges.Reset();
  for (TopologyNode* node : nodes) {
    node->ForgetGraph();
    node->Release();
  }
  nodes.Reset();
  // The records are freed during the walk and the table is cleared after it. No lookup may come in
  // between, as the comparison would read freed records.
  for (auto* n = parentTable.First(); n != parentTable.End(); n = parentTable.Step()) {
    auto* record = static_cast<ParentRecord*>(IdSkipList::ValueOf(n));
    SysFreeString(record->sortName);
    delete record;
  }
  parentTable.Clear();
  for (PartRecord* record : partRecords) FreePartRecord(record);
  partRecords.Reset();
  for (auto* n = parentLists.First(); n != parentLists.End(); n = parentLists.Step())
    ParentList::Free(static_cast<ParentList*>(IdSkipList::ValueOf(n)));
  parentLists.Clear();
  if (graphExtent) graphExtent->SetEmpty();
  if (cacheExtent) cacheExtent->SetEmpty();
}

// `kinds` is a bit mask: 1 clears the nodes, 2 the edges, 3 both. The lists own no references, so
// nothing is released, but the elements must still be alive because their selected bit is reset.
HRESULT TopologyGraph::ClearSelection(LONG kinds) {
  if (kinds & 2) {
    for (TopologyEdge* edge : edgeSelection) edge->state &= uint16_t(~TopologyEdge::kSelected);
    edgeSelection.Reset();
  }
  if (kinds & 1) {
    for (TopologyNode* node : nodeSelection) node->state &= uint8_t(~TopologyNode::kSelected);
    nodeSelection.Reset();
  }
  return S_OK;
}

// ---- BuildCache ----

HRESULT TopologyGraph::ReadTopologySettings() {
  // The old reference is dropped first, so a failed read cannot leave the graph with the reference
  // of an earlier build.
  spatialReference.Release();
  HRESULT hr = topology->SpatialReference(spatialReference.Reset());
  topology->GetClusterTolerance(&clusterTolerance);
  if (FAILED(hr)) return hr;
  return spatialReference ? S_OK : E_FAIL;
}

// Brings the input into the graph's spatial reference without changing the caller's geometry: a
// match hands back the input itself, otherwise a copy is projected. On success the caller owns one
// reference to `used` in either case.
HRESULT TopologyGraph::ProjectInput(IImportedGeometry* input, IImportedGeometry** used) {
  if (!input || !used) return E_POINTER;
  *used = nullptr;
  InterfacePtr<ISpatialReference> own;
  input->SpatialReference(own.Reset());
  if (tgd::SameReference(own.Get(), spatialReference.Get())) {
    input->AddRef();
    *used = input;
    return S_OK;
  }
  InterfacePtr<IUnknown> copied;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(input);
  HRESULT hr = duplicable ? duplicable->Duplicate(copied.Reset()) : E_FAIL;
  auto copy = InterfacePtr<IImportedGeometry>::ConstructQuery(copied);
  if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = copy->Project(spatialReference.Get());
  if (FAILED(hr)) return hr;
  // The temporary list takes a reference of its own, so the one in `copy` can still be handed to
  // the caller.
  AddTemporaryObject(copy.Get());
  *used = copy.Detach();
  return S_OK;
}

// The settings come first because both the projection and the engine parameters need the spatial
// reference. The selection has to be remembered before RunBuildSession, which clears the graph,
// and is restored only after a successful build.
HRESULT TopologyGraph::BuildCache(IImportedShape* extent, VARIANT_BOOL keepSelection) {
  if (!extent) return E_POINTER;
  if (!topology) return E_FAIL;  // not set up by its topology yet
  try {
    HRESULT hr = ReadTopologySettings();
    if (FAILED(hr)) return hr;
    InterfacePtr<IImportedGeometry> projected;
    if (FAILED(hr = ProjectInput(extent, projected.Reset()))) return hr;
    auto used = InterfacePtr<IImportedShape>::ConstructQuery(projected);
    if (!used) return E_INVALIDARG;
    GK_GraphParams params;
    if (FAILED(hr = tgd::FillCacheParams(spatialReference.Get(), used.Get(), clusterTolerance, &params))) return hr;
    tgd::RememberedSelection remembered;
    if (keepSelection && (edgeSelection.count > 0 || nodeSelection.count > 0))
      used = tgd::RememberSelection(*this, used.Get(), &remembered);
    if (FAILED(hr = RunBuildSession(params, used.Get()))) return hr;
    tgd::SelectAgain(*this, remembered);
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Running out of memory can leave the graph half filled, so it is emptied before the error is
    // returned.
    Clear();
    return E_OUTOFMEMORY;
  } catch (char*) {
    Clear();
    return E_OUTOFMEMORY;
  }
}

// Collects the member classes and runs a session over them. The session is given this graph and
// fills it through BeginBuild, AddElement and EndBuild.
HRESULT TopologyGraph::RunBuildSession(const GK_GraphParams& params, IImportedShape* extent) {
  Clear();
  std::vector<InterfacePtr<IGeometryClass>> members;
  InterfacePtr<IEnumDatasetClasses> classes;
  HRESULT hr = topology->MemberClasses(classes.Reset());
  if (FAILED(hr)) return hr;
  // The walk ends at the first answer other than S_OK or at a null class. A topology that returns
  // no enumerator gives an empty member list, not an error.
  for (InterfacePtr<IGeometryClass> member; classes && classes->Next(member.Reset()) == S_OK && member;)
    members.push_back(member);
  {
    // The inner block destroys the session before a failed build is cleared below.
    GraphCacheSession session(spatialReference.Get(), std::move(members), params, this);
    session.SetExtent(extent);
    hr = session.Run();
  }
  // The stored graph extent described the previous contents and must be worked out again when next
  // asked for.
  flags &= uint8_t(~kGraphExtentKnown);
  // A partial graph would be posted back with the geometry the engine did not report: drop it.
  if (FAILED(hr)) Clear();
  return hr;
}

// ---- The session's calls ----

HRESULT TopologyGraph::BeginBuild(IImportedShape* extent) {
  // Clear also empties cacheExtent, so it must come before the copy. The extent is copied by
  // value, and CreateEndNodes later tests the nodes against it.
  Clear();
  auto target = InterfacePtr<IDuplicable>::ConstructQuery(cacheExtent);
  auto source = InterfacePtr<IDuplicable>::ConstructQuery(extent);
  if (target && source) target->CopyFrom(source.Get());
  return S_OK;
}

// Sorts an element by its geometry: points become nodes and everything else goes to
// AddEdgeElement, which refuses what is not a polyline. Exceptions are turned into a result here
// so that they do not pass through the session.
HRESULT TopologyGraph::AddElement(const GraphRestoration& element) {
  if (!element.geometry) return E_POINTER;
  try {
    int32_t type = 0;
    element.geometry->GeometryType(&type);
    if (type == kGeometryPoint) return AddNodeElement(element);
    return AddEdgeElement(element);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TopologyGraph::AddNodeElement(const GraphRestoration& element) {
  double x = 0, y = 0;
  if (auto point = InterfacePtr<IPointCoords>::ConstructQuery(element.geometry)) point->QueryCoords(&x, &y);
  TopologyNode* node = TopologyNode::MakeNodeAtPoint(x, y, spatialReference.Get());
  if (!node) return E_OUTOFMEMORY;
  // `held` releases the node if interning a parent throws. It is let go just before AdoptNode,
  // which releases the node itself on failure; holding on longer would release it twice.
  ObjectRef held(node);
  for (const GraphFeatureRef& parent : element.parents)
    node->parents.push_back(InternParent(parent.featureClass, parent.objectId));
  held.release();
  AdoptNode(node);
  return S_OK;
}

HRESULT TopologyGraph::AddEdgeElement(const GraphRestoration& element) {
  // The graph's reference is set on the geometry before the edge is made from it. This assigns the
  // reference and does not project the coordinates.
  element.geometry->SetSpatialReference(spatialReference.Get());
  auto curve = InterfacePtr<IPolylineEdit>::ConstructQuery(element.geometry);
  if (!curve) return E_INVALIDARG;
  TopologyEdge* edge = TopologyEdge::MakeEdge(curve.Get(), 0, 0);
  if (!edge) return E_OUTOFMEMORY;
  ObjectRef held(edge);
  for (const GraphFeatureRef& parent : element.parents)
    edge->parents.push_back(InternParent(parent.featureClass, parent.objectId));
  // Edges with the same features on a side share one interned list, and a side without features is
  // null. The edge does not own these lists.
  edge->firstSide = InternSideList(element.sideOne);
  edge->secondSide = InternSideList(element.sideTwo);
  for (const SegmentAttributeRecord& source : element.attributeRecords) {
    PartRecord* record = MakePartRecordFrom(InternParent(source.featureClass, source.objectId), source);
    if (!record) throw std::bad_alloc();
    partRecords.Add(record);  // the graph owns it from here
    // The edge merely points at the record. EmptyGraph and Purge free it through partRecords,
    // after the edge has let go of it.
    edge->AddPartRecord(record);
  }
  held.release();
  AdoptEdge(edge);
  return S_OK;
}

HRESULT TopologyGraph::EndBuild() {
  try {
    // Nodes at edge ends wait until every edge is in, since the ends meeting at a point are
    // grouped in one pass. With no edges `last` is -1 and no node is made, but the point nodes
    // already added still go through the extent test.
    CreateEndNodes(0, edges.count - 1);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
}

// ---- Interning ----

ParentRecord* TopologyGraph::FindParent(uintptr_t featureClass, int32_t objectId) {
  ParentRecord key;
  key.featureClass = featureClass;
  key.objectId = objectId;
  uint8_t found = 0;
  // A failed Find also leaves the insert position in the table, which InternParent uses; no other
  // table operation may come between the two.
  auto* node = parentTable.Find(&key, &found);
  return found ? static_cast<ParentRecord*>(IdSkipList::ValueOf(node)) : nullptr;
}

// The same class and object ID give the same record every time, so parents can be compared by
// pointer and marked through the flags on the shared record, as DissolvePseudoNode does.
ParentRecord* TopologyGraph::InternParent(uintptr_t featureClass, int32_t objectId) {
  if (ParentRecord* found = FindParent(featureClass, objectId)) return found;
  auto* record = new ParentRecord;
  record->featureClass = featureClass;
  record->objectId = objectId;
  try {
    parentTable.SetPendingValue(record);
    parentTable.Insert(false);  // at the place the failed Find left
  } catch (char*) {
    delete record;
    throw;
  }
  return record;
}

void TopologyGraph::RekeyParent(ParentRecord* record, int32_t objectId) {
  // The record is taken out under its old ID, because changing the ID in place would break the
  // table's order. Insert gets true here, unlike in InternParent, as no failed Find has set the
  // position.
  parentTable.Remove(record);
  record->objectId = objectId;
  parentTable.SetPendingValue(record);
  parentTable.Insert(true);
}

// Returns the one stored list equal to the given records. The table owns it, so callers must not
// free it; the candidate is freed when an equal list exists or the insert fails.
ParentList* TopologyGraph::InternParentList(int32_t count, ParentRecord* const* records) {
  ParentList* candidate = ParentList::Make(count, records);
  if (!candidate) throw std::bad_alloc();
  uint8_t found = 0;
  auto* node = parentLists.Find(candidate, &found);
  if (found) {
    ParentList::Free(candidate);
    return static_cast<ParentList*>(IdSkipList::ValueOf(node));
  }
  try {
    parentLists.SetPendingValue(candidate);
    parentLists.Insert(false);
  } catch (char*) {
    ParentList::Free(candidate);
    throw;
  }
  return candidate;
}

ParentList* TopologyGraph::InternSideList(const std::vector<GraphFeatureRef>& side) {
  if (side.empty()) return nullptr;
  std::vector<ParentRecord*> records;
  records.reserve(side.size());
  for (const GraphFeatureRef& feature : side) records.push_back(InternParent(feature.featureClass, feature.objectId));
  return InternParentList(int32_t(records.size()), records.data());
}

// ---- End nodes ----

void TopologyGraph::CreateEndNodes(int32_t first, int32_t last) {
  std::vector<EndRecord> ends;
  for (int32_t i = std::max(first, 0); i <= last && i < edges.count; ++i) {
    TopologyEdge* edge = edges[i];
    // The second field tells the ends apart: 1 is the edge's from-end and 0 its to-end.
    // DissolvePseudoNode reads the same values from the node entries.
    EndRecord start{edge, 1, 0, 0}, end{edge, 0, 0, 0};
    // An edge goes in with both ends or not at all, so it never gets a node at one end only from
    // this pass.
    if (!edge->ends || !tgd::EndPoint(*edge, true, &start.x, &start.y) || !tgd::EndPoint(*edge, false, &end.x, &end.y))
      continue;
    ends.push_back(start);
    ends.push_back(end);
  }
  // Deleted nodes are left out, so that a run grows a live node. If several live nodes share a
  // point, emplace keeps the first.
  std::map<std::pair<double, double>, TopologyNode*> existing;  // by x, then y
  for (TopologyNode* node : nodes)
    if (!node->IsDeletedNode()) existing.emplace(std::pair(node->x, node->y), node);
  std::stable_sort(ends.begin(), ends.end(), [](const EndRecord& a, const EndRecord& b) {
    return CompareNodePoints(a.x, a.y, b.x, b.y) < 0;
  });
  // Points must be exactly equal to share a node; no tolerance is applied. Sorted ends at (0,0),
  // (0,0) and (5,0) give a run of two and a run of one.
  for (size_t runStart = 0; runStart < ends.size();) {
    size_t runEnd = runStart + 1;
    while (runEnd < ends.size() && ends[runEnd].x == ends[runStart].x && ends[runEnd].y == ends[runStart].y) ++runEnd;
    AddNodeForRun(&ends[runStart], int32_t(runEnd - runStart), existing);
    runStart = runEnd;
  }
  WKSEnvelope box{};
  box.SetEmpty();
  if (cacheExtent) cacheExtent->QueryWKSEnvelope(&box);
  for (int32_t i = nodes.count - 1; i >= 0; --i) {
    TopologyNode* node = nodes[i];
    if (node->IsDeletedNode()) continue;
    // The test is written as a negation so that a NaN coordinate, which fails every comparison,
    // counts as outside.
    if (!(node->x >= box.XMin && node->x <= box.XMax && node->y >= box.YMin && node->y <= box.YMax))
      node->state &= uint8_t(~TopologyNode::kInsideCacheExtent);
    DissolvePseudoNode(node, false);
  }
}

void TopologyGraph::AddNodeForRun(EndRecord* run, int32_t k,
                                  std::map<std::pair<double, double>, TopologyNode*>& existing) {
  // The entries are ordered before they are copied, since the node takes its ends in the order of
  // the array.
  OrderEntries(k, run);
  std::vector<NodeEntry> ends(size_t(k), NodeEntry{});
  for (int32_t i = 0; i < k; ++i) ends[size_t(i)] = {run[i].edge, run[i].end};
  const auto found = existing.find(std::pair(run[0].x, run[0].y));
  TopologyNode* node = nullptr;
  if (found != existing.end()) {
    // A node already at this point, such as one made from a point feature, is grown with the ends.
    // The result is adopted like a new node, and the purge flag is set for what it replaces.
    node = found->second->GrowNodeWithEnds(k, ends.data());
    flags |= kPurgePending;
  } else {
    node = TopologyNode::MakeNode(run[0].x, run[0].y, k, ends.data(), spatialReference.Get());
  }
  if (!node) throw std::bad_alloc();
  AdoptNode(node);
}

// ---- Pseudo-nodes ----

void TopologyGraph::DissolvePseudoNode(TopologyNode* node, bool selectedOnly) {
  // Merges the two edges at a node into one when nothing but the node separates them. It needs
  // exactly two ends, and a node with parents of its own stays because a feature put it there.
  if (node->EntryCount() != 2 || !node->parents.empty()) return;
  const NodeEntry here = node->entries[0], there = node->entries[1];
  TopologyEdge* p = here.edge;
  TopologyEdge* q = there.edge;
  // Both ends belonging to one edge means a closed loop, which has no second edge to merge with.
  if (p == q || (selectedOnly && !(p->IsSelectedEdge() && q->IsSelectedEdge()))) return;
  if (p->parents.size() != q->parents.size() || p->parts.size() != q->parts.size()) return;
  // The flag turns the comparison of parents into one pass over each list: mark those of p, then
  // look for an unmarked one in q. Together with the equal counts this ignores their order. The
  // marks are cleared before any return, as the records are shared by other edges.
  for (ParentRecord* record : p->parents) record->flags |= ParentRecord::kVisited;
  const bool sameParents = std::all_of(q->parents.begin(), q->parents.end(),
                                       [](const ParentRecord* r) { return (r->flags & ParentRecord::kVisited) != 0; });
  for (ParentRecord* record : p->parents) record->flags &= uint16_t(~ParentRecord::kVisited);
  if (!sameParents) return;

  TopologyNode* far = q->fromNode != node ? q->fromNode : q->toNode;
  // Two ends of the same kind mean the edges run against each other. If p runs A to N and q runs B
  // to N, both ends are 0, so q is turned to run N to B before it is joined.
  const bool reverse = here.end == there.end;
  if (reverse && q->ends) q->ends->ReverseOrientation();
  if (p->segments && q->segments) {
    // With p's to-end at the node, q's segments follow p's; with its from-end there, they go in
    // front. Either way p keeps its direction.
    if (here.end == 0) p->segments->AppendSegments(q->segments.Get());
    else p->segments->InsertSegmentsAtStart(q->segments.Get());
  }
  // The segments were changed through another interface, so the curve is told that its parts and
  // shape are no longer the same.
  if (auto parts = InterfacePtr<IPartList>::ConstructQuery(p->curve)) parts->PartsChanged();
  if (auto mark = InterfacePtr<IShapeChangeMark>::ConstructQuery(p->curve)) mark->SetChanged(VARIANT_TRUE);
  p->MergeWith(q, here.end == 1, reverse);
  // q is only marked here and stays in the edge list until Purge, so callers may go on walking the
  // edges and nodes by index.
  q->MarkDeleted();
  node->ClearEntries();
  if (far) {
    // The far node takes over p's end from the dissolved node and must count as live again. For p
    // from A to N and q from N to B, B gets p with end 0.
    far->state &= uint8_t(~TopologyNode::kDeleted);
    far->AddEntry(p, here.end);
  }
  flags |= kPurgePending;
}

// ---- Lists ----

void TopologyGraph::AdoptEdge(TopologyEdge* edge) { tgd::Adopt(edges, edge); }

void TopologyGraph::AdoptNode(TopologyNode* node) { tgd::Adopt(nodes, node); }

bool TopologyGraph::SameSpatialReference(ISpatialReference* a, ISpatialReference* b) {
  return tgd::SameReference(a, b);
}

void TopologyGraph::AddTemporaryObject(IUnknown* object) {
  // The reference is added after the list has grown, so a failed Add leaves the object's count
  // unchanged. The caller keeps its own reference.
  temporaryObjects.Add(object);
  object->AddRef();
  // Passing the limit releases nothing at once, because the objects may still be in use; it just
  // asks for the next Purge.
  if (temporaryObjects.count > kTemporaryObjectsLimit) flags |= kPurgePending;
}

// Removes what was marked deleted since the last purge. Pointers to edges, nodes and part records
// held outside the graph's own references are invalid afterwards.
void TopologyGraph::Purge() {
  if (!Has(kPurgePending)) return;
  bool released = false;
  // The selection is thinned out before the edges are released, since the test reads each edge's
  // state through a bare pointer. The nodes below follow the same order.
  tgd::Compact(edgeSelection, [](TopologyEdge* edge) { return edge->IsSelectedEdge() && !edge->IsDeletedEdge(); });
  tgd::Compact(edges, [&](TopologyEdge* edge) {
    if (!edge->IsDeletedEdge()) return true;
    // A client may still hold the edge, so it drops its links to the graph's records before the
    // graph gives up its reference.
    edge->ForgetGraphRecords(true);
    edge->Release();
    released = true;
    return false;
  });
  tgd::Compact(nodeSelection, [](TopologyNode* node) { return node->IsSelectedNode() && !node->IsDeletedNode(); });
  tgd::Compact(nodes, [&](TopologyNode* node) {
    if (!node->IsDeletedNode()) return true;
    node->ForgetGraph();
    node->Release();
    released = true;
    return false;
  });
  // Part records go last, after the deleted edges have forgotten them.
  tgd::Compact(partRecords, [](PartRecord* record) {
    if (!record->IsDeleted()) return true;
    FreePartRecord(record);
    return false;
  });
  ReleaseAll(temporaryObjects);
  flags &= uint8_t(~kPurgePending);
  // The graph extent stays valid when only selections, part records or temporary objects went.
  if (released) flags &= uint8_t(~kGraphExtentKnown);
}
