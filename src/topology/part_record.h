// PartRecord: where one edge of a topology graph lies on one parent's geometry (the source segment's
// part and segment index, the start ratio along it, the direction) and which vertex attributes the
// edge carries there. The graph owns every record in its part-record list (topology_graph.h) and
// frees the deleted ones at its purge; edges point at theirs. The free functions below make records
// for element insertion, edge splits and node splits. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/awareness.h"
#include "ole/types.h"

struct ParentRecord;
struct SegmentAttributeRecord;  // topology/feature_adapter.h

struct PartRecord {
  static constexpr uint8_t kDeleted = 0x02;  // freed by the graph's next purge

  int32_t reserved[2] = {0, 0};
  int32_t partKey1 = 0;  // the part index of the source segment
  int32_t partKey2 = 0;  // the segment index of the source segment
  double orderValue = 0.0;  // the start ratio along the source segment
  VARIANT_BOOL reversed = 0;  // the edge runs against the parent's geometry
  // The vertex-attribute blocks, one per vertex of the edge's path; empty when none. Their number is
  // the record's vertex count.
  std::vector<VertexAttributeBlock> blocks;
  ParentRecord* parent = nullptr;  // not owned
  uint8_t flags = 0;

  int32_t VertexCount() const noexcept { return int32_t(blocks.size()); }
  bool IsDeleted() const noexcept { return (flags & kDeleted) != 0; }
};

// A record of `parent` with every other field 0. Null when memory runs out (as for all makers here).
PartRecord* MakePartRecord(ParentRecord* parent) noexcept;
// A record of `parent` from the engine's record of one source segment (keys, start ratio,
// direction, blocks copied). Sets the parent's attribute mark to 0, then, when there are blocks, to
// the mark byte of the first block.
PartRecord* MakePartRecordFrom(ParentRecord* parent, const SegmentAttributeRecord& source) noexcept;
// The record of one half of a split edge: parent, direction, keys and order value of `source`; its
// first lastIndex + 1 blocks (keepStart) or its last lastIndex + 1; with fraction > 0 the cut
// block's Z and M interpolated towards its neighbour and its ID set to 0.
PartRecord* CutPartRecord(const PartRecord& source, bool keepStart, int32_t lastIndex, double fraction) noexcept;
// The record of a node split's connecting edge between a and b (one parent): a copy of the smaller
// by PartOrderLess without blocks, its keys moved so that it orders just before the larger.
PartRecord* MergePartRecords(const PartRecord& a, const PartRecord& b) noexcept;
void FreePartRecord(PartRecord* record) noexcept;

// The part-record order: parent pointer (unsigned), part key 1, part key 2, order value, ascending.
int ComparePartRecords(const PartRecord& a, const PartRecord& b) noexcept;
// Two records of one parent: by part key 1, part key 2, order value; true when a is smaller.
bool PartOrderLess(const PartRecord& a, const PartRecord& b) noexcept;
