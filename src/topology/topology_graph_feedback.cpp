// TopologyGraph: the feedback sets through which a client previews TransformSelection and MoveNode.
// Each is an EditedFeatureSet of move items: a FeatureGeometryPair for a curve that moves whole, a
// GeometryEditHelper for a curve that is stretched with one point of it (the anchor) staying.
// Nothing in the graph changes.
#include <new>
#include <vector>

#include "com/class_ids.h"
#include "geometry/affine_transformation.h"
#include "geometry/curves.h"
#include "geometry/edit_feedback.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "topology/topology_graph.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/object_set.h"

namespace topology_graph_feedback_detail {

// A failed creation, whatever its cause, becomes std::bad_alloc, so callers use the result without
// a null test. Both public methods below catch it and return E_OUTOFMEMORY.
template <class I>
InterfacePtr<I> NewObject(REFCLSID clsid) {
  auto made = InterfacePtr<I>::ConstructCreate(clsid, nullptr, CLSCTX_INPROC_SERVER);
  if (!made) throw std::bad_alloc();
  return made;
}

template <class I>
InterfacePtr<I> As(IUnknown* object) {
  return InterfacePtr<I>::ConstructQuery(object);
}

// Fills one EditedFeatureSet. Geometries are in the graph's spatial reference or, when `target` is
// given, copies projected into it.
class FeedbackBuilder {
 public:
  // The two references are kept as plain pointers without a count of their own, so the caller must
  // keep them alive as long as the builder.
  FeedbackBuilder(ISpatialReference* graphReference, ISpatialReference* target)
      : graphReference_(graphReference), target_(target), set_(NewObject<IObjectSet>(CLSID_EditedFeatureSet)) {}

  // A curve that moves whole with `motion`.
  void AddPair(const TopologyEdge& edge, IUnknown* motion) {
    auto item = NewObject<IEditItem>(CLSID_FeatureGeometryPair);
    item->Setup(InReference(edge.CurveGeometry()).Get(), motion);
    set_->Add(item.Get());
  }

  // The edge stretched at its end `end` (1 from, 0 to) by `motion`: the whole curve anchored at its
  // far end, or only its end segment anchored at the segment's inner vertex.
  void AddStretch(const TopologyEdge& edge, uint8_t end, bool whole, IUnknown* motion) {
    InterfacePtr<IImportedGeometry> geometry;
    if (whole) {
      geometry.Assign(edge.CurveGeometry());
    } else {
      int32_t count = 0;
      InterfacePtr<ISegmentSequence> segment;
      // The end segment is index 0 at the from end and count - 1 at the to end: with four
      // segments, end 0 copies segment 3. An edge without segments adds no item.
      if (!edge.segments || FAILED(edge.segments->SegmentCount(&count)) || count == 0 ||
          FAILED(edge.segments->CopySegments(end ? 0 : count - 1, 1, segment.Reset())))
        return;
      geometry = As<IImportedGeometry>(segment.Get());
      geometry->SetSpatialReference(graphReference_);
    }
    auto curve = As<ICurveShape>(geometry.Get());
    InterfacePtr<IPointCoords> anchor;
    // The anchor is the end opposite the moving one, so end 1 takes the to point. On a copied end
    // segment that point is the segment's inner vertex.
    if (!curve || FAILED(end ? curve->ToPoint(anchor.Reset()) : curve->FromPoint(anchor.Reset()))) return;
    As<IImportedGeometry>(anchor.Get())->SetSpatialReference(graphReference_);
    auto item = NewObject<IEditItem>(CLSID_GeometryEditHelper);
    item->Setup(InReference(geometry.Get()).Get(), motion);
    // The anchor goes through the same projection as the curve, so that the two still meet in the
    // client's reference.
    const auto anchorShown = InReference(As<IImportedGeometry>(anchor.Get()).Get());
    As<IEditAnchor>(item.Get())->SetAnchor(As<IPointCoords>(anchorShown.Get()).Get());
    set_->Add(item.Get());
  }

  // `geometry` itself, or a copy projected into the target reference.
  InterfacePtr<IImportedGeometry> InReference(IImportedGeometry* geometry) const {
    // Without a target the item gets the edge's own geometry, not a copy. With one, the copy is
    // made first because projecting in place would change the graph's curve.
    if (!target_ || !geometry) return InterfacePtr<IImportedGeometry>(geometry);
    InterfacePtr<IImportedGeometry> copy;
    if (FAILED(DuplicateAs(geometry, copy.Reset()))) return InterfacePtr<IImportedGeometry>(geometry);
    copy->Project(target_);
    return copy;
  }

  // The query gives the caller a reference of its own, so the set outlives the builder.
  HRESULT HandOut(IEditFeedback** feedback) {
    set_->Reset();
    return set_->QueryInterface(uuidof<IEditFeedback>(), reinterpret_cast<void**>(feedback));
  }

 private:
  ISpatialReference* const graphReference_;
  ISpatialReference* const target_;  // null: nothing projected
  InterfacePtr<IObjectSet> set_;
};

int32_t SegmentCount(const TopologyEdge& edge) {
  int32_t count = 0;
  if (edge.segments) edge.segments->SegmentCount(&count);
  return count;
}

}  // namespace topology_graph_feedback_detail

namespace tgf = topology_graph_feedback_detail;

// Selected edges get their pairs first, then each selected node handles its remaining edges. The
// loops run from last to first, as the moving steps of TransformSelection do.
HRESULT TopologyGraph::GetTransformFeedback(LONG, IUnknown* transformation, VARIANT_BOOL stretchWholeEdges,
                                            IEditFeedback** feedback) {
  if (!transformation || !feedback) return E_POINTER;
  *feedback = nullptr;
  auto described = tgf::As<IAffineTransformation>(transformation);
  if (!described) return E_INVALIDARG;  // no move item takes anything else as a transformation
  // Declared outside the try block so that the handler can also clear the marks.
  std::vector<TopologyEdge*> marked;
  try {
    InterfacePtr<ISpatialReference> target;
    described->SpatialReference(target.Reset());
    // A null target tells the builder to hand out geometries unprojected.
    if (SameSpatialReference(target.Get(), spatialReference.Get())) target = nullptr;
    tgf::FeedbackBuilder builder(spatialReference.Get(), target.Get());
    for (int32_t i = edgeSelection.count - 1; i >= 0; --i)
      if (edgeSelection[i]->IsSelectedEdge() && !edgeSelection[i]->IsDeletedEdge())
        builder.AddPair(*edgeSelection[i], transformation);
    // The operation mark stands for "already paired", so an edge reached from both of its selected
    // nodes gets one pair and no stretch.
    const auto free = [](const TopologyEdge* edge) {
      return !edge->IsSelectedEdge() && !edge->Has(TopologyEdge::kOperationMark);
    };
    for (int32_t i = nodeSelection.count - 1; i >= 0; --i) {
      const TopologyNode* node = nodeSelection[i];
      if (!node->IsSelectedNode() || node->IsDeletedNode()) continue;
      // This pass must finish before the stretching pass below, which skips the edges marked here.
      for (auto entry = node->entries.rbegin(); entry != node->entries.rend(); ++entry) {
        TopologyEdge* edge = entry->edge;
        const TopologyNode* other = edge->OtherNode(node);
        if (!other || !other->IsSelectedNode() || !free(edge)) continue;
        // An edge of several segments is then stretched separately at each end. With three
        // segments, its from node moves segment 0 and its to node segment 2, while segment 1 gets
        // no item.
        if (!stretchWholeEdges && tgf::SegmentCount(*edge) != 1) continue;
        builder.AddPair(*edge, transformation);
        edge->state |= TopologyEdge::kOperationMark;
        marked.push_back(edge);
      }
      // Edges whose features all stay out get no item, since the real move separates them and
      // leaves them in place.
      for (auto entry = node->entries.rbegin(); entry != node->entries.rend(); ++entry)
        if (free(entry->edge) && entry->edge->HasParticipatingParent())
          builder.AddStretch(*entry->edge, entry->end, stretchWholeEdges != 0, transformation);
    }
    // The marks live on the graph's own edges, and the moving steps of TransformSelection test the
    // same bit: one left set would make them pass over the edge.
    for (TopologyEdge* edge : marked) edge->state &= uint16_t(~TopologyEdge::kOperationMark);
    return builder.HandOut(feedback);
  } catch (const std::bad_alloc&) {
    for (TopologyEdge* edge : marked) edge->state &= uint16_t(~TopologyEdge::kOperationMark);
    return E_OUTOFMEMORY;
  }
}

HRESULT TopologyGraph::GetNodeMoveFeedback(IGraphNode* node, VARIANT_BOOL stretchWholeEdges,
                                           ISpatialReference* outputSpatialReference, IEditFeedback** feedback) {
  if (!node || !feedback) return E_POINTER;
  *feedback = nullptr;
  const TopologyNode* moving = OwnNode(node);
  if (!moving || moving->IsDeletedNode()) return E_INVALIDARG;  // not a live node of this graph
  try {
    // An equal reference and a null one both end as null, meaning no projection.
    ISpatialReference* target =
        SameSpatialReference(outputSpatialReference, spatialReference.Get()) ? nullptr : outputSpatialReference;
    tgf::FeedbackBuilder builder(spatialReference.Get(), target);
    // Here the motion is the node's present position as a point, not a transformation, and the
    // items share it.
    auto point = tgf::NewObject<IPointCoords>(CLSID_PointGeometry);
    point->PutCoords(moving->x, moving->y);
    tgf::As<IImportedGeometry>(point.Get())->SetSpatialReference(spatialReference.Get());
    const auto movingPoint = builder.InReference(tgf::As<IImportedGeometry>(point.Get()).Get());
    bool anySelected = false;
    // One selected edge is enough to keep the unselected ones out, matching how SeparateMovingNode
    // decides which edges stay with the node. With three edges and one selected, at most one item
    // results; with none selected, all three are considered.
    for (const NodeEntry& entry : moving->entries) anySelected |= entry.edge->IsSelectedEdge();
    for (const NodeEntry& entry : moving->entries) {
      if (anySelected && !entry.edge->IsSelectedEdge()) continue;
      if (entry.edge->HasParticipatingParent())
        builder.AddStretch(*entry.edge, entry.end, stretchWholeEdges != 0, movingPoint.Get());
    }
    return builder.HandOut(feedback);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
