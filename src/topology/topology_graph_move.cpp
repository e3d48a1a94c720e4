// TopologyGraph: moving shared elements. TransformSelection moves the selected nodes and edges by a
// transformation, MoveNode drags one selected node to a point and snaps it onto what lies there.
// Both first separate what the features that do not take part share with the moving elements, so
// that those features keep their geometry. The face walk of MoveNode's polygon check is in
// topology_graph_face_walk.cpp, the feedback sets in topology_graph_feedback.cpp.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/affine_transformation.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/relations.h"
#include "geometry/segments.h"
#include "geometry/transform.h"
#include "topology/topology_graph.h"
#include "wendle/bstring.h"

namespace topology_graph_move_detail {

template <class I>
InterfacePtr<I> NewObject(REFCLSID clsid) {
  return InterfacePtr<I>::ConstructCreate(clsid, nullptr, CLSCTX_INPROC_SERVER);
}

template <class I>
InterfacePtr<I> As(IUnknown* object) {
  return InterfacePtr<I>::ConstructQuery(object);
}

void ResetTakesPart(IdSkipList& parentTable) {
  for (auto* n = parentTable.First(); n != parentTable.End(); n = parentTable.Step())
    static_cast<ParentRecord*>(IdSkipList::ValueOf(n))->takesPart = VARIANT_TRUE;
}

// The live node that stands for `node`: itself, or the copy that replaced it.
TopologyNode* LiveNode(TopologyNode* node) {
  while (node && node->IsDeletedNode() && node->replacement) node = node->replacement;
  return node;
}

int32_t SegmentCount(const TopologyEdge& edge) {
  int32_t count = 0;
  if (edge.segments) edge.segments->SegmentCount(&count);
  return count;
}

double LengthOf(const TopologyEdge& edge) {
  double length = 0.0;
  if (edge.ends) edge.ends->Length(&length);
  return length;
}

// Tells the curve that its parts changed and sets its change mark.
void NoticeCurveChanged(const TopologyEdge& edge) {
  if (auto parts = As<IPartList>(edge.curve.Get())) parts->PartsChanged();
  if (auto mark = As<IShapeChangeMark>(edge.curve.Get())) mark->SetChanged(VARIANT_TRUE);
}

void MarkCurveEdited(TopologyEdge& edge) {
  edge.MarkParentsChanged();
  edge.state |= TopologyEdge::kNeedsRederivation;
}

// Moves the edge's end vertex at `end` (1 from, 0 to) to (x, y), keeping its Z and M. An arc ending
// there follows it, running at its other end as before (the geometry's UpdatePoint).
void MoveEndVertex(TopologyEdge& edge, uint8_t end, double x, double y) {
  int32_t count = 0;
  if (!edge.vertices || FAILED(edge.vertices->PointCount(&count)) || count == 0) return;
  const int32_t index = end ? 0 : count - 1;
  InterfacePtr<IPointCoords> vertex;  // a copy of the vertex with its Z and M
  if (FAILED(edge.vertices->Point(index, vertex.Reset()))) return;
  vertex->PutCoords(x, y);
  edge.vertices->UpdatePoint(index, vertex.Get());
  NoticeCurveChanged(edge);
}

// The segment of the edge at its end `end` (1 from, 0 to) when it is an arc; null otherwise.
InterfacePtr<IImportedGeometry> ArcAtEnd(const TopologyEdge& edge, uint8_t end) {
  const int32_t count = SegmentCount(edge);
  InterfacePtr<ICurveShape> segment;
  LONG type = kGeometryNull;
  if (count == 0 || FAILED(edge.segments->Segment(end ? 0 : count - 1, segment.Reset()))) return nullptr;
  auto geometry = As<IImportedGeometry>(segment.Get());
  return geometry && SUCCEEDED(geometry->GeometryType(&type)) && type == kGeometryCircularArc ? geometry : nullptr;
}

// Whether the inside of `arc` (a segment of `edge`) meets the inside of another live edge at either
// end node of `edge` (they should meet at the nodes alone).
bool CrossesAtNodes(IImportedGeometry* arc, const TopologyEdge& edge) {
  auto relations = As<IShapeRelations>(arc);
  BString insides(u"RELATE(G1, G2, 'T********')");
  for (const TopologyNode* node : {edge.fromNode, edge.toNode}) {
    if (!node) continue;
    for (const NodeEntry& entry : node->entries) {
      VARIANT_BOOL meets = VARIANT_FALSE;
      if (entry.edge == &edge || entry.edge->IsDeletedEdge()) continue;
      if (relations && SUCCEEDED(relations->Relation(entry.edge->CurveGeometry(), insides, &meets)) && meets)
        return true;
    }
  }
  return false;
}

// One run of TransformSelection's moving steps over the selection.
class SelectionMove {
 public:
  SelectionMove(TopologyGraph& graph, int32_t direction, IAffineTransformation* transformation, bool stretchWhole)
      : graph_(graph), direction_(direction), transformation_(transformation), stretchWhole_(stretchWhole) {
    scratch_ = NewObject<IPointCoords>(CLSID_PointGeometry);
    if (!scratch_) throw std::bad_alloc();
  }

  // False when an arc that followed a moved node now crosses another edge there.
  bool Run() {
    MoveSelectedEdges();
    MoveSelectedNodes();
    MoveCollectedEndNodes();
    CollapseShortEdges();
    ClearMarks();
    return ArcsClear();
  }

 private:
  // Step 5: the selected edges move whole; their unselected end nodes are collected.
  void MoveSelectedEdges() {
    for (int32_t i = graph_.edgeSelection.count - 1; i >= 0; --i) {
      TopologyEdge* edge = graph_.edgeSelection[i];
      if (!edge->IsSelectedEdge() || edge->IsDeletedEdge()) continue;
      TransformCurve(*edge);
      for (TopologyNode* end : {edge->fromNode, edge->toNode})
        if (end && !end->IsSelectedNode() && !end->Has(TopologyNode::kVisited)) {
          end->state |= TopologyNode::kVisited;
          collected_.push_back(end);
        }
    }
  }

  // Step 6: each selected node moves; the edges between two selected nodes move whole when they
  // can, the other edges at the node are stretched towards its new point.
  void MoveSelectedNodes() {
    for (int32_t i = graph_.nodeSelection.count - 1; i >= 0; --i) {
      TopologyNode* node = graph_.nodeSelection[i];
      if (!node->IsSelectedNode() || node->IsDeletedNode()) continue;
      TransformNode(*node);
      const std::vector<NodeEntry> entries(node->entries.rbegin(), node->entries.rend());
      for (const NodeEntry& entry : entries) {
        TopologyEdge* edge = entry.edge;
        TopologyNode* other = edge->OtherNode(node);
        if (other && other->IsSelectedNode() && Free(*edge) && (stretchWhole_ || SegmentCount(*edge) == 1)) {
          TransformCurve(*edge);
          Mark(edge);
        }
      }
      for (const NodeEntry& entry : entries)
        if (Free(*entry.edge)) Adapt(*entry.edge, entry.end, *node, stretchWhole_);
    }
  }

  // Step 7: the end nodes of the selected edges move; their other edges follow.
  void MoveCollectedEndNodes() {
    for (auto node = collected_.rbegin(); node != collected_.rend(); ++node) {
      TransformNode(**node);
      const std::vector<NodeEntry> entries((*node)->entries.rbegin(), (*node)->entries.rend());
      for (const NodeEntry& entry : entries)
        if (Free(*entry.edge)) Adapt(*entry.edge, entry.end, **node, stretchWhole_);
    }
  }

  // Step 8: an edge stretched to the tolerance or below goes; its two end nodes become one.
  void CollapseShortEdges() {
    for (auto edge = shortEdges_.rbegin(); edge != shortEdges_.rend(); ++edge) {
      // Checked again: a later stretch at its other end may have lengthened it.
      if ((*edge)->IsDeletedEdge() || LengthOf(**edge) > graph_.clusterTolerance) continue;
      TopologyNode* from = (*edge)->fromNode;
      TopologyNode* to = (*edge)->toNode;
      (*edge)->MarkDeleted();
      graph_.flags |= TopologyGraph::kPurgePending;
      if (!from || !to || from == to) continue;
      TopologyNode* merged = TopologyNode::MakeMergedNode(from->x, from->y, from, to);
      if (!merged) throw std::bad_alloc();
      graph_.AdoptNode(merged);
    }
  }

  // The arcs that followed a moved node keep to their side of the other edges at their ends: an arc
  // cannot take every node move (a straight edge turned into the arc's disc crosses it whatever the
  // arc).
  bool ArcsClear() const {
    for (const auto& [edge, end] : followingArcs_) {
      if (edge->IsDeletedEdge()) continue;
      if (auto arc = ArcAtEnd(*edge, end); arc && CrossesAtNodes(arc.Get(), *edge)) return false;
    }
    return true;
  }

  // Step 9.
  void ClearMarks() noexcept {
    for (TopologyEdge* edge : moved_) edge->state &= uint16_t(~TopologyEdge::kOperationMark);
    for (TopologyNode* node : collected_) node->state &= uint8_t(~TopologyNode::kVisited);
  }

  // Neither selected nor moved yet.
  static bool Free(const TopologyEdge& edge) {
    return !edge.IsSelectedEdge() && !edge.Has(TopologyEdge::kOperationMark);
  }

  void Mark(TopologyEdge* edge) {
    edge->state |= TopologyEdge::kOperationMark;
    moved_.push_back(edge);
  }

  void TransformCurve(TopologyEdge& edge) {
    if (auto transform = As<IShapeTransform>(edge.curve.Get())) transform->Transform(direction_, transformation_);
    if (auto mark = As<IShapeChangeMark>(edge.curve.Get())) mark->SetChanged(VARIANT_TRUE);
    MarkCurveEdited(edge);
  }

  // The node's point through the scratch point (no spatial reference), written back.
  void TransformNode(TopologyNode& node) {
    node.MarkParentsChanged();
    scratch_->PutCoords(node.x, node.y);
    if (auto transform = As<IShapeTransform>(scratch_.Get())) transform->Transform(direction_, transformation_);
    scratch_->QueryCoords(&node.x, &node.y);
  }

  // The edge's end `end` (1 from, 0 to) follows `node`: the whole curve stretched (the other end
  // staying), or only the end vertex moved (its inner neighbour staying).
  void Adapt(TopologyEdge& edge, uint8_t end, const TopologyNode& node, bool whole) {
    if (whole) StretchWhole(edge, end, node);
    else MoveEndVertex(edge, end, node.x, node.y);
    if (!whole && ArcAtEnd(edge, end)) followingArcs_.emplace_back(&edge, end);
    MarkCurveEdited(edge);
    if (LengthOf(edge) <= graph_.clusterTolerance) shortEdges_.push_back(&edge);
  }

  void StretchWhole(TopologyEdge& edge, uint8_t end, const TopologyNode& node) {
    auto line = NewObject<ICurveConstruction>(CLSID_LineGeometry);
    auto source = As<ISegmentConstruction>(edge.curve.Get());
    if (!line || !source) throw std::bad_alloc();
    As<IImportedGeometry>(line.Get())->SetSpatialReference(graph_.spatialReference.Get());
    scratch_->PutCoords(node.x, node.y);
    const VARIANT_BOOL keepFrom = end ? VARIANT_FALSE : VARIANT_TRUE;
    if (FAILED(line->ConstructStretched(source.Get(), keepFrom, VARIANT_FALSE, VARIANT_FALSE, scratch_.Get()))) return;
    edge.SetCurveKeepingAttributes(As<IImportedGeometry>(line.Get()).Get(), false, 0.0);
  }

  TopologyGraph& graph_;
  const int32_t direction_;
  IAffineTransformation* const transformation_;
  const bool stretchWhole_;
  InterfacePtr<IPointCoords> scratch_;
  std::vector<TopologyNode*> collected_;
  std::vector<TopologyEdge*> moved_;
  std::vector<TopologyEdge*> shortEdges_;
  std::vector<std::pair<TopologyEdge*, uint8_t>> followingArcs_;  // edge and end
};

// The point where `transformation` (direction 0) carries (x, y); false when it cannot be had.
bool Carry(IAffineTransformation* transformation, IPointCoords* point, double* x, double* y) {
  auto transform = As<IShapeTransform>(point);
  return transform && SUCCEEDED(point->PutCoords(*x, *y)) &&
         SUCCEEDED(transform->Transform(kTransformForward, transformation)) && SUCCEEDED(point->QueryCoords(x, y));
}

// (x, y) of `point` projected from `from` into `to`.
bool ProjectXY(IPointCoords* point, ISpatialReference* from, ISpatialReference* to, double* x, double* y) {
  auto geometry = As<IImportedGeometry>(point);
  return geometry && SUCCEEDED(point->PutCoords(*x, *y)) && SUCCEEDED(geometry->SetSpatialReference(from)) &&
         SUCCEEDED(geometry->Project(to)) && SUCCEEDED(point->QueryCoords(x, y));
}

}  // namespace topology_graph_move_detail

namespace tgm = topology_graph_move_detail;

// ---- TransformSelection ----

HRESULT TopologyGraph::TransformSelection(LONG direction, IUnknown* transformation, VARIANT_BOOL stretchWholeEdges) {
  if (!transformation) return E_POINTER;
  try {
    InterfacePtr<IAffineTransformation> used;
    HRESULT hr = ProjectTransformation(transformation, &used);
    if (FAILED(hr)) return hr;
    SeparateNonParticipants();
    return TransformSelected(direction, used.Get(), stretchWholeEdges != 0) ? S_OK : RefuseCrossingArc();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TopologyGraph::ProjectTransformation(IUnknown* transformation, InterfacePtr<IAffineTransformation>* used) {
  auto given = tgm::As<ITransformationSetup>(transformation);
  if (!given) return E_INVALIDARG;  // the geometries take nothing else as a transformation
  *used = given;
  InterfacePtr<ISpatialReference> own;
  given->SpatialReference(own.Reset());
  if (SameSpatialReference(own.Get(), spatialReference.Get())) return S_OK;
  // A rigid motion that carries the anchor where the given one carries it, as seen in the graph's
  // spatial reference, with the given rotation. The anchor is the transformation's origin, else the
  // centre of the selection.
  auto point = tgm::NewObject<IPointCoords>(CLSID_PointGeometry);
  auto copy = tgm::NewObject<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  if (!point || !copy) throw std::bad_alloc();
  double ax = 0, ay = 0;
  InterfacePtr<IPointCoords> origin;
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (SUCCEEDED(given->Origin(origin.Reset())) && origin) tgm::As<IImportedGeometry>(origin.Get())->IsEmpty(&empty);
  if (!empty) {
    origin->QueryCoords(&ax, &ay);
    if (!tgm::ProjectXY(point.Get(), own.Get(), spatialReference.Get(), &ax, &ay)) return S_OK;
  } else {
    InterfacePtr<IImportedShape> extent;
    if (FAILED(GetSelectionExtent(3, VARIANT_FALSE, extent.Reset())) || !extent) return S_OK;
    WKSEnvelope box{};
    if (FAILED(extent->QueryWKSEnvelope(&box)) || box.XMin > box.XMax) return S_OK;  // nothing moves
    ax = (box.XMin + box.XMax) / 2;
    ay = (box.YMin + box.YMax) / 2;
  }
  double bx = ax, by = ay, angle = 0;
  if (!tgm::ProjectXY(point.Get(), spatialReference.Get(), own.Get(), &bx, &by) ||
      !tgm::Carry(given.Get(), point.Get(), &bx, &by) ||
      !tgm::ProjectXY(point.Get(), own.Get(), spatialReference.Get(), &bx, &by))
    return S_OK;
  given->Angle(&angle);
  copy->SetSpatialReference(spatialReference.Get());
  copy->Translate(-ax, -ay);
  copy->Rotate(angle);
  copy->Translate(bx, by);
  AddTemporaryObject(copy.Get());
  *used = copy;
  return S_OK;
}

void TopologyGraph::SeparateNonParticipants() {
  std::vector<TopologyNode*> collected;
  const auto collect = [&](TopologyNode* node) {
    if (!node || node->Has(TopologyNode::kVisited)) return;
    node->state |= TopologyNode::kVisited;
    collected.push_back(node);
  };
  const auto adoptSplit = [&](const NodeSplit& split) {
    if (!split.staying) return;
    flags |= kPurgePending;
    AdoptNode(split.staying);
    for (TopologyNode* copy : split.replacements) AdoptNode(copy);
    if (!split.connecting) return;
    AdoptEdge(split.connecting);
    for (PartRecord* record : split.connecting->parts) partRecords.Add(record);
  };
  // Lone selected nodes (point features) leave their non-participating parents behind.
  for (int32_t i = 0; i < nodeSelection.count; ++i)
    if (nodeSelection[i]->EntryCount() == 0) adoptSplit(nodeSelection[i]->SplitForMove());
  for (int32_t i = 0; i < edgeSelection.count; ++i) {
    if (edgeSelection[i]->IsDeletedEdge()) continue;
    collect(edgeSelection[i]->fromNode);
    collect(edgeSelection[i]->toNode);
  }
  for (int32_t i = 0; i < nodeSelection.count; ++i) collect(nodeSelection[i]);
  // The end nodes of selected edges move as the selected nodes do, so the edges at every moving
  // node give the features that do not take part a companion of their own.
  for (int32_t i = 0; i < edgeSelection.count; ++i)
    if (!edgeSelection[i]->IsDeletedEdge() && !edgeSelection[i]->companion)
      if (TopologyEdge* companion = edgeSelection[i]->SplitOffNonParticipants()) AdoptEdge(companion);
  for (TopologyNode* node : collected) {
    const std::vector<NodeEntry> entries = node->entries;
    for (const NodeEntry& entry : entries)
      if (!entry.edge->companion)
        if (TopologyEdge* companion = entry.edge->SplitOffNonParticipants()) AdoptEdge(companion);
  }
  std::vector<TopologyNode*> visited;
  for (TopologyNode* node : collected) {
    TopologyNode* live = tgm::LiveNode(node);
    visited.push_back(node);
    if (!live || live->IsDeletedNode()) continue;
    visited.push_back(live);
    // An unselected end node is split as a moving node: the edges of features that take part go
    // with it (and are stretched); only what does not take part stays behind.
    const bool selected = live->IsSelectedNode();
    live->state |= TopologyNode::kSelected;
    const NodeSplit split = live->SplitForMove();
    if (!selected) live->state &= uint8_t(~TopologyNode::kSelected);
    adoptSplit(split);
    visited.insert(visited.end(), split.replacements.begin(), split.replacements.end());
  }
  for (TopologyNode* node : visited) node->state &= uint8_t(~TopologyNode::kVisited);
  FollowNodeReplacements();
  tgm::ResetTakesPart(parentTable);
}

void TopologyGraph::FollowNodeReplacements() noexcept {
  for (int32_t i = 0; i < nodeSelection.count; ++i) {
    TopologyNode* live = tgm::LiveNode(nodeSelection[i]);
    if (live != nodeSelection[i] && live->IsSelectedNode()) nodeSelection.data[i] = live;
  }
}

bool TopologyGraph::TransformSelected(int32_t direction, IAffineTransformation* transformation,
                                      bool stretchWholeEdges) {
  Purge();
  const bool arcsClear = tgm::SelectionMove(*this, direction, transformation, stretchWholeEdges).Run();
  flags = uint8_t((flags | kEdited) & ~kGraphExtentKnown);
  return arcsClear;
}

HRESULT TopologyGraph::RefuseCrossingArc() {
  Clear();
  return ReportError(kCannotRebuildPolygons, &IID_IGraphCache,
                     u"an arc cannot follow the moved node without crossing another edge there");
}

// ---- MoveNode ----

HRESULT TopologyGraph::MoveNode(IGraphNode* node, IPointCoords* target, VARIANT_BOOL stretchWholeEdges) {
  if (!node || !target) return E_POINTER;
  TopologyNode* moving = OwnNode(node);
  if (!moving || !moving->IsSelectedNode() || moving->IsDeletedNode()) return E_FAIL;
  try {
    InterfacePtr<IImportedGeometry> projected;
    HRESULT hr = ProjectInput(tgm::As<IImportedGeometry>(target).Get(), projected.Reset());
    if (FAILED(hr)) return hr;
    double tx = 0, ty = 0;
    if (FAILED(hr = tgm::As<IPointCoords>(projected.Get())->QueryCoords(&tx, &ty))) return hr;
    // Held: the purges below may release the node when every edge leaves it.
    const InterfacePtr<IGraphNode> held(moving);

    std::vector<TopologyEdge*> selectedEdges;
    for (const NodeEntry& entry : moving->entries)
      if (entry.edge->IsSelectedEdge()) selectedEdges.push_back(entry.edge);
    std::vector<InterfacePtr<IGraphEdge>> keptEdges(selectedEdges.begin(), selectedEdges.end());
    std::vector<TopologyEdge*> companions;
    TopologyNode* staying = SeparateMovingNode(moving, &companions);

    // Neither the node nor its own edges are snap targets, nor what the separation left behind.
    std::vector<IUnknown*> exclude{static_cast<IGraphNode*>(moving)};
    if (staying) exclude.push_back(static_cast<IGraphNode*>(staying));
    for (const NodeEntry& entry : moving->entries) exclude.push_back(static_cast<IGraphEdge*>(entry.edge));
    for (TopologyEdge* companion : companions) exclude.push_back(static_cast<IGraphEdge*>(companion));
    for (TopologyEdge* edge : selectedEdges) RemoveFromSelection(static_cast<IGraphEdge*>(edge), nullptr);
    InterfacePtr<IGraphElement> snap;
    InterfacePtr<IPointCoords> snapPoint;
    const bool hit = FindSnapTarget(tx, ty, exclude, &snap, &snapPoint);

    auto translation = tgm::NewObject<IAffineTransformation>(CLSID_ImportedGeometryHelper);
    if (!translation) return E_OUTOFMEMORY;
    translation->Translate(tx - moving->x, ty - moving->y);
    if (!TransformSelected(kTransformForward, translation.Get(), stretchWholeEdges != 0)) return RefuseCrossingArc();
    for (TopologyEdge* edge : selectedEdges)
      if (!edge->IsDeletedEdge()) AddToSelection(static_cast<IGraphEdge*>(edge), nullptr);

    if (hit && FAILED(hr = SnapMovedNode(snap.Get(), snapPoint.Get(), &moving))) return hr;
    const bool polygonEdges = std::any_of(selectedEdges.begin(), selectedEdges.end(),
                                          [](const TopologyEdge* edge) { return edge->HasPolygonParent(); });
    if (polygonEdges && !PolygonsCloseAt(moving)) {
      Clear();
      return ReportError(kCannotRebuildPolygons, &IID_IGraphCache, nullptr);
    }
    flags |= kEdited;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TopologyGraph::SnapMovedNode(IGraphElement* snap, IPointCoords* hitPoint, TopologyNode** moved) {
  const auto liveNode = [this](IGraphNode* wanted) -> TopologyNode* {
    TopologyNode* own = OwnNode(wanted);
    return own && !own->IsDeletedNode() ? own : nullptr;
  };
  TopologyNode* target = nullptr;
  if (auto asNode = tgm::As<IGraphNode>(snap)) {
    target = liveNode(asNode.Get());
  } else if (auto asEdge = tgm::As<IGraphEdge>(snap)) {
    InterfacePtr<IGraphEdge> first, second;
    InterfacePtr<IGraphNode> splitNode;
    const HRESULT hr = SplitEdgeAtPoint(asEdge.Get(), hitPoint, clusterTolerance, first.Reset(), splitNode.Reset(),
                                        second.Reset());
    if (FAILED(hr)) return hr;
    target = liveNode(splitNode.Get());
  }
  // A snap node that the move itself collapsed away is no longer there to join.
  if (!target || target == *moved) return S_OK;
  // The moved node's edges end at the target point, up to ten tolerances away: they end at the
  // snap node's point from here on.
  const std::vector<NodeEntry> ends = (*moved)->entries;
  TopologyNode* merged = TopologyNode::MakeMergedNode(target->x, target->y, target, *moved);
  if (!merged) return E_OUTOFMEMORY;
  for (const NodeEntry& entry : ends) {
    tgm::MoveEndVertex(*entry.edge, entry.end, merged->x, merged->y);
    tgm::MarkCurveEdited(*entry.edge);
  }
  AdoptNode(merged);
  flags |= kPurgePending;
  merged->ReconcileAttributes();
  *moved = merged;
  // The snap moves the ends further than the move did: an arc that follows must still keep to its
  // side of the other edges at its ends, as after the move itself.
  for (const NodeEntry& entry : ends)
    if (auto arc = tgm::ArcAtEnd(*entry.edge, entry.end); arc && tgm::CrossesAtNodes(arc.Get(), *entry.edge))
      return RefuseCrossingArc();
  return S_OK;
}

TopologyNode* TopologyGraph::SeparateMovingNode(TopologyNode* node, std::vector<TopologyEdge*>* companions) {
  const std::vector<NodeEntry> entries = node->entries;
  const bool anySelected =
      std::any_of(entries.begin(), entries.end(), [](const NodeEntry& e) { return e.edge->IsSelectedEdge(); });
  for (const NodeEntry& entry : entries) {
    if (anySelected && !entry.edge->IsSelectedEdge()) continue;
    if (TopologyEdge* companion = entry.edge->SplitOffNonParticipants()) {
      AdoptEdge(companion);
      companions->push_back(companion);
    }
  }
  // Selected edges stay with the node; without a selected edge, the edges of features taking part.
  const auto staysWithNode = [anySelected](const TopologyEdge* edge) {
    return anySelected ? edge->IsSelectedEdge() : edge->HasParticipatingParent();
  };
  const bool someLeave =
      std::any_of(entries.begin(), entries.end(), [&](const NodeEntry& e) { return !staysWithNode(e.edge); });
  TopologyNode* staying = nullptr;
  const bool parentStays =
      std::any_of(node->parents.begin(), node->parents.end(), [](const ParentRecord* p) { return !p->TakesPart(); });
  if (someLeave || !companions->empty()) {
    const int32_t leaving = int32_t(std::count_if(entries.begin(), entries.end(),
                                                  [&](const NodeEntry& e) { return !staysWithNode(e.edge); }));
    staying = TopologyNode::MakeNodeAtPoint(node->x, node->y, node->spatialReference.Get(),
                                            int32_t(companions->size()) + leaving);
    if (!staying) throw std::bad_alloc();
    AdoptNode(staying);
    node->SplitParentsByParticipation(staying, VARIANT_FALSE);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      TopologyEdge* edge = entry->edge;
      if (TopologyEdge* companion = edge->companion) {
        staying->AddEntry(companion, entry->end);
        TopologyNode* far = edge->NodeAt(entry->end ? 0 : 1);
        TopologyNode* copy = far == node ? staying : far ? far->GrowNode(1) : nullptr;
        if (far && !copy) throw std::bad_alloc();
        if (copy && copy != staying) {
          AdoptNode(copy);
          flags |= kPurgePending;
        }
        if (copy) copy->AddEntry(companion, entry->end ? 0 : 1);
      }
      if (!staysWithNode(edge)) {
        node->RemoveEntry(edge, entry->end);
        staying->AddEntry(edge, entry->end);
      }
    }
  } else if (parentStays) {
    staying = TopologyNode::MakeNodeAtPoint(node->x, node->y, node->spatialReference.Get());
    if (!staying) throw std::bad_alloc();
    AdoptNode(staying);
    node->SplitParentsByParticipation(staying, VARIANT_FALSE);
  }
  for (TopologyEdge* companion : *companions) {
    if (companion->companion) companion->companion->companion = nullptr;
    companion->companion = nullptr;
  }
  FollowNodeReplacements();
  tgm::ResetTakesPart(parentTable);
  return staying;
}

bool TopologyGraph::FindSnapTarget(double x, double y, const std::vector<IUnknown*>& exclude,
                                   InterfacePtr<IGraphElement>* element, InterfacePtr<IPointCoords>* hitPoint) {
  auto probe = tgm::NewObject<IPointCoords>(CLSID_PointGeometry);
  if (!probe) throw std::bad_alloc();
  probe->PutCoords(x, y);
  tgm::As<IImportedGeometry>(probe.Get())->SetSpatialReference(spatialReference.Get());
  InterfacePtr<IGraphHitEnumerator> hits;
  VARIANT_BOOL found = VARIANT_FALSE;
  if (HitTestAll(3, probe.Get(), 10.0 * clusterTolerance, hits.Reset(), &found) != S_OK || !hits) return false;
  // As the nearest-element search chooses: a node before any edge, the nearest of each, the first
  // of equal distances.
  bool bestIsNode = false;
  double best = 0;
  InterfacePtr<IGraphElement> candidate;
  InterfacePtr<IPointCoords> candidatePoint;
  double distance = 0;
  while (hits->Next(candidate.Reset(), candidatePoint.Reset(), &distance) == S_OK) {
    auto asNode = tgm::As<IGraphNode>(candidate.Get());
    auto asEdge = tgm::As<IGraphEdge>(candidate.Get());
    IUnknown* identity = asNode ? static_cast<IUnknown*>(asNode.Get()) : static_cast<IUnknown*>(asEdge.Get());
    if (std::find(exclude.begin(), exclude.end(), identity) != exclude.end()) continue;
    const bool isNode = bool(asNode);
    const bool better = !*element || (isNode && !bestIsNode) || (isNode == bestIsNode && distance < best);
    if (!better) continue;
    *element = candidate;
    *hitPoint = candidatePoint;
    best = distance;
    bestIsNode = isNode;
  }
  return bool(*element);
}
