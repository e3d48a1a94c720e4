// BoxIndex: a static index of axis-aligned boxes, each standing for its position in the list it was
// built from, answering which boxes meet a given one. Packed once when built (sort-tile-recursive:
// the boxes sorted into vertical slices by x, each slice by y, grouped kFanout at a time, and the
// groups' bounds packed the same way, level above level), so that a query visits only the groups
// whose bounds meet it. Plain numbers: no
// geometry object per box. Not changeable after it is built; one thread at a time.
//
// Boxes may stand for segments: given the numbers of their ends (equal numbers for equal points,
// NumberEnds), the index also answers which boxes meet a box without sharing an end with its
// segment, passing over whole groups whose boxes all share one (the spokes of a vertex of many):
// the segments meeting at a point cost nothing there, however many they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace topoengine {

struct Box {
  double xmin, ymin, xmax, ymax;

  // Whether the two boxes share a point (touching edges included). All four comparisons, without
  // branches: the index asks this of every entry of each node it visits, and mostly answers no.
  bool Meets(const Box& other) const {
    return (xmin <= other.xmax) & (other.xmin <= xmax) & (ymin <= other.ymax) & (other.ymin <= ymax);
  }
};

// The numbers of a segment's two ends; kNoEnd for none.
struct BoxEnds {
  uint32_t first, second;

  bool Has(uint32_t end) const { return end != kNoEnd && (end == first || end == second); }
  bool SharesWith(const BoxEnds& other) const { return Has(other.first) || Has(other.second); }

  static constexpr uint32_t kNoEnd = UINT32_MAX;
};

// The ends of segments, given as their points two by two, numbered: equal numbers where the points
// are equal (exactly, in X and Y), counted from 0 in the points' order (by X, then Y).
std::vector<BoxEnds> NumberEnds(const std::vector<std::pair<double, double>>& points);

class BoxIndex {
 public:
  explicit BoxIndex(const std::vector<Box>& boxes);
  // The same, each box standing for a segment with the ends `ends` gives (one per box).
  BoxIndex(const std::vector<Box>& boxes, const std::vector<BoxEnds>& ends);

  // The positions of the boxes that meet `query`, ascending.
  std::vector<size_t> Query(const Box& query) const;
  // The same into `found` (emptied first), so that a caller asking again and again reuses its
  // memory.
  void Query(const Box& query, std::vector<size_t>& found) const;

  // Calls `visit(position)` for each box that meets `query`, in no particular order.
  template <class Visitor>
  void Visit(const Box& query, Visitor&& visit) const {
    Walk(query, nullptr, visit);
  }
  // Whether `test(position)` holds for a box that meets `query`; the walk stops at the first.
  template <class Test>
  bool Any(const Box& query, Test&& test) const {
    bool found = false;
    const auto visit = [&](size_t position) { return found = test(position); };
    Walk(query, nullptr, visit);
    return found;
  }
  // Calls `visit(position)` for each box that meets `query` and whose segment shares no end with
  // `ends`, in no particular order. REQUIRES: the index was built with ends.
  template <class Visitor>
  void VisitApart(const Box& query, const BoxEnds& ends, Visitor&& visit) const {
    Walk(query, &ends, visit);
  }

 private:
  template <class Visitor>
  void Walk(const Box& query, const BoxEnds* ends, Visitor& visit) const;

  static constexpr size_t kFanout = 16;
  // Levels enough for any count of boxes a 32-bit position can tell.
  static constexpr size_t kMaximumLevels = 9;

  // The entries of a node in the level below: [first, last).
  struct Range {
    uint32_t first, last;
  };

  // levels_[0] holds the boxes in packed order, beside their positions in order_; each level above
  // holds the bounds of groups of up to kFanout entries of the level below, which children_ of the
  // same level and index gives (children_[0] is empty).
  std::vector<uint32_t> order_;
  std::vector<std::vector<Box>> levels_;
  std::vector<std::vector<Range>> children_;
  // Beside levels_ when built with ends: at level 0 each box's ends, above the ends all the boxes
  // of a group share.
  std::vector<std::vector<BoxEnds>> ends_;
};

// A visitor that answers a bool ends the walk when it answers true.
template <class Visitor>
void BoxIndex::Walk(const Box& query, const BoxEnds* ends, Visitor& visit) const {
  if (levels_.empty() || levels_[0].empty()) return;
  // Nodes whose bounds meet the query and whose entries are still to look at, (level, index): at
  // most the top level's and kFanout for each level below.
  struct Node {
    size_t level, index;
  };
  Node pending[kFanout * kMaximumLevels];
  size_t count = 0;
  bool stop = false;
  const auto look = [&](size_t level, size_t first, size_t last) {
    const std::vector<Box>& boxes = levels_[level];
    for (size_t i = first; i < last && !stop; ++i) {
      if (!boxes[i].Meets(query) || (ends && ends_[level][i].SharesWith(*ends))) continue;
      if (level > 0) pending[count++] = {level, i};
      else if constexpr (std::is_same_v<decltype(visit(size_t{})), bool>) stop = visit(size_t(order_[i]));
      else visit(size_t(order_[i]));
    }
  };
  look(levels_.size() - 1, 0, levels_.back().size());
  while (count > 0 && !stop) {
    const Node node = pending[--count];
    const Range range = children_[node.level][node.index];
    look(node.level - 1, range.first, range.last);
  }
}

}  // namespace topoengine
