// TopologyGraph: the face walk of MoveNode's polygon check. From one side of an edge the walk turns
// at every node to the neighbouring edge in the node's edge order (one rotation direction for the
// whole walk) until it comes back to the start edge; a ring that closes on the side it started on
// gives its edges the start edge's features on that side.
#include <new>
#include <utility>
#include <vector>

#include "topology/topology_graph.h"

namespace topology_graph_face_walk_detail {

uint16_t WalkMark(int32_t side) { return side == 0 ? TopologyEdge::kFirstSideWalked : TopologyEdge::kSecondSideWalked; }

ParentList*& SideList(TopologyEdge& edge, int32_t side) { return side == 0 ? edge.firstSide : edge.secondSide; }

// The index of the entry (edge, end) at `node`, or -1.
int32_t EntryIndex(const TopologyNode& node, const TopologyEdge* edge, uint8_t end) {
  for (size_t i = 0; i < node.entries.size(); ++i)
    if (node.entries[i].edge == edge && node.entries[i].end == end) return int32_t(i);
  return -1;
}

bool HasPartRecordOf(const TopologyEdge& edge, const ParentRecord* parent) {
  for (const PartRecord* record : edge.parts)
    if (record->parent == parent) return true;
  return false;
}

}  // namespace topology_graph_face_walk_detail

namespace tgfw = topology_graph_face_walk_detail;

bool TopologyGraph::PolygonsCloseAt(TopologyNode* node) {
  const std::vector<NodeEntry> entries = node->entries;
  for (const NodeEntry& entry : entries) {
    if (!entry.edge->IsSelectedEdge()) continue;
    if (!WalkFace(entry.edge, 1) || !WalkFace(entry.edge, 0)) return false;
  }
  return true;
}

bool TopologyGraph::WalkFace(TopologyEdge* start, int32_t side) {
  ParentList* startList = tgfw::SideList(*start, side);
  if (!startList) return true;
  std::vector<TopologyEdge*> marked{start};
  std::vector<std::pair<TopologyEdge*, int32_t>> ring;  // the edges after the start, with the side walked
  start->state |= tgfw::WalkMark(side);
  TopologyEdge* edge = start;
  TopologyNode* node = start->toNode;
  uint8_t arrivedEnd = 0;  // the end of `edge` at `node`
  int32_t walked = side;
  bool closed = false;
  while (node) {
    node->SortEntries();
    const int32_t arrived = tgfw::EntryIndex(*node, edge, arrivedEnd);
    if (arrived < 0) break;
    const int32_t count = node->EntryCount();
    const NodeEntry leaving = node->entries[size_t(side == 0 ? (arrived + 1) % count : (arrived + count - 1) % count)];
    if (leaving.end == arrivedEnd) walked = 1 - walked;
    edge = leaving.edge;
    if (edge == start) {
      closed = walked == side;
      break;
    }
    if (edge->Has(tgfw::WalkMark(walked))) break;
    edge->state |= tgfw::WalkMark(walked);
    marked.push_back(edge);
    ring.emplace_back(edge, walked);
    node = leaving.end ? edge->toNode : edge->fromNode;
    arrivedEnd = leaving.end ? 0 : 1;
  }
  for (TopologyEdge* each : marked)
    each->state &= uint16_t(~(TopologyEdge::kFirstSideWalked | TopologyEdge::kSecondSideWalked));
  if (!closed) return false;
  for (auto& [member, memberSide] : ring) {
    tgfw::SideList(*member, memberSide) = startList;
    member->RederiveParents();
  }
  // Features whose vertices carry attributes get a part record on every edge of their ring.
  for (int32_t i = 0; i < startList->count; ++i) {
    ParentRecord* parent = startList->Records()[i];
    if (parent->attributeMark == 0) continue;
    for (auto& [member, memberSide] : ring) {
      if (tgfw::HasPartRecordOf(*member, parent)) continue;
      PartRecord* record = MakePartRecord(parent);
      if (!record) throw std::bad_alloc();
      try {
        partRecords.Add(record);
      } catch (char*) {
        FreePartRecord(record);
        throw;
      }
      member->AddPartRecord(record);
    }
  }
  return true;
}
