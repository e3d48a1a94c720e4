// TopologyNode: construction, its two interfaces, the edge order and the node operations.
#include "topology/topology_node.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "topology/graph_enumerators.h"
#include "topology/topology_edge.h"

namespace topology_node_detail {

HRESULT GetBit(uint8_t state, uint8_t bit, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = (state & bit) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// A new node with room for `room` entries (at least one more than it is made with).
TopologyNode* NewNode(int32_t room) noexcept {
  auto* node = NewComObject<TopologyNode>(nullptr);
  if (!node) return nullptr;
  try {
    // A room of 0 or less still reserves one entry; without the lower bound a negative value would
    // turn into a huge size_t.
    node->entries.reserve(size_t(std::max(room, 1)));
  } catch (const std::bad_alloc&) {
    node->Release();
    return nullptr;
  }
  node->state = TopologyNode::kInsideCacheExtent;
  return node;
}

// Points the edge's end of `entry` at `node`.
void PointEndAt(const NodeEntry& entry, TopologyNode* node) noexcept { entry.edge->SetNodeAt(entry.end, node); }

bool PolygonParent(const ParentRecord* record) {
  LONG type = 0;
  if (IGeometryClass* featureClass = record->Class()) featureClass->ShapeType(&type);
  return type == kGeometryPolygon;
}

// The block of `record` at the node: its first when its edge starts there, else its last.
VertexAttributeBlock& BlockAtNode(PartRecord& record, uint8_t end) {
  // Both front() and back() need a non-empty block list, which ReconcileAttributes checks first.
  // With a single block, both ends share it.
  return end ? record.blocks.front() : record.blocks.back();
}

}  // namespace topology_node_detail

using topology_node_detail::GetBit;
using topology_node_detail::NewNode;
using topology_node_detail::PointEndAt;

// ---- Edge order ----

void OrderEntries(int32_t n, EndRecord* records) {
  struct Keyed {
    EndRecord record;
    double angle;
    double curvature;
  };
  // Direction and curvature are computed once per entry and kept beside the record, so the sort
  // does not query the edges on every comparison. A negative n gives an empty list.
  std::vector<Keyed> keyed(size_t(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    keyed[size_t(i)].record = records[i];
    records[i].edge->EndDirection(records[i].end != 0, &keyed[size_t(i)].angle, &keyed[size_t(i)].curvature);
  }
  // Larger angles come first, and equal angles are separated by larger curvature. Angle/curvature
  // pairs 0.5/0, 2.0/1, 2.0/3 end up as 2.0/3, 2.0/1, 0.5/0; full ties keep their incoming order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.angle != b.angle) return a.angle > b.angle;
    return a.curvature > b.curvature;
  });
  for (int32_t i = 0; i < n; ++i) records[i] = keyed[size_t(i)].record;
}

// Orders by x, then by y, with exact comparison and no tolerance: (1, 5) comes before (1, 7), and
// (2, 0) after (1, 9).
int CompareNodePoints(double ax, double ay, double bx, double by) noexcept {
  if (ax != bx) return ax < bx ? -1 : 1;
  if (ay != by) return ay < by ? -1 : 1;
  return 0;
}

// ---- Construction ----

TopologyNode* TopologyNode::MakeNode(double x, double y, int32_t n, const NodeEntry* entries,
                                     ISpatialReference* spatialReference) noexcept {
  // The reserved room covers the n entries copied below, so that assign does not allocate inside
  // this noexcept method.
  auto* node = NewNode(n + 1);
  if (!node) return nullptr;
  node->x = x;
  node->y = y;
  node->spatialReference.Assign(spatialReference);
  node->entries.assign(entries, entries + n);
  for (const NodeEntry& entry : node->entries) PointEndAt(entry, node);
  // The caller must pass the entries already in OrderEntries order: with this flag set,
  // SortEntries returns at once and never checks them.
  node->state |= kEntriesSorted;
  return node;
}

TopologyNode* TopologyNode::MakeNodeAtPoint(double x, double y, ISpatialReference* spatialReference,
                                            int32_t room) noexcept {
  auto* node = NewNode(room);
  if (!node) return nullptr;
  node->x = x;
  node->y = y;
  node->spatialReference.Assign(spatialReference);
  return node;
}

TopologyNode* TopologyNode::MakeEmptyNode(int32_t room) noexcept { return NewNode(room); }

TopologyNode* TopologyNode::MakeSplitNode(TopologyEdge* a, uint8_t endA, TopologyEdge* b, uint8_t endB) noexcept {
  auto* node = NewNode(3);
  if (!node) return nullptr;
  int32_t count = 0;
  if (a->vertices) a->vertices->PointCount(&count);
  InterfacePtr<IPointCoords> point;
  // The position comes from edge a alone: a non-zero end means the edge starts here and takes
  // point 0, otherwise its last point, index 4 of 5. With no points the coordinates are left as
  // the new node has them.
  if (count > 0 && SUCCEEDED(a->vertices->Point(endA ? 0 : count - 1, point.Reset())))
    point->QueryCoords(&node->x, &node->y);
  if (auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(a->curve))
    geometry->SpatialReference(node->spatialReference.Reset());
  node->entries = {{a, endA}, {b, endB}};
  for (const NodeEntry& entry : node->entries) PointEndAt(entry, node);
  node->state |= kEntriesSorted;
  return node;
}

TopologyNode* TopologyNode::MakeMergedNode(double x, double y, TopologyNode* a, TopologyNode* b) noexcept {
  // Joins the edge ends and parents of both nodes. No edge end is repointed until all copying has
  // succeeded, so running out of memory there leaves a and b as they were.
  auto* node = NewNode(a->EntryCount() + b->EntryCount() + 1);
  if (!node) return nullptr;
  try {
    node->x = x;
    node->y = y;
    node->spatialReference = a->spatialReference;
    node->entries = a->entries;
    node->entries.insert(node->entries.end(), b->entries.begin(), b->entries.end());
    node->parents = a->parents;
    // Parents of a come first, then those of b that a lacks, in reverse: P1, P2 merged with P2,
    // P3, P4 gives P1, P2, P4, P3.
    for (auto record = b->parents.rbegin(); record != b->parents.rend(); ++record)
      if (!a->HasParent(*record)) node->parents.push_back(*record);
  } catch (const std::bad_alloc&) {
    node->entries.clear();
    node->Release();
    return nullptr;
  }
  // Clearing has to precede the repointing below, because ClearEntries sets the same edge ends to
  // null. It also marks both old nodes deleted.
  a->ClearEntries();
  b->ClearEntries();
  for (const NodeEntry& entry : node->entries) PointEndAt(entry, node);
  node->SortEntries();
  return node;
}

// Copies the entries without touching the edges, whose ends still point at the source. GrowNode
// and GrowNodeWithEnds repoint them afterwards.
TopologyNode* TopologyNode::CopyNodeWithRoom(const TopologyNode& source, int32_t room) noexcept {
  auto* node = NewNode(source.EntryCount() + room + 1);
  if (!node) return nullptr;
  try {
    node->x = source.x;
    node->y = source.y;
    node->spatialReference = source.spatialReference;
    node->parents = source.parents;
    node->entries.assign(source.entries.begin(), source.entries.end());
  } catch (const std::bad_alloc&) {
    node->Release();
    return nullptr;
  }
  node->state |= source.state & (kVisited | kClientMark | kDeleted | kEntriesSorted | kSelected);
  return node;
}

// ---- IGraphElement ----

HRESULT TopologyNode::GetGeometry(IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  // Each call makes a separate point object. Because a failed creation also returns S_OK, callers
  // have to test the result for null.
  auto point = InterfacePtr<IImportedGeometry>::ConstructCreate(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (!point) return S_OK;  // a failure of the creation is not reported
  if (auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point)) coords->PutCoords(x, y);
  point->SetSpatialReference(spatialReference.Get());
  *geometry = point.Detach();
  return S_OK;
}

HRESULT TopologyNode::IsSelected(VARIANT_BOOL* selected) { return GetBit(state, kSelected, selected); }

HRESULT TopologyNode::QueryGeometry(IImportedGeometry* geometry) {
  if (!geometry) return E_POINTER;
  auto coords = InterfacePtr<IPointCoords>::ConstructQuery(geometry);
  // Geometry that does not offer IPointCoords cannot hold the position and is rejected unchanged.
  if (!coords) return E_INVALIDARG;
  coords->PutCoords(x, y);
  geometry->SetSpatialReference(spatialReference.Get());
  return S_OK;
}

HRESULT TopologyNode::IsDeleted(VARIANT_BOOL* deleted) { return GetBit(state, kDeleted, deleted); }

HRESULT TopologyNode::GetParents(IGraphParentEnumerator** out) {
  if (!out) return E_POINTER;
  return NewEnumParentsOfNode(this, out);
}

HRESULT TopologyNode::GetMark(VARIANT_BOOL* mark) { return GetBit(state, kClientMark, mark); }

HRESULT TopologyNode::SetMark(VARIANT_BOOL mark) {
  state = mark ? uint8_t(state | kClientMark) : uint8_t(state & ~kClientMark);
  return S_OK;
}

// ---- IGraphNode ----

HRESULT TopologyNode::GetEdges(VARIANT_BOOL forward, INodeEdgeEnumerator** edges) {
  if (!edges) return E_POINTER;
  try {
    // Entries are put in order only when somebody asks for them; adding an edge end just clears
    // the sorted flag.
    SortEntries();
  } catch (const std::bad_alloc&) {
    *edges = nullptr;
    return E_OUTOFMEMORY;
  }
  return NewEnumNodeEdges(this, forward != 0, edges);
}

HRESULT TopologyNode::GetDegree(LONG* degree) {
  if (!degree) return E_POINTER;
  *degree = EntryCount();
  return S_OK;
}

HRESULT TopologyNode::IsInsideCacheExtent(VARIANT_BOOL* inside) { return GetBit(state, kInsideCacheExtent, inside); }

// ---- Node operations ----

bool TopologyNode::HasParent(const ParentRecord* record) const noexcept {
  // Compares record pointers, so two distinct records with equal contents count as different
  // parents.
  return std::find(parents.begin(), parents.end(), record) != parents.end();
}

// Replaces this node by a copy with room for k more ends. The edges then point at the copy, while
// this node keeps its old entry list, is marked deleted and leads to the copy through replacement.
TopologyNode* TopologyNode::GrowNode(int32_t k) noexcept {
  auto* copy = CopyNodeWithRoom(*this, k);
  if (!copy) return nullptr;
  for (const NodeEntry& entry : copy->entries) PointEndAt(entry, copy);
  replacement = copy;
  // The copy has already taken over the selected flag, so clearing it here moves the selection to
  // the copy; doing this before the copy would lose it.
  state = uint8_t((state & ~kSelected) | kDeleted);
  return copy;
}

// Appends k ends while copying, and repoints the old and the new ones together. Unlike GrowNode,
// it leaves this node's replacement and selected flag alone.
TopologyNode* TopologyNode::GrowNodeWithEnds(int32_t k, const NodeEntry* ends) noexcept {
  auto* copy = CopyNodeWithRoom(*this, k);
  if (!copy) return nullptr;
  copy->entries.insert(copy->entries.end(), ends, ends + k);  // room reserved: no allocation
  for (const NodeEntry& entry : copy->entries) PointEndAt(entry, copy);
  copy->state &= uint8_t(~kEntriesSorted);
  state |= kDeleted;
  return copy;
}

void TopologyNode::AddEntry(TopologyEdge* edge, uint8_t end) {
  // The entry is stored before the edge is repointed, so if push_back throws the edge still has
  // its former node.
  entries.push_back({edge, end});
  edge->SetNodeAt(end, this);
  state &= uint8_t(~kEntriesSorted);
}

void TopologyNode::RemoveEntry(TopologyEdge* edge, uint8_t end) noexcept {
  // Both edge and end must match, because an edge that starts and finishes at this node has two
  // entries here. A pair that is not found changes nothing.
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const NodeEntry& entry) { return entry.edge == edge && entry.end == end; });
  if (found == entries.end()) return;
  const bool wasOnly = entries.size() == 1;
  entries.erase(found);
  edge->SetNodeAt(end, nullptr);
  // A node that loses its last edge end lives on as long as it still has parents.
  if (wasOnly && parents.empty()) state |= kDeleted;
}

void TopologyNode::ClearEntries() noexcept {
  for (const NodeEntry& entry : entries) PointEndAt(entry, nullptr);
  entries.clear();
  state = uint8_t((state & ~kSelected) | kDeleted);
}

void TopologyNode::SplitParentsByParticipation(TopologyNode* target, VARIANT_BOOL takesPart) {
  const bool moving = takesPart != 0;
  // Records are copied to the target first and erased here afterwards, so a failed allocation does
  // not lose a parent. The target receives them in reverse order; those that remain keep theirs.
  for (auto record = parents.rbegin(); record != parents.rend(); ++record)
    if ((*record)->TakesPart() == moving) target->parents.push_back(*record);
  std::erase_if(parents, [moving](const ParentRecord* record) { return record->TakesPart() == moving; });
  if (parents.empty()) parents.shrink_to_fit();
}

void TopologyNode::MarkParentsChanged() noexcept {
  for (ParentRecord* record : parents) record->flags |= ParentRecord::kChanged;
}

void TopologyNode::ExtendEnvelope(IImportedShape* scratch, IImportedShape* target) noexcept {
  // The node's own point goes in first as a zero-size box, so a node without edge curves still
  // counts. scratch is overwritten for each curve, while target only grows.
  scratch->PutCoords(x, y, x, y);
  target->Union(scratch);
  for (const NodeEntry& entry : entries) {
    if (IImportedGeometry* curve = entry.edge->CurveGeometry()) {
      curve->QueryEnvelope(scratch);
      target->Union(scratch);
    }
  }
}

void TopologyNode::SortEntries() {
  if (Has(kEntriesSorted)) return;
  state |= kEntriesSorted;
  std::vector<EndRecord> records;
  records.reserve(entries.size());
  for (const NodeEntry& entry : entries) records.push_back({entry.edge, entry.end, x, y});
  OrderEntries(int32_t(records.size()), records.data());
  // Only the order within the list changes; the edges' node pointers are already right and need no
  // update.
  for (size_t i = 0; i < records.size(); ++i) entries[i] = {records[i].edge, records[i].end};
}

void TopologyNode::ReconcileAttributes() noexcept {
  struct Source {
    PartRecord* record;
    uint8_t end;
  };
  try {
    std::vector<Source> sources;
    // First pass: collects the part records of selected edges that have polygon parents. The
    // second pass copies their attributes to unselected edges with the same parent.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (!entry->edge->IsSelectedEdge()) continue;
      for (auto record = entry->edge->parts.rbegin(); record != entry->edge->parts.rend(); ++record)
        if (!(*record)->blocks.empty() && topology_node_detail::PolygonParent((*record)->parent))
          sources.push_back({*record, entry->end});
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (entry->edge->IsSelectedEdge()) continue;
      for (auto record = entry->edge->parts.rbegin(); record != entry->edge->parts.rend(); ++record) {
        if ((*record)->blocks.empty()) continue;
        // The sources were gathered walking backwards, so searching from the back finds the one
        // from the earliest entry: if entries 0 and 2 both offer the parent, entry 0 wins.
        const auto source = std::find_if(sources.rbegin(), sources.rend(),
                                         [&](const Source& s) { return s.record->parent == (*record)->parent; });
        if (source == sources.rend()) continue;
        // Each side uses the block lying at this node. A source edge finishing here gives its last
        // block, and a target edge starting here receives it as its first.
        topology_node_detail::BlockAtNode(**record, entry->end) =
            topology_node_detail::BlockAtNode(*source->record, source->end);
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the attributes stay as they were.
  }
}

// ---- The node split before a move ----

namespace topology_node_detail {

// Whether an edge at the node moves, stays, or both (an edge with a companion).
struct EntryRole {
  bool moves;
  bool stays;
};

EntryRole RoleOf(const TopologyNode& node, const TopologyEdge& edge) {
  // An edge with a companion counts on both sides, since SplitForMove leaves the edge on the
  // moving node and gives the companion to the staying one.
  if (edge.companion) return {true, true};
  if (edge.IsSelectedEdge()) return {true, false};
  const bool moves = node.IsSelectedNode() && edge.HasParticipatingParent();
  return {moves, !moves};
}

// The parents of a node split's shared edges: marked kShared and collected once each.
std::vector<ParentRecord*> SharedParents(const TopologyNode& moving, const TopologyNode& staying) {
  // Marks the parents of staying edges, then collects those met again on moving edges. With P1, P2
  // staying and P2, P3 moving, the result is P2 alone.
  std::vector<ParentRecord*> visited;
  for (const NodeEntry& entry : staying.entries)
    for (ParentRecord* record : entry.edge->parents)
      if (!(record->flags & ParentRecord::kVisited)) {
        record->flags |= ParentRecord::kVisited;
        visited.push_back(record);
      }
  std::vector<ParentRecord*> shared;
  for (const NodeEntry& entry : moving.entries)
    for (ParentRecord* record : entry.edge->parents)
      if ((record->flags & ParentRecord::kVisited) && !(record->flags & ParentRecord::kShared)) {
        record->flags |= ParentRecord::kShared;
        shared.push_back(record);
      }
  // Shared parents are among the visited ones, so this clears their mark too and the next line has
  // to set it again. kShared stays set on return because MergedSharedRecords reads it;
  // SplitForMove clears it.
  for (ParentRecord* record : visited) record->flags &= uint16_t(~(ParentRecord::kVisited | ParentRecord::kShared));
  for (ParentRecord* record : shared) record->flags |= ParentRecord::kShared;
  return shared;
}

// The connecting edge's part records: one merged record between each two neighbouring records of a
// shared parent that lie on different edges.
std::vector<PartRecord*> MergedSharedRecords(const TopologyNode& moving, const TopologyNode& staying) {
  struct Pair {
    PartRecord* record;
    TopologyEdge* edge;
  };
  std::vector<Pair> pairs;
  for (const TopologyNode* node : {&moving, &staying})
    for (auto entry = node->entries.rbegin(); entry != node->entries.rend(); ++entry)
      for (auto record = entry->edge->parts.rbegin(); record != entry->edge->parts.rend(); ++record)
        if ((*record)->parent->flags & ParentRecord::kShared) pairs.push_back({*record, entry->edge});
  // Sorting brings neighbouring records of one parent next to each other, so the loop below only
  // has to compare adjacent pairs.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return ComparePartRecords(*a.record, *b.record) < 0; });
  std::vector<PartRecord*> merged;
  for (size_t i = 1; i < pairs.size(); ++i) {
    // For one parent with sorted records on edges A, A, B, B, only the middle pair differs in
    // edge, giving one merged record. The caller owns the returned records.
    if (pairs[i - 1].record->parent != pairs[i].record->parent || pairs[i - 1].edge == pairs[i].edge) continue;
    if (PartRecord* record = MergePartRecords(*pairs[i - 1].record, *pairs[i].record)) merged.push_back(record);
  }
  return merged;
}

}  // namespace topology_node_detail

NodeSplit TopologyNode::SplitForMove() {
  using topology_node_detail::RoleOf;
  NodeSplit split;
  int32_t staying = 0;
  bool anyMoves = false, anyStays = false;
  // Finds out whether edge ends move, stay or do both, and counts the staying ones to size the new
  // node.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    const auto role = RoleOf(*this, *entry->edge);
    anyMoves |= role.moves;
    anyStays |= role.stays;
    staying += role.stays ? 1 : 0;
  }
  const bool parentsStay = !parents.empty() &&
      (!IsSelectedNode() || std::any_of(parents.begin(), parents.end(), [](auto* p) { return !p->TakesPart(); }));
  const bool everyParentStays = !IsSelectedNode() ||
      std::none_of(parents.begin(), parents.end(), [](auto* p) { return p->TakesPart(); });
  // No split is needed when nothing would stay behind or nothing would move. The empty result
  // tells the caller to carry on with this node as it is.
  if ((!anyStays && !parentsStay) || (!anyMoves && everyParentStays)) return split;

  split.staying = MakeNodeAtPoint(x, y, spatialReference.Get(), staying + 1);
  if (!split.staying) return split;
  TopologyNode* stay = split.staying;
  if (IsSelectedNode()) {
    // This node becomes the moving one, so the parents that do not take part go to the staying
    // node. When the node is not selected, all parents go there.
    SplitParentsByParticipation(stay, VARIANT_FALSE);
  } else {
    stay->parents.assign(parents.rbegin(), parents.rend());
    parents.clear();
  }
  // The loop removes entries from this node, which would invalidate iterators into the live list,
  // so it walks a copy.
  const std::vector<NodeEntry> walked(entries.rbegin(), entries.rend());
  for (const NodeEntry& entry : walked) {
    TopologyEdge* edge = entry.edge;
    if (TopologyEdge* partner = edge->companion) {
      // The companion also needs an entry at the other end of the edge: end 1 here means end 0
      // there. The far node is regrown with room for one more, and its copy is reported in
      // replacements.
      TopologyNode* far = edge->NodeAt(entry.end ? 0 : 1);
      TopologyNode* copy = far ? far->GrowNode(1) : nullptr;
      if (copy) split.replacements.push_back(copy);
      stay->AddEntry(partner, entry.end);
      if (copy) copy->AddEntry(partner, entry.end ? 0 : 1);
      partner->companion = nullptr;
      edge->companion = nullptr;
    } else if (!edge->IsSelectedEdge() && (!edge->HasParticipatingParent() || !IsSelectedNode())) {
      // Must select the same edges as the staying case in RoleOf, which the early return and the
      // reserved room were based on.
      RemoveEntry(edge, entry.end);
      stay->AddEntry(edge, entry.end);
    }
  }
  // Runs after the edges have been distributed, because it compares the final entry lists of both
  // nodes. A parent with edges on both sides would be torn apart by the move, and the connecting
  // edge bridges the gap.
  const auto shared = topology_node_detail::SharedParents(*this, *stay);
  if (!shared.empty()) {
    auto merged = topology_node_detail::MergedSharedRecords(*this, *stay);
    split.connecting = TopologyEdge::MakeConnectingEdge(stay, this, int32_t(shared.size()), shared.data(),
                                                        int32_t(merged.size()), merged.data());
    // Without a connecting edge nobody has taken over the merged records, so they are freed here.
    if (!split.connecting)
      for (PartRecord* record : merged) FreePartRecord(record);
  }
  // The marks are scratch state on the parent records and are removed once the merge has used
  // them, so they do not leak into the next split.
  for (ParentRecord* record : shared) record->flags &= uint16_t(~(ParentRecord::kVisited | ParentRecord::kShared));
  return split;
}

void TopologyNode::ForgetGraph() noexcept {
  // Drops the links without writing to the edges, unlike ClearEntries, which sets each edge's end
  // to null and marks the node deleted.
  entries.clear();
  parents.clear();
  replacement = nullptr;
}
