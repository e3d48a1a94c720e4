#include "topoengine/box_index.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace topoengine {

namespace box_index_detail {

double CentreX(const Box& box) { return box.xmin / 2 + box.xmax / 2; }
double CentreY(const Box& box) { return box.ymin / 2 + box.ymax / 2; }

// The order that packs `boxes` `fanout` at a time into compact groups: by the centres' x into
// vertical slices of about the square root of the groups' count, each slice by the centres' y.
std::vector<uint32_t> PackingOrder(const std::vector<Box>& boxes, size_t fanout) {
  // The centres reckoned once and sorted with their positions beside them (the comparisons and so
  // the order as sorting the positions by the centres they look up, without a look-up at each).
  struct Centre {
    double x, y;
    uint32_t position;
  };
  std::vector<Centre> centres(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) centres[i] = {CentreX(boxes[i]), CentreY(boxes[i]), uint32_t(i)};
  std::sort(centres.begin(), centres.end(), [](const Centre& a, const Centre& b) { return a.x < b.x; });
  const size_t groups = (boxes.size() + fanout - 1) / fanout;
  const size_t slice = fanout * std::max<size_t>(1, size_t(std::ceil(std::sqrt(double(groups)))));
  for (size_t start = 0; start < centres.size(); start += slice) {
    const auto end = centres.begin() + std::ptrdiff_t(std::min(centres.size(), start + slice));
    std::sort(centres.begin() + std::ptrdiff_t(start), end, [](const Centre& a, const Centre& b) { return a.y < b.y; });
  }
  std::vector<uint32_t> order(boxes.size());
  for (size_t k = 0; k < centres.size(); ++k) order[k] = centres[k].position;
  return order;
}

// The ends every one of `group` has.
BoxEnds CommonEnds(std::span<const BoxEnds> group) {
  BoxEnds common = group.front();
  for (const BoxEnds& ends : group.subspan(1)) {
    if (!ends.Has(common.first)) common.first = BoxEnds::kNoEnd;
    if (!ends.Has(common.second)) common.second = BoxEnds::kNoEnd;
  }
  return common;
}

}  // namespace box_index_detail

std::vector<BoxEnds> NumberEnds(const std::vector<std::pair<double, double>>& points) {
  // The points sorted with their positions beside them, as in PackingOrder.
  std::vector<std::pair<std::pair<double, double>, uint32_t>> sorted(points.size());
  for (size_t i = 0; i < points.size(); ++i) sorted[i] = {points[i], uint32_t(i)};
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> numbers(points.size());
  uint32_t number = 0;
  for (size_t k = 0; k < sorted.size(); ++k) {
    if (k > 0 && sorted[k - 1].first != sorted[k].first) ++number;
    numbers[sorted[k].second] = number;
  }
  std::vector<BoxEnds> ends(points.size() / 2);
  for (size_t i = 0; i < ends.size(); ++i) ends[i] = {numbers[2 * i], numbers[2 * i + 1]};
  return ends;
}

BoxIndex::BoxIndex(const std::vector<Box>& boxes) : order_(box_index_detail::PackingOrder(boxes, kFanout)) {
  std::vector<Box>& packed = levels_.emplace_back();
  packed.reserve(boxes.size());
  for (uint32_t position : order_) packed.push_back(boxes[position]);
  children_.emplace_back();  // entries have none
  while (levels_.back().size() > kFanout) {
    // The groups of kFanout consecutive entries of the level below, packed among themselves in turn.
    const std::vector<Box>& below = levels_.back();
    std::vector<Box> bounds;
    std::vector<Range> ranges;
    for (size_t first = 0; first < below.size(); first += kFanout) {
      const size_t last = std::min(below.size(), first + kFanout);
      Box bound = below[first];
      for (size_t i = first + 1; i < last; ++i) {
        bound.xmin = std::min(bound.xmin, below[i].xmin), bound.ymin = std::min(bound.ymin, below[i].ymin);
        bound.xmax = std::max(bound.xmax, below[i].xmax), bound.ymax = std::max(bound.ymax, below[i].ymax);
      }
      bounds.push_back(bound);
      ranges.push_back({uint32_t(first), uint32_t(last)});
    }
    std::vector<Box>& level = levels_.emplace_back();
    std::vector<Range>& children = children_.emplace_back();
    for (uint32_t k : box_index_detail::PackingOrder(bounds, kFanout)) {
      level.push_back(bounds[k]);
      children.push_back(ranges[k]);
    }
  }
}

BoxIndex::BoxIndex(const std::vector<Box>& boxes, const std::vector<BoxEnds>& ends) : BoxIndex(boxes) {
  std::vector<BoxEnds>& packed = ends_.emplace_back();
  packed.reserve(ends.size());
  for (uint32_t position : order_) packed.push_back(ends[position]);
  for (size_t level = 1; level < levels_.size(); ++level) {
    const std::vector<BoxEnds>& below = ends_.back();
    std::vector<BoxEnds> common;
    common.reserve(children_[level].size());
    for (const Range& range : children_[level])
      common.push_back(box_index_detail::CommonEnds(std::span(below).subspan(range.first, range.last - range.first)));
    ends_.push_back(std::move(common));
  }
}

std::vector<size_t> BoxIndex::Query(const Box& query) const {
  std::vector<size_t> found;
  Query(query, found);
  return found;
}

void BoxIndex::Query(const Box& query, std::vector<size_t>& found) const {
  found.clear();
  Visit(query, [&](size_t position) { found.push_back(position); });
  std::sort(found.begin(), found.end());
}

}  // namespace topoengine
