// BoxIndex: a static index of axis-aligned boxes, each standing for its position in the list it was
// built from, answering which boxes meet a given one. Packed once when built (sort-tile-recursive:
// the boxes sorted into vertical slices by x, each slice by y, then grouped kFanout at a time, level
// above level), so that a query visits only the groups whose bounds meet it. Plain numbers: no
// geometry object per box. Not changeable after it is built; one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace topoengine {

struct Box {
  double xmin, ymin, xmax, ymax;

  // Whether the two boxes share a point (touching edges included).
  bool Meets(const Box& other) const {
    return xmin <= other.xmax && other.xmin <= xmax && ymin <= other.ymax && other.ymin <= ymax;
  }
};

class BoxIndex {
 public:
  explicit BoxIndex(const std::vector<Box>& boxes);

  // The positions of the boxes that meet `query`, ascending.
  std::vector<size_t> Query(const Box& query) const;

  // Calls `visit(position)` for each box that meets `query`, in no particular order.
  template <class Visitor>
  void Visit(const Box& query, Visitor&& visit) const;

 private:
  static constexpr size_t kFanout = 16;
  // Levels enough for any count of boxes a 32-bit position can tell.
  static constexpr size_t kMaximumLevels = 9;

  // levels_[0] holds the boxes in packed order, beside their positions in order_; each level above
  // holds the bounds of kFanout consecutive entries of the level below.
  std::vector<std::vector<Box>> levels_;
  std::vector<uint32_t> order_;
};

template <class Visitor>
void BoxIndex::Visit(const Box& query, Visitor&& visit) const {
  if (levels_.empty() || levels_[0].empty()) return;
  // Entries still to visit, (level, index): at most the top level's and kFanout for each level below.
  struct Entry {
    uint32_t level, index;
  };
  Entry pending[kFanout * kMaximumLevels];
  size_t count = 0;
  const uint32_t top = uint32_t(levels_.size() - 1);
  for (uint32_t i = 0; i < levels_[top].size(); ++i) pending[count++] = {top, i};
  while (count > 0) {
    const Entry entry = pending[--count];
    if (!levels_[entry.level][entry.index].Meets(query)) continue;
    if (entry.level == 0) {
      visit(size_t(order_[entry.index]));
      continue;
    }
    const size_t first = size_t(entry.index) * kFanout;
    const size_t last = std::min(levels_[entry.level - 1].size(), first + kFanout);
    for (size_t child = first; child < last; ++child) pending[count++] = {entry.level - 1, uint32_t(child)};
  }
}

}  // namespace topoengine
