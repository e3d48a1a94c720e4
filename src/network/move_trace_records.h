// The records of a move trace: what follows when a client moves network features. The geometric
// network's trace (geometric_network_move_trace.cpp) writes them, its move-trace cache keeps one
// trace between the connected edits of a move and the move itself, and the edits and the move read
// them. Plain values; the caller owns the lists. Header-only; no state.
#pragma once

#include <utility>
#include <vector>

#include "ole/types.h"

// One junction element that moves with the features.
struct MoveTraceJunctionRecord {
  LONG eid = 0;        // junction element
  LONG oid = -1;       // object ID of the feature owning it
  LONG classId = 0;    // object-class ID of that feature
  bool taken = false;  // set by consumers while grouping records by class
};

// One edge element (or one end of it) that changes with the move: moved rigidly, or reshaped at the
// end that moves.
struct MoveTraceEdgeRecord {
  LONG eid = 0;       // edge element
  LONG oid = -1;      // object ID of the owning feature; consumers set -1 once the record is used
  LONG classId = 0;   // object-class ID of the owning feature
  bool rigid = false;         // the element (or the whole simple edge) moves as it is
  bool wholeFeature = false;  // a rigid record standing for the whole feature's shape (simple edges)
  // Reshaped simple edges: the from end stays and the to end moves (false: the opposite). True in
  // rigid records.
  bool fromEndFixed = false;
  bool taken = false;       // set by consumers while grouping
  LONG fixedJunction = -1;  // reshaped elements of other owners: the junction at the end that stays
};

// The two lists of one trace.
struct MoveTrace {
  std::vector<MoveTraceJunctionRecord> junctions;
  std::vector<MoveTraceEdgeRecord> edges;
};

// What a trace was made for: the first feature of the move, the network features of the moved set
// (class ID, object ID; sorted, each once) and the reshape setting. A cached trace serves only a
// move of the same key.
struct MoveTraceKey {
  std::pair<LONG, LONG> first{0, -1};
  std::vector<std::pair<LONG, LONG>> features;
  bool reshape = false;
  bool operator==(const MoveTraceKey&) const = default;
};
