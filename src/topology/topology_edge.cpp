// TopologyEdge: construction, its two interfaces and the internal operations of the graph.
#include "topology/topology_edge.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "com/class_ids.h"
#include "geometry/awareness.h"
#include "geometry/parts.h"
#include "interfaces/classes.h"
#include "topology/graph_enumerators.h"
#include "topology/topology_graph.h"
#include "topology/topology_node.h"
#include "wendle/duplicable.h"

namespace topology_edge_detail {

// Any nonzero value counts as on. The casts are needed because the bit operations widen the 16-bit
// state to int.
HRESULT SetBit(uint16_t& state, uint16_t bit, VARIANT_BOOL on) {
  state = on ? uint16_t(state | bit) : uint16_t(state & ~bit);
  return S_OK;
}

HRESULT GetBit(uint16_t state, uint16_t bit, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = (state & bit) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Hands out a counted reference. An edge without a node at that end, as after MarkDeleted, answers
// null with S_OK.
HRESULT HandOutNode(TopologyNode* node, IGraphNode** out) {
  if (!out) return E_POINTER;
  *out = node;
  if (node) node->AddRef();
  return S_OK;
}

// The shape type of a parent's class; 0 when it cannot be asked.
LONG ShapeTypeOf(const ParentRecord* record) {
  LONG type = 0;
  if (IGeometryClass* featureClass = record->Class()) featureClass->ShapeType(&type);
  return type;
}

// A new point at (x, y); empty when it cannot be made.
InterfacePtr<IPointCoords> NewPoint(double x, double y) {
  auto point = InterfacePtr<IPointCoords>::ConstructCreate(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (point) point->PutCoords(x, y);
  return point;
}

// The attribute block of each vertex of `path`, in order.
std::vector<VertexAttributeBlock> BlocksOfVertices(IPointSequence* path) {
  int32_t count = 0;
  if (path) path->PointCount(&count);
  // Starts with one zeroed block per vertex, and a null path gives an empty list. A vertex that
  // cannot be read keeps its zeroed block, so that index i still belongs to vertex i.
  std::vector<VertexAttributeBlock> blocks(size_t(std::max(count, 0)), VertexAttributeBlock{});
  for (int32_t i = 0; i < count; ++i) {
    InterfacePtr<IPointCoords> vertex;
    if (FAILED(path->Point(i, vertex.Reset()))) continue;
    auto attributes = InterfacePtr<IVertexAttributes>::ConstructQuery(vertex);
    if (attributes) attributes->QueryVertexAttributes(&blocks[size_t(i)]);
  }
  return blocks;
}

}  // namespace topology_edge_detail

using topology_edge_detail::GetBit;
using topology_edge_detail::SetBit;

// ---- Construction ----

TopologyEdge* TopologyEdge::MakeEdge(IPolylineEdit* curve, int32_t partRecordCount, int32_t parentCount) noexcept {
  auto* edge = NewComObject<TopologyEdge>(nullptr);
  if (!edge) return nullptr;
  try {
    // The lists are sized with null slots for the caller to fill. The part slots must be filled
    // before the edge is released, because the destructor writes through each of them. They are
    // assigned last, so a failed allocation leaves that list empty and the release below finds
    // nothing to write to.
    edge->parents.assign(size_t(std::max(parentCount, 0)), nullptr);
    edge->parts.assign(size_t(std::max(partRecordCount, 0)), nullptr);
  } catch (const std::bad_alloc&) {
    edge->Release();
    return nullptr;
  }
  edge->SetCurve(curve);
  return edge;
}

TopologyEdge* TopologyEdge::MakeSplitEdge(IPolylineEdit* curve, int32_t parentCount, ParentRecord* const* parents,
                                          int32_t partRecordCount, PartRecord* const* parts, ParentList* firstSide,
                                          ParentList* secondSide) noexcept {
  auto* edge = NewComObject<TopologyEdge>(nullptr);
  if (!edge) return nullptr;
  try {
    // Only the pointers are copied; the records themselves stay shared with whoever passed them
    // in.
    edge->parents.assign(parents, parents + std::max(parentCount, 0));
    edge->parts.assign(parts, parts + std::max(partRecordCount, 0));
  } catch (const std::bad_alloc&) {
    // Release runs the destructor, which flags each record still listed as deleted. Emptying the
    // list first spares the caller's records.
    edge->parts.clear();  // the records stay the graph's
    edge->Release();
    return nullptr;
  }
  // The side lists are taken over as pointers, so an edge made from another one refers to the same
  // lists.
  edge->firstSide = firstSide;
  edge->secondSide = secondSide;
  edge->SetCurve(curve);
  return edge;
}

// Makes a second edge over the same stretch, with a curve of its own so that either can be
// reshaped alone. It copies the node pointers but adds no entries at the nodes.
TopologyEdge* TopologyEdge::MakeCompanionEdge(TopologyEdge* source, int32_t parentCount, ParentRecord* const* parents,
                                              std::vector<PartRecord*> parts) noexcept {
  InterfacePtr<IUnknown> copy;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(source->curve);
  if (!duplicable || FAILED(duplicable->Duplicate(copy.Reset()))) return nullptr;
  auto clone = InterfacePtr<IPolylineEdit>::ConstructQuery(copy);
  // Asks for no part records here and moves the list in afterwards. The move cannot fail, so once
  // the edge exists nothing is left that would need undoing.
  auto* edge = MakeSplitEdge(clone.Get(), parentCount, parents, 0, nullptr, source->firstSide, source->secondSide);
  if (!edge) return nullptr;
  edge->parts = std::move(parts);
  edge->fromNode = source->fromNode;
  edge->toNode = source->toNode;
  // Copies every bit, the selection included; SplitOffNonParticipants takes that one off again.
  edge->state = source->state;
  return edge;
}

// Builds a straight edge from a to b, in the spatial reference of a. It starts without side lists.
TopologyEdge* TopologyEdge::MakeConnectingEdge(TopologyNode* a, TopologyNode* b, int32_t parentCount,
                                               ParentRecord* const* parents, int32_t partRecordCount,
                                               PartRecord* const* parts) noexcept {
  auto line = InterfacePtr<IPolylineEdit>::ConstructCreate(CLSID_LineGeometry, nullptr, CLSCTX_INPROC_SERVER);
  auto vertices = InterfacePtr<IVertexList>::ConstructQuery(line);
  if (!vertices) return nullptr;
  if (auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(line))
    geometry->SetSpatialReference(a->spatialReference.Get());
  auto start = topology_edge_detail::NewPoint(a->x, a->y);
  auto end = topology_edge_detail::NewPoint(b->x, b->y);
  if (!start || !end || FAILED(vertices->AddPoint(start.Get())) || FAILED(vertices->AddPoint(end.Get())))
    return nullptr;
  auto* edge = MakeSplitEdge(line.Get(), parentCount, parents, partRecordCount, parts, nullptr, nullptr);
  if (!edge) return nullptr;
  try {
    // The second argument tells the ends apart: 1 for the node the edge leaves, 0 for the node it
    // reaches. MarkDeleted removes the entries with the same values.
    a->AddEntry(edge, 1);
    b->AddEntry(edge, 0);
  } catch (const std::bad_alloc&) {
    // The entry at a may already exist when the one at b fails, and it would outlive the edge. The
    // part records are let go as well, so that the release does not flag them.
    a->RemoveEntry(edge, 1);
    edge->parts.clear();
    edge->Release();
    return nullptr;
  }
  return edge;
}

TopologyEdge::~TopologyEdge() {
  // The records are flagged here and not freed. Code that gives up an edge but wants its records
  // to live must therefore empty the list first.
  for (PartRecord* record : parts) record->flags |= PartRecord::kDeleted;
}

void TopologyEdge::SetCurve(IPolylineEdit* newCurve) noexcept {
  // Marks the shape as changed, then points the curve and its four views at the same object. They
  // have to move together, or hit tests and vertex reads would still go to the old curve.
  if (auto mark = InterfacePtr<IShapeChangeMark>::ConstructQuery(newCurve)) mark->SetChanged(VARIANT_TRUE);
  // The edge's curve has one path, so the curve's own views are those of its path 0.
  curve.Assign(newCurve);
  hitTest.QueryFrom(newCurve);
  segments.QueryFrom(newCurve);
  vertices.QueryFrom(newCurve);
  ends.QueryFrom(newCurve);
}

// Returns a borrowed pointer, good only while the edge holds this curve. A caller that keeps it or
// hands it on must add a reference, as GetGeometry does.
IImportedGeometry* TopologyEdge::CurveGeometry() const noexcept {
  IImportedGeometry* geometry = nullptr;
  if (curve) {
    curve->QueryInterface(uuidof<IImportedGeometry>(), reinterpret_cast<void**>(&geometry));
    if (geometry) geometry->Release();  // the curve holds it
  }
  return geometry;
}

// ---- IGraphElement ----

HRESULT TopologyEdge::GetGeometry(IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = CurveGeometry();
  // The caller gets the edge's own curve and not a copy, so changing it changes the edge.
  // QueryGeometry is the way to a copy.
  if (*geometry) (*geometry)->AddRef();
  return S_OK;
}

HRESULT TopologyEdge::IsSelected(VARIANT_BOOL* selected) { return GetBit(state, kSelected, selected); }

HRESULT TopologyEdge::QueryGeometry(IImportedGeometry* geometry) {
  if (!geometry) return E_POINTER;
  auto target = InterfacePtr<IDuplicable>::ConstructQuery(geometry);
  auto source = InterfacePtr<IDuplicable>::ConstructQuery(curve);
  if (!target || !source) return E_FAIL;
  // Copies into the geometry the caller supplies and leaves the edge's curve out of the caller's
  // hands.
  return target->CopyFrom(source.Get());
}

HRESULT TopologyEdge::IsDeleted(VARIANT_BOOL* deleted) { return GetBit(state, kDeleted, deleted); }

HRESULT TopologyEdge::GetParents(IGraphParentEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumParentsOfEdge(this, out);
}

HRESULT TopologyEdge::GetMark(VARIANT_BOOL* mark) { return GetBit(state, kClientMark, mark); }
HRESULT TopologyEdge::SetMark(VARIANT_BOOL mark) { return SetBit(state, kClientMark, mark); }

// ---- IGraphEdge ----

HRESULT TopologyEdge::GetFromNode(IGraphNode** node) { return topology_edge_detail::HandOutNode(fromNode, node); }
HRESULT TopologyEdge::GetToNode(IGraphNode** node) { return topology_edge_detail::HandOutNode(toNode, node); }

HRESULT TopologyEdge::GetFirstSideParents(VARIANT_BOOL ownOnly, IGraphParentEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumParentsOfSide(this, firstSide, ownOnly != 0, out);
}

HRESULT TopologyEdge::GetSecondSideParents(VARIANT_BOOL ownOnly, IGraphParentEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumParentsOfSide(this, secondSide, ownOnly != 0, out);
}

HRESULT TopologyEdge::GetSecondMark(VARIANT_BOOL* mark) { return GetBit(state, kSecondMark, mark); }
HRESULT TopologyEdge::SetSecondMark(VARIANT_BOOL mark) { return SetBit(state, kSecondMark, mark); }
HRESULT TopologyEdge::GetThirdMark(VARIANT_BOOL* mark) { return GetBit(state, kThirdMark, mark); }
HRESULT TopologyEdge::SetThirdMark(VARIANT_BOOL mark) { return SetBit(state, kThirdMark, mark); }

// ---- Internal operations ----

TopologyNode* TopologyEdge::OtherNode(const TopologyNode* node) const noexcept {
  // The node must be one of the two ends; any other one is answered with fromNode. For a closed
  // edge, where both ends are one node, that same node comes back.
  return node == fromNode ? toNode : fromNode;
}

bool TopologyEdge::HasPolygonParent() const noexcept {
  // A parent whose class cannot be asked has shape type 0 and so does not count as a polygon.
  return std::any_of(parents.rbegin(), parents.rend(), [](const ParentRecord* record) {
    return topology_edge_detail::ShapeTypeOf(record) == kGeometryPolygon;
  });
}

bool TopologyEdge::HasParticipatingParent() const noexcept {
  return std::any_of(parents.rbegin(), parents.rend(), [](const ParentRecord* record) { return record->TakesPart(); });
}

bool TopologyEdge::HasParent(const ParentRecord* record) const noexcept {
  return std::find(parents.begin(), parents.end(), record) != parents.end();
}

void TopologyEdge::MarkParentsChanged() noexcept {
  // The flag sits on the record, so every edge that lists the same parent sees the change.
  for (ParentRecord* record : parents) record->flags |= ParentRecord::kChanged;
}

void TopologyEdge::AddPartRecord(PartRecord* record) { parts.push_back(record); }

// Moves the parents that take no part to a companion edge. With parents A, B and C of which only C
// takes no part, the companion gets C and its part records, and this edge keeps A and B.
TopologyEdge* TopologyEdge::SplitOffNonParticipants() noexcept {
  try {
    std::vector<ParentRecord*> leaving;
    for (ParentRecord* record : parents)
      if (!record->TakesPart()) leaving.push_back(record);
    // With nobody leaving, or everybody, there is nothing to separate: the edge stays whole and
    // has no companion.
    if (leaving.empty() || leaving.size() == parents.size()) {
      companion = nullptr;
      return nullptr;
    }
    std::vector<PartRecord*> leavingParts;
    for (PartRecord* record : parts)
      if (!record->parent->TakesPart()) leavingParts.push_back(record);
    // All that can run out of memory happens up to here, before this edge's own lists are touched,
    // so a failure leaves its parents and parts as they were.
    auto* made = MakeCompanionEdge(this, int32_t(leaving.size()), leaving.data(), leavingParts);
    if (!made) return nullptr;
    // The selection stays with this edge alone; the companion got the bit with the copied state.
    made->state &= uint16_t(~kSelected);
    made->companion = this;
    companion = made;
    std::erase_if(parents, [](const ParentRecord* record) { return !record->TakesPart(); });
    // These records are dropped without the deleted flag because the companion now lists them.
    std::erase_if(parts, [](const PartRecord* record) { return !record->parent->TakesPart(); });
    return made;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Replaces the path of the curve and carries each part record's vertex attributes over by
// position. When verticesChanged is false the blocks stay untouched, so the new path must then
// have the same vertices in the same order.
void TopologyEdge::SetCurveKeepingAttributes(IImportedGeometry* path, bool verticesChanged, double radius) noexcept {
  auto newVertices = InterfacePtr<IVertexList>::ConstructQuery(path);
  if (verticesChanged && newVertices) {
    auto finder = InterfacePtr<IShapeHitTest>::ConstructQuery(path);
    VARIANT_BOOL closed = VARIANT_FALSE;
    if (ends) ends->IsClosed(&closed);
    int32_t oldCount = 0, newCount = 0;
    if (vertices) vertices->PointCount(&oldCount);
    newVertices->PointCount(&newCount);
    // Where each old vertex lands on the new path: the index of the new vertex within the radius.
    std::vector<int32_t> landing(size_t(std::max(oldCount, 0)), -1);
    for (int32_t j = 0; j < oldCount && finder; ++j) {
      InterfacePtr<IPointCoords> old;
      if (FAILED(vertices->Point(j, old.Reset()))) continue;
      VARIANT_BOOL hit = VARIANT_FALSE;
      int32_t part = 0, index = -1;
      finder->HitTest(old.Get(), radius, kHitVertex, nullptr, nullptr, &part, &index, nullptr, &hit);
      if (!hit) continue;
      // On a closed path the first and last vertex share one place, and a hit there may report
      // index 0 for both. Old vertex 0 is pinned to 0, and a later one that hits 0 goes to the
      // end: with 7 new vertices, old vertex 4 of 5 lands on 6.
      if (closed && j == 0) index = 0;
      else if (closed && index == 0) index = newCount - 1;
      landing[size_t(j)] = index;
    }
    for (PartRecord* record : parts) {
      if (record->blocks.empty()) continue;
      // Starts from the new path's own attributes, which remain wherever no old vertex landed. A
      // landing of {0, -1, 2} copies old blocks 0 and 2 to new vertices 0 and 2 and drops old
      // block 1. If two old vertices land on one new vertex, the later one wins.
      auto blocks = topology_edge_detail::BlocksOfVertices(newVertices.Get());
      for (size_t j = 0; j < landing.size() && j < record->blocks.size(); ++j)
        if (landing[j] >= 0 && size_t(landing[j]) < blocks.size()) blocks[size_t(landing[j])] = record->blocks[j];
      record->blocks = std::move(blocks);
    }
  }
  // The path is exchanged inside the existing curve object, so the views taken in SetCurve stay
  // valid. This must follow the attribute work, which still reads the old vertices through them.
  if (auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(curve)) geometry->SetEmpty();
  if (auto partList = InterfacePtr<IPartList>::ConstructQuery(curve)) {
    partList->AddPart(path);
    partList->PartsChanged();
  }
  if (auto mark = InterfacePtr<IShapeChangeMark>::ConstructQuery(curve)) mark->SetChanged(VARIANT_TRUE);
}

// Rebuilds the parent list: polyline parents stay, and the others come from the two side lists. A
// parent found on both sides is left out, since the edge no longer bounds it.
void TopologyEdge::RederiveParents() noexcept {
  try {
    std::vector<ParentRecord*> derived;
    for (ParentRecord* record : parents)
      if (topology_edge_detail::ShapeTypeOf(record) == kGeometryPolyline) derived.push_back(record);
    const std::pair<ParentList*, uint16_t> sides[] = {{firstSide, ParentRecord::kFirstSide},
                                                       {secondSide, ParentRecord::kSecondSide}};
    for (const auto& [side, mark] : sides) {
      for (int32_t i = 0; side && i < side->count; ++i) {
        // Marks the side on the record itself. With line L, first side {P, Q} and second side {Q,
        // R}, the derived list is L, P, Q, Q, R; Q carries both marks, so both its entries go and
        // L, P, R remain.
        side->Records()[i]->flags |= mark;
        derived.push_back(side->Records()[i]);
      }
    }
    constexpr uint16_t kBothSides = ParentRecord::kFirstSide | ParentRecord::kSecondSide;
    std::vector<ParentRecord*> kept;
    for (ParentRecord* record : derived)
      if ((record->flags & kBothSides) != kBothSides) kept.push_back(record);
    // Runs over the derived list and not the kept one, so that the parents just dropped lose their
    // marks too. The records are shared, and a leftover mark would mislead the next edge.
    for (ParentRecord* record : derived) record->flags &= uint16_t(~kBothSides);
    parents = std::move(kept);
    // The visited flag serves as a quick membership test for the part records below. It is taken
    // off again at the end, as the records are shared.
    for (ParentRecord* record : parents) record->flags |= ParentRecord::kVisited;
    // Flagged before they leave the list, because the destructor reaches only the records still in
    // it.
    for (PartRecord* record : parts)
      if (!(record->parent->flags & ParentRecord::kVisited)) record->flags |= PartRecord::kDeleted;
    std::erase_if(parts, [](const PartRecord* record) { return !(record->parent->flags & ParentRecord::kVisited); });
    for (ParentRecord* record : parents) record->flags &= uint16_t(~ParentRecord::kVisited);
  } catch (const std::bad_alloc&) {
    // Out of memory: the parents stay as they were.
  }
}

// Joins the vertex attributes of another edge's part records to this edge's; the curves are not
// touched here. Edges with different numbers of part records are left as they are.
void TopologyEdge::MergeWith(TopologyEdge* other, bool prependOther, bool reverseOther) noexcept {
  if (!other || other->parts.size() != parts.size()) return;
  const auto byOrder = [](const PartRecord* a, const PartRecord* b) { return ComparePartRecords(*a, *b) < 0; };
  // Sorting both lists by the same comparison lets index i pair the records of the two edges.
  std::sort(parts.begin(), parts.end(), byOrder);
  std::sort(other->parts.begin(), other->parts.end(), byOrder);
  for (size_t i = 0; i < parts.size(); ++i) {
    PartRecord& mine = *parts[i];
    PartRecord& theirs = *other->parts[i];
    theirs.flags |= PartRecord::kDeleted;
    // When only this record carries attributes it keeps its own blocks.
    if (mine.blocks.empty() || theirs.blocks.empty()) continue;
    // Turned round first, so that both runs of blocks follow the direction of this edge before
    // they are joined.
    if (reverseOther) std::reverse(theirs.blocks.begin(), theirs.blocks.end());
    std::vector<VertexAttributeBlock> merged;
    // The vertex where the edges meet is in both runs and is kept once: 3 blocks and 4 blocks give
    // 6. In either order the block of this edge is the one that stays.
    merged.reserve(mine.blocks.size() + theirs.blocks.size() - 1);
    if (prependOther) {
      merged.assign(theirs.blocks.begin(), theirs.blocks.end() - 1);
      merged.insert(merged.end(), mine.blocks.begin(), mine.blocks.end());
    } else {
      merged.assign(mine.blocks.begin(), mine.blocks.end());
      merged.insert(merged.end(), theirs.blocks.begin() + 1, theirs.blocks.end());
    }
    mine.blocks = std::move(merged);
  }
  // The other edge's records are already flagged, and it must not reach them again when it is
  // released.
  other->parts.clear();
}

void TopologyEdge::MarkDeleted() noexcept {
  for (PartRecord* record : parts) record->flags |= PartRecord::kDeleted;
  parts.clear();  // the graph's purge frees them; this edge no longer reaches them
  // Each entry is removed by its end, so a closed edge, which has two entries at one node, loses
  // both. The node pointers are cleared only afterwards.
  if (fromNode) fromNode->RemoveEntry(this, 1);
  if (toNode) toNode->RemoveEntry(this, 0);
  fromNode = toNode = nullptr;
  // Only the selection is taken off; the marks stay. A client that still holds the edge can learn
  // of the deletion through IsDeleted.
  state = uint16_t((state & ~kSelected) | kDeleted);
}

// Gives the direction in which the edge leaves the node at the chosen end, and its curvature
// there. Both stay 0 when there is no segment to ask, and a straight segment has curvature 0.
void TopologyEdge::EndDirection(bool atFromEnd, double* angle, double* curvature) const noexcept {
  *angle = 0.0;
  *curvature = 0.0;
  int32_t count = 0;
  if (!segments || FAILED(segments->SegmentCount(&count)) || count == 0) return;
  InterfacePtr<ICurveShape> segment;
  if (FAILED(segments->Segment(atFromEnd ? 0 : count - 1, segment.Reset()))) return;
  if (auto line = InterfacePtr<ILineSegment>::ConstructQuery(segment)) {
    line->Angle(angle);
    // A line's angle points towards the to end, so seen from there it is turned by half a circle.
    // Subtracting or adding by sign keeps it within one turn around zero: 0.5 becomes about -2.64,
    // and -2.0 about 1.14.
    if (!atFromEnd) *angle = *angle >= 0 ? *angle - std::numbers::pi : *angle + std::numbers::pi;
    return;
  }
  auto arc = InterfacePtr<ICurveSegment>::ConstructQuery(segment);
  // One line object serves all edges, so the angle is read from it at once and no reference to it
  // is kept.
  ILineConstruction* scratch = TopologyGraph::SharedScratchLine();
  if (!arc || !scratch) return;
  const double ratio = atFromEnd ? 0.0 : 1.0;
  arc->Curvature(ratio, curvature);
  // The negative length at the to end makes the tangent point back into the edge, as the half turn
  // does for a line.
  arc->QueryTangent(ratio, atFromEnd ? 1.0 : -1.0, scratch);
  if (auto tangent = InterfacePtr<ILineSegment>::ConstructQuery(scratch)) tangent->Angle(angle);
}

void TopologyEdge::ForgetGraphRecords(bool parentsToo) noexcept {
  // Drops the pointers without flagging the records, so that the destructor has nothing left to
  // write to. With parentsToo the parents and side lists are let go as well.
  parts.clear();
  if (!parentsToo) return;
  parents.clear();
  firstSide = secondSide = nullptr;
}
