// TopologyGraph: the edits of single edges. A split cuts an edge in two at a new node: the halves
// carry all of the old edge's parents and sides and its part records cut in two, and no feature
// changes shape, so the graph stays unedited. A replace or a reshape gives an edge a new curve
// (ends that other elements share stay where they are) and a delete takes an edge out; both mark
// the edge's parents changed for Post. DissolvePseudoNodes joins the two edges at the selection's
// degree-two nodes.
//
// Edits of single edges (`topology_graph_split.cpp`). Choices:
// - They take only the graph's own edges: a deleted one gives E_FAIL (`DeleteEdge`: S_FALSE), an
//   edge of another graph E_INVALIDARG; `DeleteEdge` with null answers E_POINTER.
// - A split cuts a copy of the curve and makes every record and element before it changes the graph,
//   so a failing step leaves the graph as it was. The half that follows along a feature orders midway
//   to that parent's next live record ordering after the split one (on the same source segment), else
//   one past it.
// - `ReplaceEdgeGeometry` takes a polyline of one part or a path, of two vertices or more (else
//   E_INVALIDARG), and works on a copy: the caller's geometry stays as given. A node only the edge
//   uses moves with the new end (its point features marked changed); the graph extent is then no
//   longer known. `ReshapeEdge` reshapes a copy first, so a refused path changes nothing.
// - A companion edge split off before a replace or reshape is attached to grown copies of the end
//   nodes at once, and both companion links are cleared (a link left behind would outlive the purge
//   of either edge).
// - `DeleteEdge` leaves the graph-extent-known flag as it was: a known extent still covers what is
//   left, an unknown one is still computed when asked.
// - Inputs in another spatial reference: geometries through `ProjectInput` (a projected copy kept
//   as a temporary object); a point with a tolerance through `ProjectPointInput`, which converts the
//   tolerance by the projected offset of one tolerance straight up from the point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "topology/part_record.h"
#include "topology/topology_edge.h"
#include "topology/topology_graph.h"
#include "topology/topology_node.h"
#include "wendle/duplicable_helpers.h"

namespace topology_graph_split_detail {

// The graph's live edge behind `edge`: E_FAIL for a deleted edge; E_INVALIDARG for an edge of
// another graph (or no edge of ours), whose records the graph does not own.
HRESULT LiveEdgeOf(const TopologyGraph& graph, IGraphEdge* edge, TopologyEdge** own) {
  auto* candidate = dynamic_cast<TopologyEdge*>(edge);
  if (candidate && candidate->IsDeletedEdge()) return E_FAIL;
  for (int32_t i = graph.edges.count - 1; candidate && i >= 0; --i) {
    if (graph.edges[i] != candidate) continue;
    *own = candidate;
    return S_OK;
  }
  return E_INVALIDARG;
}

template <class Out, class Element>
void HandOut(Element* element, Out** out) {
  if (!out) return;
  *out = element;
  if (element) element->AddRef();
}

void ClearOuts(IGraphEdge** firstEdge, IGraphNode** node, IGraphEdge** secondEdge) {
  for (IGraphEdge** out : {firstEdge, secondEdge})
    if (out) *out = nullptr;
  if (node) *node = nullptr;
}

double SegmentLength(ISegmentList* segments, int32_t index) {
  InterfacePtr<ICurveShape> segment;
  double length = 0.0;
  if (SUCCEEDED(segments->Segment(index, segment.Reset()))) segment->Length(&length);
  return length;
}

// ---- Splits ----

// An edge's curve cut in two at a distance along it.
struct CurveCut {
  InterfacePtr<IPolylineEdit> first;   // the segments before the cut
  InterfacePtr<IPolylineEdit> second;  // the segments from the cut to the end
  int32_t firstSegments = 0;
  int32_t secondSegments = 0;
  // Where the cut fell within the segment it cut, from its start (0 when it fell on a vertex).
  double fraction = 0.0;
};

// Cuts a copy of the edge's curve (the edge keeps its own untouched until the split is made) and
// copies its segments before and after the cut into two new curves in `reference`.
HRESULT CutCurve(const TopologyEdge& edge, double distance, ISpatialReference* reference, CurveCut* cut) {
  InterfacePtr<IPolylineEdit> copy;
  HRESULT hr = DuplicateAs(edge.curve.Get(), copy.Reset());
  auto segments = InterfacePtr<ISegmentList>::ConstructQuery(copy);
  if (FAILED(hr) || !segments) return E_FAIL;
  VARIANT_BOOL inserted = VARIANT_FALSE;
  int32_t part = -1, index = -1, count = 0;
  hr = copy->SplitAtDistance(distance, VARIANT_FALSE, VARIANT_FALSE, &inserted, &part, &index);
  if (SUCCEEDED(hr)) hr = segments->SegmentCount(&count);
  if (FAILED(hr)) return hr;
  if (index <= 0 || index >= count) return E_INVALIDARG;  // the cut fell on an end after all
  InterfacePtr<ISegmentList> first, second;
  if (FAILED(hr = segments->CopySegments(0, index, first.Reset()))) return hr;
  if (FAILED(hr = segments->CopySegments(index, count - index, second.Reset()))) return hr;
  cut->first.QueryFrom(first);
  cut->second.QueryFrom(second);
  auto firstGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(first);
  auto secondGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(second);
  if (!cut->first || !cut->second || !firstGeometry || !secondGeometry) return E_FAIL;
  firstGeometry->SetSpatialReference(reference);
  secondGeometry->SetSpatialReference(reference);
  cut->firstSegments = index;
  cut->secondSegments = count - index;
  if (inserted) {
    const double before = SegmentLength(segments.Get(), index - 1);
    const double after = SegmentLength(segments.Get(), index);
    cut->fraction = before + after > 0.0 ? before / (before + after) : 0.0;
  }
  return S_OK;
}

// The part records of the two halves of a split edge, owned here until the graph's list takes
// them (an entry taken is null).
struct RecordHalves {
  std::vector<PartRecord*> first;
  std::vector<PartRecord*> second;

  RecordHalves() = default;
  RecordHalves(const RecordHalves&) = delete;
  RecordHalves& operator=(const RecordHalves&) = delete;
  ~RecordHalves() {
    for (auto* half : {&first, &second})
      for (PartRecord* record : *half)
        if (record) FreePartRecord(record);
  }

  // The graph's part-record list takes the records: for each split record its first half, then its
  // second.
  void HandTo(BaseArray<PartRecord*>& records) {
    for (size_t i = 0; i < first.size(); ++i) {
      records.Add(first[i]);
      first[i] = nullptr;
      records.Add(second[i]);
      second[i] = nullptr;
    }
  }
};

// The order value of the half that follows the cut along the feature: midway to the next live
// record of the same parent when that one lies on the same source segment, else one past the
// split record's.
double FollowingOrderValue(const BaseArray<PartRecord*>& records, const PartRecord& split) {
  const PartRecord* next = nullptr;
  for (const PartRecord* other : records) {
    if (other == &split || other->IsDeleted() || other->parent != split.parent || !PartOrderLess(split, *other))
      continue;
    if (!next || PartOrderLess(*other, *next)) next = other;
  }
  if (next && next->partKey1 == split.partKey1 && next->partKey2 == split.partKey2)
    return (split.orderValue + next->orderValue) / 2.0;
  return split.orderValue + 1.0;
}

// Each record of the edge cut into the records of the two halves; false when memory runs out.
bool CutRecords(const TopologyGraph& graph, const TopologyEdge& edge, const CurveCut& cut, RecordHalves* halves) {
  halves->first.reserve(edge.parts.size());
  halves->second.reserve(edge.parts.size());
  for (const PartRecord* record : edge.parts) {
    PartRecord* head = CutPartRecord(*record, true, cut.firstSegments, cut.fraction);
    PartRecord* tail = CutPartRecord(*record, false, cut.secondSegments, cut.fraction);
    if (head) halves->first.push_back(head);  // room reserved: no allocation
    if (tail) halves->second.push_back(tail);
    if (!head || !tail) return false;
    (record->reversed ? head : tail)->orderValue = FollowingOrderValue(graph.partRecords, *record);
  }
  return true;
}

// One half of a split edge: the old edge's parents and sides, its own records.
TopologyEdge* MakeHalf(const TopologyEdge& edge, IPolylineEdit* curve, const std::vector<PartRecord*>& records) {
  return TopologyEdge::MakeSplitEdge(curve, int32_t(edge.parents.size()), edge.parents.data(), int32_t(records.size()),
                                     records.data(), edge.firstSide, edge.secondSide);
}

// Reattaches one end of the old edge's place to its half: the old end node stays even when the
// detachment left it without edges.
void AttachHalf(TopologyNode* node, TopologyEdge* half, uint8_t end) {
  if (!node) return;
  node->state &= uint8_t(~TopologyNode::kDeleted);
  node->AddEntry(half, end);
}

// Splits `edge` at `distance` (strictly inside it): two new edges, a new node between them; the
// old edge deleted in their place. Nothing changes when a step fails.
HRESULT SplitEdge(TopologyGraph& graph, TopologyEdge* edge, double distance, IGraphEdge** firstOut,
                  IGraphNode** nodeOut, IGraphEdge** secondOut) {
  CurveCut cut;
  HRESULT hr = CutCurve(*edge, distance, graph.spatialReference.Get(), &cut);
  if (FAILED(hr)) return hr;
  RecordHalves halves;  // declared first: the halves' edges let go of the records before they are freed
  if (!CutRecords(graph, *edge, cut, &halves)) return E_OUTOFMEMORY;
  ObjectRef first(MakeHalf(*edge, cut.first.Get(), halves.first));
  ObjectRef second(MakeHalf(*edge, cut.second.Get(), halves.second));
  if (!first || !second) return E_OUTOFMEMORY;
  auto* firstEdge = static_cast<TopologyEdge*>(first.get());
  auto* secondEdge = static_cast<TopologyEdge*>(second.get());
  ObjectRef node(TopologyNode::MakeSplitNode(firstEdge, 0, secondEdge, 1));
  if (!node) return E_OUTOFMEMORY;
  auto* splitNode = static_cast<TopologyNode*>(node.get());

  halves.HandTo(graph.partRecords);
  graph.AdoptEdge(static_cast<TopologyEdge*>(first.release()));
  graph.AdoptEdge(static_cast<TopologyEdge*>(second.release()));
  graph.AdoptNode(static_cast<TopologyNode*>(node.release()));
  // From here nothing allocates: each old end node has the room its old entry leaves.
  TopologyNode* from = edge->fromNode;
  TopologyNode* to = edge->toNode;
  edge->MarkDeleted();  // its records flagged deleted, detached from both nodes
  AttachHalf(from, firstEdge, 1);
  AttachHalf(to, secondEdge, 0);
  graph.flags |= TopologyGraph::kPurgePending;
  HandOut(firstEdge, firstOut);
  HandOut(splitNode, nodeOut);
  HandOut(secondEdge, secondOut);
  return S_OK;
}

// ---- New curves ----

// The one path of `geometry` as a new polyline of one part: a copy of a path, or of the only part
// of a polyline. E_INVALIDARG for anything else, several parts or fewer than two vertices.
HRESULT OnePathOf(IImportedGeometry* geometry, InterfacePtr<IImportedGeometry>* path) {
  int32_t type = 0, parts = 0, vertices = 0;
  geometry->GeometryType(&type);
  auto partList = InterfacePtr<IPartList>::ConstructQuery(geometry);
  if (type == kGeometryPolyline && partList && SUCCEEDED(partList->PartCount(&parts)) && parts == 1) {
    HRESULT hr = partList->Part(0, path->Reset());
    if (FAILED(hr)) return hr;
  } else if (type == kGeometryPath) {
    HRESULT hr = DuplicateAs(geometry, path->Reset());
    if (FAILED(hr)) return hr;
  } else {
    return E_INVALIDARG;
  }
  auto points = InterfacePtr<IVertexList>::ConstructQuery(*path);
  if (!points || FAILED(points->PointCount(&vertices)) || vertices < 2) return E_INVALIDARG;
  return S_OK;
}

bool VertexAt(IVertexList* vertices, int32_t index, double* x, double* y) {
  InterfacePtr<IPointCoords> vertex;
  return SUCCEEDED(vertices->Point(index, vertex.Reset())) && SUCCEEDED(vertex->QueryCoords(x, y));
}

// Whether other elements share the node: another edge end, or a feature of its own.
bool IsShared(const TopologyNode& node, const TopologyEdge* edge) {
  return !node.parents.empty() ||
         std::any_of(node.entries.begin(), node.entries.end(), [&](const NodeEntry& e) { return e.edge != edge; });
}

// Whether a shared end node lies farther than `tolerance` from the new curve's vertex there.
bool MovesSharedEnd(const TopologyNode* node, const TopologyEdge* edge, IVertexList* vertices, int32_t index,
                    double tolerance) {
  double x = 0, y = 0;
  if (!node || !IsShared(*node, edge) || !VertexAt(vertices, index, &x, &y)) return false;
  return std::hypot(x - node->x, y - node->y) > tolerance;
}

// One end of a new curve: a node the edge alone uses moves onto the new end vertex (its features
// changed with it); otherwise the vertex is put onto the node. A ring's node, moved at the from end,
// takes the last vertex along.
void FitEnd(TopologyNode* node, const TopologyEdge* edge, bool atFrom, IVertexList* vertices) {
  int32_t count = 0;
  vertices->PointCount(&count);
  const int32_t index = atFrom ? 0 : count - 1;
  InterfacePtr<IPointCoords> vertex;
  if (!node || FAILED(vertices->Point(index, vertex.Reset()))) return;
  const bool ringEnd = !atFrom && node == edge->fromNode;
  if (!IsShared(*node, edge) && !ringEnd) {
    double x = node->x, y = node->y;
    vertex->QueryCoords(&node->x, &node->y);
    if (x != node->x || y != node->y) node->MarkParentsChanged();
    return;
  }
  vertex->PutCoords(node->x, node->y);  // the vertex keeps its Z and M
  vertices->UpdatePoint(index, vertex.Get());
  node->state &= uint8_t(~TopologyNode::kEntriesSorted);
}

// A copy of `node` with room for `room` more entries in its place: in the node list, and in the
// node selection when the node was selected.
TopologyNode* ReplaceNode(TopologyGraph& graph, TopologyNode* node, int32_t room) {
  const bool selected = node->IsSelectedNode();
  TopologyNode* copy = node->GrowNode(room);
  if (!copy) throw std::bad_alloc();
  graph.AdoptNode(copy);
  if (selected) graph.nodeSelection.Add(copy);
  return copy;
}

// Before a change of the edge's curve: the parents that do not take part keep the old curve on a
// companion edge, attached to copies of the end nodes with room for it.
void SeparateNonParticipants(TopologyGraph& graph, TopologyEdge* edge) {
  TopologyEdge* companion = edge->SplitOffNonParticipants();
  if (!companion) return;
  graph.AdoptEdge(companion);
  graph.flags |= TopologyGraph::kPurgePending;
  TopologyNode* from = edge->fromNode;
  TopologyNode* to = edge->toNode;
  if (from && from == to) {
    TopologyNode* copy = ReplaceNode(graph, from, 2);
    copy->AddEntry(companion, 1);
    copy->AddEntry(companion, 0);
  } else {
    if (from) ReplaceNode(graph, from, 1)->AddEntry(companion, 1);
    if (to) ReplaceNode(graph, to, 1)->AddEntry(companion, 0);
  }
  // The companion is attached: a link left behind would outlive a purge of either edge.
  edge->companion = companion->companion = nullptr;
}

// The edge takes `path` as its curve (with verticesChanged, the part records' vertex attributes
// follow the old vertices onto it); its features are marked for Post.
void GiveCurve(TopologyGraph& graph, TopologyEdge* edge, IImportedGeometry* path, bool verticesChanged) {
  edge->SetCurveKeepingAttributes(path, verticesChanged, graph.clusterTolerance);
  edge->MarkParentsChanged();
  edge->state |= TopologyEdge::kNeedsRederivation;
  graph.flags = uint8_t((graph.flags | TopologyGraph::kEdited) & ~TopologyGraph::kGraphExtentKnown);
}

// The path of a reshape in the graph's spatial reference, as a copy the reshape may keep.
HRESULT ReshapePathOf(TopologyGraph& graph, IImportedGeometry* path, InterfacePtr<IImportedGeometry>* used) {
  HRESULT hr = graph.ProjectInput(path, used->Reset());
  if (FAILED(hr)) return hr;
  if (used->Get() != path) return S_OK;  // already a projected copy
  if (FAILED(hr = DuplicateAs(path, used->Reset()))) return hr;
  InterfacePtr<ISpatialReference> own;
  (*used)->SpatialReference(own.Reset());
  if (!own) (*used)->SetSpatialReference(graph.spatialReference.Get());
  return S_OK;
}

}  // namespace topology_graph_split_detail

namespace tgsplit = topology_graph_split_detail;

HRESULT TopologyGraph::SplitEdgeAtDistance(IGraphEdge* edge, double distance, VARIANT_BOOL asRatio, double tolerance,
                                           IGraphEdge** firstEdge, IGraphNode** node, IGraphEdge** secondEdge) {
  tgsplit::ClearOuts(firstEdge, node, secondEdge);
  if (!edge) return E_POINTER;
  tolerance = std::max(tolerance, clusterTolerance);
  TopologyEdge* own = nullptr;
  HRESULT hr = tgsplit::LiveEdgeOf(*this, edge, &own);
  if (FAILED(hr)) return hr;
  double length = 0.0;
  if (own->ends) own->ends->Length(&length);
  if (asRatio) distance *= length;
  if (!(distance >= -tolerance && distance <= length + tolerance)) return E_INVALIDARG;  // NaN too
  if (std::abs(distance) <= tolerance) {
    tgsplit::HandOut(own->fromNode, node);
    return S_OK;
  }
  if (std::abs(length - distance) <= tolerance) {
    tgsplit::HandOut(own->toNode, node);
    return S_OK;
  }
  return GuardOutOfMemory(IID_IGraphCache,
                          [&] { return tgsplit::SplitEdge(*this, own, distance, firstEdge, node, secondEdge); });
}

HRESULT TopologyGraph::SplitEdgeAtPoint(IGraphEdge* edge, IPointCoords* point, double tolerance,
                                        IGraphEdge** firstEdge, IGraphNode** node, IGraphEdge** secondEdge) {
  tgsplit::ClearOuts(firstEdge, node, secondEdge);
  if (!edge || !point) return E_POINTER;
  TopologyEdge* own = nullptr;
  HRESULT hr = tgsplit::LiveEdgeOf(*this, edge, &own);
  if (FAILED(hr)) return hr;
  InterfacePtr<IPointCoords> used;
  if (FAILED(hr = ProjectPointInput(point, &tolerance, used.Reset()))) return hr;
  InterfacePtr<IPointCoords> nearest;
  double ratio = 0.0, away = 0.0;
  VARIANT_BOOL right = VARIANT_FALSE;
  if (!own->ends) return E_FAIL;
  hr = own->ends->QueryPointAndDistance(kExtendNone, used.Get(), VARIANT_TRUE, nearest.Reset(), &ratio, &away, &right);
  if (FAILED(hr)) return hr;
  return SplitEdgeAtDistance(edge, ratio, VARIANT_TRUE, tolerance, firstEdge, node, secondEdge);
}

HRESULT TopologyGraph::ReplaceEdgeGeometry(IGraphEdge* edge, IImportedGeometry* geometry) {
  if (!edge || !geometry) return E_POINTER;
  TopologyEdge* own = nullptr;
  HRESULT hr = tgsplit::LiveEdgeOf(*this, edge, &own);
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedGeometry> used, path;
  if (FAILED(hr = ProjectInput(geometry, used.Reset()))) return hr;
  if (FAILED(hr = tgsplit::OnePathOf(used.Get(), &path))) return hr;
  auto vertices = InterfacePtr<IVertexList>::ConstructQuery(path);
  int32_t count = 0;
  vertices->PointCount(&count);
  if (tgsplit::MovesSharedEnd(own->fromNode, own, vertices.Get(), 0, clusterTolerance) ||
      tgsplit::MovesSharedEnd(own->toNode, own, vertices.Get(), count - 1, clusterTolerance))
    return ReportError(kEdgeEndpointShared, &IID_IGraphCache, nullptr);
  return GuardOutOfMemory(IID_IGraphCache, [&] {
    tgsplit::SeparateNonParticipants(*this, own);
    if (auto attributes = InterfacePtr<IAttributeFlags>::ConstructQuery(path)) attributes->CommitAttributeSetting();
    tgsplit::FitEnd(own->fromNode, own, true, vertices.Get());
    tgsplit::FitEnd(own->toNode, own, false, vertices.Get());
    int32_t before = 0;
    if (own->vertices) own->vertices->PointCount(&before);
    tgsplit::GiveCurve(*this, own, path.Get(), !own->parts.empty() && before != count);
    return S_OK;
  });
}

HRESULT TopologyGraph::ReshapeEdge(IGraphEdge* edge, IImportedGeometry* path, VARIANT_BOOL* reshaped) {
  if (!edge || !path || !reshaped) return E_POINTER;
  *reshaped = VARIANT_FALSE;
  TopologyEdge* own = nullptr;
  HRESULT hr = tgsplit::LiveEdgeOf(*this, edge, &own);
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedGeometry> used;
  if (FAILED(hr = tgsplit::ReshapePathOf(*this, path, &used))) return hr;
  // The reshape works on a copy, so that a refused path leaves the edge as it was.
  InterfacePtr<IPolylineEdit> copy;
  if (FAILED(hr = DuplicateAs(own->curve.Get(), copy.Reset()))) return hr;
  auto parts = InterfacePtr<IPartList>::ConstructQuery(copy);
  if (!parts) return E_FAIL;
  VARIANT_BOOL changed = VARIANT_FALSE;
  if (FAILED(hr = copy->Reshape(used.Get(), &changed))) return hr;
  InterfacePtr<IImportedGeometry> first;
  if (changed && FAILED(hr = parts->Part(0, first.Reset()))) return hr;
  return GuardOutOfMemory(IID_IGraphCache, [&] {
    tgsplit::SeparateNonParticipants(*this, own);
    if (changed) tgsplit::GiveCurve(*this, own, first.Get(), true);
    flags &= uint8_t(~kGraphExtentKnown);
    *reshaped = changed;
    return S_OK;
  });
}

HRESULT TopologyGraph::DissolvePseudoNodes() {
  for (int32_t i = edgeSelection.count - 1; i >= 0; --i) {
    TopologyEdge* edge = edgeSelection[i];
    if (edge->IsDeletedEdge() || !edge->IsSelectedEdge()) continue;
    if (edge->fromNode) DissolvePseudoNode(edge->fromNode, true);
    if (!edge->IsDeletedEdge() && edge->toNode) DissolvePseudoNode(edge->toNode, true);
  }
  for (int32_t i = nodeSelection.count - 1; i >= 0; --i) {
    TopologyNode* node = nodeSelection[i];
    if (node->IsSelectedNode() && !node->IsDeletedNode()) DissolvePseudoNode(node, false);
  }
  return S_OK;
}

HRESULT TopologyGraph::DeleteEdge(IGraphEdge* edge) {
  if (!edge) return E_POINTER;
  TopologyEdge* own = nullptr;
  const HRESULT hr = tgsplit::LiveEdgeOf(*this, edge, &own);
  if (hr == E_FAIL) return S_FALSE;  // deleted already
  if (FAILED(hr)) return hr;
  own->MarkParentsChanged();
  own->MarkDeleted();
  // What the graph extent covered still covers what is left: a known extent stays known.
  flags |= kEdited | kPurgePending;
  return S_OK;
}
