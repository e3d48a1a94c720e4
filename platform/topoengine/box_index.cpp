#include "topoengine/box_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace topoengine {

namespace box_index_detail {

double CentreX(const Box& box) { return box.xmin / 2 + box.xmax / 2; }
double CentreY(const Box& box) { return box.ymin / 2 + box.ymax / 2; }

// The bounds of `boxes`, kFanout consecutive ones at a time.
std::vector<Box> GroupBounds(const std::vector<Box>& boxes, size_t fanout) {
  std::vector<Box> bounds;
  bounds.reserve((boxes.size() + fanout - 1) / fanout);
  for (size_t start = 0; start < boxes.size(); start += fanout) {
    Box bound = boxes[start];
    for (size_t i = start + 1; i < std::min(boxes.size(), start + fanout); ++i) {
      bound.xmin = std::min(bound.xmin, boxes[i].xmin), bound.ymin = std::min(bound.ymin, boxes[i].ymin);
      bound.xmax = std::max(bound.xmax, boxes[i].xmax), bound.ymax = std::max(bound.ymax, boxes[i].ymax);
    }
    bounds.push_back(bound);
  }
  return bounds;
}

}  // namespace box_index_detail

BoxIndex::BoxIndex(const std::vector<Box>& boxes) : order_(boxes.size()) {
  using namespace box_index_detail;
  std::iota(order_.begin(), order_.end(), uint32_t{0});
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return CentreX(boxes[a]) < CentreX(boxes[b]); });
  // Slices of about sqrt(groups) groups each, sorted by y within, so that each group is compact.
  const size_t groups = (boxes.size() + kFanout - 1) / kFanout;
  const size_t slice = kFanout * std::max<size_t>(1, size_t(std::ceil(std::sqrt(double(groups)))));
  for (size_t start = 0; start < order_.size(); start += slice) {
    const auto end = order_.begin() + std::ptrdiff_t(std::min(order_.size(), start + slice));
    std::sort(order_.begin() + std::ptrdiff_t(start), end,
              [&](uint32_t a, uint32_t b) { return CentreY(boxes[a]) < CentreY(boxes[b]); });
  }
  std::vector<Box>& packed = levels_.emplace_back();
  packed.reserve(boxes.size());
  for (uint32_t position : order_) packed.push_back(boxes[position]);
  while (levels_.back().size() > kFanout) {
    std::vector<Box> above = GroupBounds(levels_.back(), kFanout);
    levels_.push_back(std::move(above));
  }
}

std::vector<size_t> BoxIndex::Query(const Box& query) const {
  std::vector<size_t> found;
  Visit(query, [&](size_t position) { found.push_back(position); });
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace topoengine
