// TopologyGraph: the extents, the enumerators of elements and parents, Contains, IsPosting and the
// hit tests (FindNearest behind HitTest and HitTestSelection, HitTestAll).
#include "topology/topology_graph.h"

#include <cmath>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "geometry/envelope.h"
#include "geometry/hit_test.h"
#include "geometry/points.h"
#include "topology/graph_enumerators.h"
#include "topology/graph_hit_enumerator.h"
#include "wendle/duplicable.h"
#include "wendle/wks.h"

namespace topology_graph_queries_detail {

// Gives null when the object cannot be created, so callers test the pointer before they use it.
template <class I>
InterfacePtr<I> NewGeometry(REFCLSID clsid) {
  return InterfacePtr<I>::ConstructCreate(clsid, nullptr, CLSCTX_INPROC_SERVER);
}

// Gives a geometry reached through any of its interfaces the spatial reference `reference`.
void GiveSpatialReference(IUnknown* geometry, ISpatialReference* reference) {
  if (auto shape = InterfacePtr<IImportedGeometry>::ConstructQuery(geometry)) shape->SetSpatialReference(reference);
}

// A copy of `source` in *copy, in `reference` when one is given. S_OK; E_POINTER; E_OUTOFMEMORY
// when there is no source (its creation failed) or no copy.
HRESULT CopyEnvelope(IImportedShape* source, ISpatialReference* reference, IImportedShape** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(source);
  if (!duplicable) return E_OUTOFMEMORY;
  InterfacePtr<IUnknown> copied;
  const HRESULT hr = duplicable->Duplicate(copied.Reset());
  if (FAILED(hr)) return hr;
  auto envelope = InterfacePtr<IImportedShape>::ConstructQuery(copied);
  if (!envelope) return E_OUTOFMEMORY;
  // The reference goes on the copy alone; the graph's stored envelope keeps its own.
  if (reference) envelope->SetSpatialReference(reference);
  *copy = envelope.Detach();
  return S_OK;
}

double Distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// A new point at (x, y) in `reference`; null when it cannot be made.
InterfacePtr<IPointCoords> NewPointAt(double x, double y, ISpatialReference* reference) {
  auto point = NewGeometry<IPointCoords>(CLSID_PointGeometry);
  if (!point) return point;
  point->PutCoords(x, y);
  GiveSpatialReference(point.Get(), reference);
  return point;
}

// The distance of `point` from (x, y), or NaN when its coordinates cannot be read.
double DistanceFrom(IPointCoords* point, double x, double y) {
  // NaN serves as the failure value because it passes through sums and makes comparisons false.
  // When `ProjectQuery` adds it into its mean, the radius turns NaN and the search that follows
  // finds nothing.
  double px = NAN, py = NAN;
  if (!point || FAILED(point->QueryCoords(&px, &py))) return NAN;
  return Distance(px, py, x, y);
}

// Whether the curve of `edge` passes within `radius` of `query`: the place and its distance then
// fill `hitPoint` and `distance`. A failed hit test counts as no hit, and so does a radius below 0
// (the geometry library's hit test reads it as "no limit").
bool HitsEdge(const TopologyEdge& edge, IPointCoords* query, double radius, IPointCoords* hitPoint,
              double* distance) {
  // Written as a negated `>=` so that a NaN radius is refused along with a negative one; `radius <
  // 0` would let NaN through to the geometry library.
  if (!edge.hitTest || !(radius >= 0.0)) return false;
  VARIANT_BOOL hit = VARIANT_FALSE;
  // The comparison with S_OK also rules out success codes such as S_FALSE, and the distance is
  // checked again here, so a reported hit beyond the radius is still a miss.
  return edge.hitTest->HitTest(query, radius, kHitBoundary, hitPoint, distance, nullptr, nullptr, nullptr, &hit) ==
             S_OK &&
         hit && *distance <= radius;
}

// The element of the graph's kind T as the interface its callers see.
IGraphElement* MainInterface(TopologyEdge* edge) { return static_cast<IGraphEdge*>(edge); }
IGraphElement* MainInterface(TopologyNode* node) { return static_cast<IGraphNode*>(node); }

// Searches `list` (from the last entry to the first, so that of equal distances the front entry wins)
// for the element nearest the query point within *best.
struct NearestSearch {
  IPointCoords* query;
  // NaN while the query point's coordinates are unread: each node distance is then NaN too and no
  // node matches.
  double queryX, queryY;
  // Starts as the search radius and shrinks to the distance of each element accepted.
  double best;
  // A borrowed pointer without a reference of its own; `FindNearest` calls AddRef only when it
  // hands the element out.
  IGraphElement* chosen = nullptr;
  // The place of the hit on the chosen element. A NaN `hitZ` means that there is no height to pass
  // on.
  double hitX = NAN, hitY = NAN, hitZ = NAN;

  void Nodes(const BaseArray<TopologyNode*>& list) {
    for (int32_t i = list.count - 1; i >= 0; --i) {
      TopologyNode* node = list[i];
      if (node->IsDeletedNode()) continue;
      const double distance = Distance(queryX, queryY, node->x, node->y);
      // Accepting an equal distance is what lets the front entry win. With a radius of 5 and nodes
      // 0, 1 and 2 at distances 3, 4 and 3, node 2 sets `best` to 3, node 1 fails, and node 0
      // replaces node 2. The negated form also drops NaN distances.
      if (!(distance <= best)) continue;
      best = distance;
      chosen = MainInterface(node);
      hitX = node->x;
      hitY = node->y;
      // Graph nodes are matched in x and y only, so the caller's hit point keeps whatever Z it
      // had.
      hitZ = NAN;
    }
  }

  void Edges(const BaseArray<TopologyEdge*>& list) {
    // One point serves all the edges: each hit test may write its place there, so the coordinates
    // of an accepted edge have to be read out before the next edge is tested.
    auto probe = NewGeometry<IPointCoords>(CLSID_PointGeometry);
    if (!probe) return;
    const double radius = best;  // every curve is searched with the radius, not the best so far
    for (int32_t i = list.count - 1; i >= 0; --i) {
      TopologyEdge* edge = list[i];
      double distance = NAN;
      if (edge->IsDeletedEdge() || !HitsEdge(*edge, query, radius, probe.Get(), &distance) || !(distance <= best))
        continue;
      best = distance;
      chosen = MainInterface(edge);
      probe->QueryCoords(&hitX, &hitY);
      probe->Z(&hitZ);
    }
  }
};

}  // namespace topology_graph_queries_detail

namespace tgq = topology_graph_queries_detail;

// ---- Elements of this graph ----

TopologyEdge* TopologyGraph::OwnEdge(IUnknown* element) const noexcept {
  // Three checks narrow the element down: the interface it offers, the implementing class, and its
  // presence in this graph's list, which tells it from an edge of another graph. The list is
  // scanned linearly. The result is a borrowed pointer, since `edge` gives up its reference on
  // return.
  auto edge = InterfacePtr<IGraphEdge>::ConstructQuery(element);
  auto* own = dynamic_cast<TopologyEdge*>(edge.Get());
  if (!own) return nullptr;
  for (int32_t i = edges.count - 1; i >= 0; --i)
    if (edges[i] == own) return own;
  return nullptr;
}

TopologyNode* TopologyGraph::OwnNode(IUnknown* element) const noexcept {
  auto node = InterfacePtr<IGraphNode>::ConstructQuery(element);
  auto* own = dynamic_cast<TopologyNode*>(node.Get());
  if (!own) return nullptr;
  for (int32_t i = nodes.count - 1; i >= 0; --i)
    if (nodes[i] == own) return own;
  return nullptr;
}

// ---- Extents ----

HRESULT TopologyGraph::GetGraphExtent(IImportedShape** extent) {
  if (!extent) return E_POINTER;
  // The extent is worked out on the first request and kept; later calls skip the loops for as long
  // as the flag stays set. Code that changes the graph's geometry has to clear the flag, or the
  // old box is handed out again.
  if (graphExtent && !Has(kGraphExtentKnown)) {
    flags |= kGraphExtentKnown;
    WKSEnvelope box{};
    // The box starts from what `graphExtent` already holds, so the loops below can widen it but
    // not shrink it.
    graphExtent->QueryWKSEnvelope(&box);
    for (TopologyEdge* edge : edges) {
      IImportedGeometry* curve = edge->CurveGeometry();
      WKSEnvelope curveBox{};
      if (!edge->IsDeletedEdge() && curve && SUCCEEDED(curve->QueryWKSEnvelope(&curveBox))) box.Union(curveBox);
    }
    // Only nodes without edge entries are added one by one; a node with entries is left to the
    // boxes of the curves that meet there.
    for (TopologyNode* node : nodes)
      if (!node->IsDeletedNode() && node->EntryCount() == 0) box.Grow(WKSPoint{node->x, node->y});
    graphExtent->PutWKSEnvelope(box);
  }
  // The caller gets a copy, so changes made to it do not reach the kept extent.
  return tgq::CopyEnvelope(graphExtent.Get(), spatialReference.Get(), extent);
}

HRESULT TopologyGraph::GetCacheExtent(IImportedShape** extent) {
  return tgq::CopyEnvelope(cacheExtent.Get(), spatialReference.Get(), extent);
}

HRESULT TopologyGraph::GetSelectionExtent(LONG kinds, VARIANT_BOOL withIncidentEdges, IImportedShape** extent) {
  if (!extent) return E_POINTER;
  *extent = nullptr;
  // `result` gathers the union while `scratch` holds one element's envelope at a time. With
  // nothing selected, `result` is returned as it was created, still with S_OK.
  auto result = tgq::NewGeometry<IImportedShape>(CLSID_EnvelopeGeometry);
  auto scratch = tgq::NewGeometry<IImportedShape>(CLSID_EnvelopeGeometry);
  if (!result || !scratch) return E_OUTOFMEMORY;
  // `kinds` is a bit mask: 1 takes the nodes, 2 the edges and 3 both.
  if (kinds & 1) {
    for (TopologyNode* node : nodeSelection) {
      if (node->IsDeletedNode()) continue;
      if (withIncidentEdges) {
        node->ExtendEnvelope(scratch.Get(), result.Get());
      } else {
        // A node alone counts as an envelope of no width or height at its position.
        scratch->PutCoords(node->x, node->y, node->x, node->y);
        result->Union(scratch.Get());
      }
    }
  }
  if (kinds & 2) {
    for (TopologyEdge* edge : edgeSelection) {
      IImportedGeometry* curve = edge->CurveGeometry();
      if (edge->IsDeletedEdge() || !curve) continue;
      if (SUCCEEDED(curve->QueryEnvelope(scratch.Get()))) result->Union(scratch.Get());
      if (!withIncidentEdges) continue;
      // An end node with a single entry has no edge besides this one, whose curve is already in
      // `result`; only ends with more entries can bring in further edges.
      for (TopologyNode* end : {edge->fromNode, edge->toNode})
        if (end && end->EntryCount() > 1) end->ExtendEnvelope(scratch.Get(), result.Get());
    }
  }
  if (spatialReference) result->SetSpatialReference(spatialReference.Get());
  *extent = result.Detach();
  return S_OK;
}

// ---- State and enumerators ----

HRESULT TopologyGraph::IsPosting(VARIANT_BOOL* posting) {
  if (!posting) return E_POINTER;
  *posting = Has(kPosting) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TopologyGraph::GetSelectedNodes(IGraphNodeEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumNodeSelection(this, out);
}

HRESULT TopologyGraph::GetSelectedEdges(IGraphEdgeEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumEdgeSelection(this, out);
}

HRESULT TopologyGraph::GetParents(IGraphParentEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumParentsOfSelection(this, out);
}

HRESULT TopologyGraph::GetEdges(IGraphEdgeEnumerator** out) {
  if (!out) return E_POINTER;
  // The list is passed as it stands: edges marked deleted but not yet purged are not filtered out
  // here.
  return NewEnumEdgeList(edges.data, edges.count, out);
}

HRESULT TopologyGraph::GetNodes(IGraphNodeEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumNodeList(nodes.data, nodes.count, out);
}

HRESULT TopologyGraph::GetParentNodes(IGeometryClass* featureClass, LONG objectId, IGraphNodeEnumerator** out) {
  if (!featureClass || !out) return E_POINTER;
  *out = nullptr;
  // The feature class is looked up by the numeric value of the pointer, with no query for another
  // interface first, so the caller has to pass the same pointer value the record was made with.
  const ParentRecord* record = FindParent(reinterpret_cast<uintptr_t>(featureClass), objectId);
  if (!record) return S_FALSE;
  LONG shapeType = 0;
  featureClass->ShapeType(&shapeType);
  return GuardOutOfMemory(IID_IGraphCache, [&] {
    std::vector<TopologyNode*> found;
    // The `kVisited` bit keeps a node from being listed twice without a search through `found`.
    // For a parent with the edges A–B and B–C, the backward scan takes B and C from the second
    // edge, then A from the first, where B is passed over.
    auto take = [&found](TopologyNode* node) {
      if (!node || node->Has(TopologyNode::kVisited)) return;
      node->state |= TopologyNode::kVisited;
      found.push_back(node);
    };
    try {
      // Point and multipoint classes skip the edge scan; their nodes come from the node list
      // alone.
      if (shapeType != kGeometryPoint && shapeType != kGeometryMultipoint) {
        for (int32_t i = edges.count - 1; i >= 0; --i) {
          TopologyEdge* edge = edges[i];
          if (edge->IsDeletedEdge() || !edge->HasParent(record)) continue;
          take(edge->fromNode);
          take(edge->toNode);
        }
      }
      // Nodes that carry the parent themselves are added here; those already reached through an
      // edge are still marked and are not taken again.
      for (int32_t i = nodes.count - 1; i >= 0; --i)
        if (!nodes[i]->IsDeletedNode() && nodes[i]->HasParent(record)) take(nodes[i]);
    } catch (...) {
      for (TopologyNode* node : found) node->state &= uint8_t(~TopologyNode::kVisited);
      throw;
    }
    // The marks come off before the enumerator is made, since a mark left on would make the next
    // call leave that node out.
    for (TopologyNode* node : found) node->state &= uint8_t(~TopologyNode::kVisited);
    return NewEnumNodeList(found.data(), int32_t(found.size()), out);
  });
}

HRESULT TopologyGraph::GetParentEdges(IGeometryClass* featureClass, LONG objectId, IGraphEdgeEnumerator** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const ParentRecord* record = FindParent(reinterpret_cast<uintptr_t>(featureClass), objectId);
  if (!record) return S_FALSE;
  return GuardOutOfMemory(IID_IGraphCache, [&] {
    std::vector<TopologyEdge*> found;
    for (int32_t i = edges.count - 1; i >= 0; --i)
      if (edges[i]->HasParent(record)) found.push_back(edges[i]);
    return NewEnumEdgeList(found.data(), int32_t(found.size()), out);
  });
}

// Membership in the lists decides, so an element marked deleted still counts as contained until it
// is removed from them.
HRESULT TopologyGraph::Contains(IUnknown* element, VARIANT_BOOL* contained) {
  if (!element || !contained) return E_POINTER;
  *contained = OwnEdge(element) || OwnNode(element) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- Hit tests ----

HRESULT TopologyGraph::HitTest(LONG kinds, IPointCoords* point, double radius, IPointCoords* hitPoint, LONG,
                               IGraphElement** element, VARIANT_BOOL* found) {
  // The unnamed LONG parameter has no effect on the search.
  return FindNearest(false, kinds, point, radius, hitPoint, element, found);
}

HRESULT TopologyGraph::HitTestSelection(LONG kinds, IPointCoords* point, double radius, IPointCoords* hitPoint, LONG,
                                        IGraphElement** element, VARIANT_BOOL* found) {
  return FindNearest(true, kinds, point, radius, hitPoint, element, found);
}

void TopologyGraph::ProjectQuery(InterfacePtr<IPointCoords>& point, double* radius) {
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(point);
  InterfacePtr<IImportedGeometry> used;
  // The point and radius stay untouched when projection fails or when `ProjectInput` returns the
  // same geometry, which means there is nothing to convert.
  if (!geometry || FAILED(ProjectInput(geometry.Get(), used.Reset())) || used.Get() == geometry.Get()) return;
  auto projected = InterfacePtr<IPointCoords>::ConstructQuery(used);
  if (!projected) return;
  // The radius, measured along both axes from the point in its own reference, is carried over as the
  // mean of the two projected offsets.
  double x = 0, y = 0;
  InterfacePtr<ISpatialReference> own;
  if (*radius != 0 && firstScratchPoint && secondScratchPoint && SUCCEEDED(point->QueryCoords(&x, &y)) &&
      SUCCEEDED(geometry->SpatialReference(own.Reset()))) {
    // If a radius of 2 projects to 6 along y and 4 along x, the new radius is (6 + 4) / 2 = 5.
    firstScratchPoint->PutCoords(x, y + *radius);
    secondScratchPoint->PutCoords(x + *radius, y);
    double px = 0, py = 0;
    projected->QueryCoords(&px, &py);
    double sum = 0;
    for (IPointCoords* scratch : {firstScratchPoint.Get(), secondScratchPoint.Get()}) {
      if (auto scratchGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(scratch)) {
        // The reference has to be set anew before each projection: the coordinates just written
        // are in the point's own units, while an earlier call has left the scratch point in the
        // graph's reference.
        scratchGeometry->SetSpatialReference(own.Get());
        scratchGeometry->Project(spatialReference.Get());
      }
      sum += tgq::DistanceFrom(scratch, px, py);
    }
    *radius = sum / 2;
  }
  // Replaced last, because the offsets above are built from the point in its original reference.
  point = std::move(projected);
}

HRESULT TopologyGraph::FindNearest(bool selectedOnly, LONG kinds, IPointCoords* point, double radius,
                                   IPointCoords* hitPoint, IGraphElement** element, VARIANT_BOOL* found) {
  if (element) *element = nullptr;
  VARIANT_BOOL ownFound = VARIANT_FALSE;
  if (!found) found = &ownFound;
  *found = VARIANT_FALSE;
  if (!point) return E_POINTER;
  return GuardOutOfMemory(IID_IGraphCache, [&] {
    InterfacePtr<IPointCoords> query(point);  // held: the projected copy would go with the purge
    ProjectQuery(query, &radius);
    // The purge has to come before the search: `search.chosen` is a bare pointer, and removing
    // elements between the search and the AddRef could leave it dangling.
    Purge();
    if (hitPoint && spatialReference) tgq::GiveSpatialReference(hitPoint, spatialReference.Get());
    tgq::NearestSearch search{query.Get(), NAN, NAN, radius};
    query->QueryCoords(&search.queryX, &search.queryY);
    if (kinds & 1) search.Nodes(selectedOnly ? nodeSelection : nodes);
    // Edges are searched only when no node was hit, so a node takes precedence however close an
    // edge is: with a radius of 5, a node at 4.9 wins over an edge at 0.1.
    if (!search.chosen && (kinds & 2)) search.Edges(selectedOnly ? edgeSelection : edges);
    if (!search.chosen) return S_FALSE;
    *found = VARIANT_TRUE;
    if (hitPoint) {
      hitPoint->PutCoords(search.hitX, search.hitY);
      if (!std::isnan(search.hitZ)) hitPoint->SetZ(search.hitZ);
    }
    if (element) {
      // The reference added here belongs to the caller, who has to release it.
      search.chosen->AddRef();
      *element = search.chosen;
    }
    return S_OK;
  });
}

HRESULT TopologyGraph::HitTestAll(LONG kinds, IPointCoords* point, double radius, IGraphHitEnumerator** hits,
                                  VARIANT_BOOL* found) {
  VARIANT_BOOL ownFound = VARIANT_FALSE;
  if (!found) found = &ownFound;
  *found = VARIANT_FALSE;
  if (!hits || !point) return E_POINTER;
  *hits = nullptr;
  return GuardOutOfMemory(IID_IGraphCache, [&] {
    InterfacePtr<IPointCoords> query(point);
    InterfacePtr<IImportedGeometry> used;
    auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(point);
    // If projection fails, `query` remains the caller's point and the search goes on with its
    // coordinates as given.
    if (geometry && SUCCEEDED(ProjectInput(geometry.Get(), used.Reset())))
      query = InterfacePtr<IPointCoords>::ConstructQuery(used);
    if (!query) return E_INVALIDARG;
    Purge();
    std::vector<GraphHitRecord> records;
    if (kinds & 1) {
      double x = NAN, y = NAN;
      query->QueryCoords(&x, &y);
      // Every node within the radius is recorded in list order, with the edges after the nodes;
      // the records are not sorted by distance here.
      for (TopologyNode* node : nodes) {
        const double distance = tgq::Distance(x, y, node->x, node->y);
        if (node->IsDeletedNode() || !(distance <= radius)) continue;
        auto hitPoint = tgq::NewPointAt(node->x, node->y, spatialReference.Get());
        if (!hitPoint) return E_OUTOFMEMORY;
        records.push_back({InterfacePtr<IGraphElement>(tgq::MainInterface(node)), std::move(hitPoint), distance});
      }
    }
    if (kinds & 2) {
      InterfacePtr<IPointCoords> probe;
      for (TopologyEdge* edge : edges) {
        if (edge->IsDeletedEdge()) continue;
        // A hit moves the probe into its record and leaves this pointer null, so a new point is
        // made only for the next edge after a hit; after a miss the same one is used again.
        if (!probe && !(probe = tgq::NewGeometry<IPointCoords>(CLSID_PointGeometry))) return E_OUTOFMEMORY;
        double distance = NAN;
        if (!tgq::HitsEdge(*edge, query.Get(), radius, probe.Get(), &distance)) continue;
        tgq::GiveSpatialReference(probe.Get(), spatialReference.Get());
        records.push_back({InterfacePtr<IGraphElement>(tgq::MainInterface(edge)), std::move(probe), distance});
      }
    }
    // Read before the records are moved into the enumerator, after which the vector can no longer
    // tell whether there were hits.
    const bool any = !records.empty();
    // The enumerator is created even without hits, so a caller that gets S_FALSE from an empty
    // search still receives one to release.
    const HRESULT hr = EnumTGHitInfo::Create(std::move(records), hits);
    if (FAILED(hr)) return hr;
    *found = any ? VARIANT_TRUE : VARIANT_FALSE;
    return any ? S_OK : S_FALSE;
  });
}
