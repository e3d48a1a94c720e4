#include "topoengine/box_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

namespace topoengine {

namespace box_index_detail {

double CentreX(const Box& box) { return box.xmin / 2 + box.xmax / 2; }
double CentreY(const Box& box) { return box.ymin / 2 + box.ymax / 2; }

// The order that packs `boxes` `fanout` at a time into compact groups: by the centres' x into
// vertical slices of about the square root of the groups' count, each slice by the centres' y.
std::vector<uint32_t> PackingOrder(const std::vector<Box>& boxes, size_t fanout) {
  // The centres reckoned once, not at every comparison of the sorts.
  std::vector<std::pair<double, double>> centres(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) centres[i] = {CentreX(boxes[i]), CentreY(boxes[i])};
  std::vector<uint32_t> order(boxes.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return centres[a].first < centres[b].first; });
  const size_t groups = (boxes.size() + fanout - 1) / fanout;
  const size_t slice = fanout * std::max<size_t>(1, size_t(std::ceil(std::sqrt(double(groups)))));
  for (size_t start = 0; start < order.size(); start += slice) {
    const auto end = order.begin() + std::ptrdiff_t(std::min(order.size(), start + slice));
    std::sort(order.begin() + std::ptrdiff_t(start), end,
              [&](uint32_t a, uint32_t b) { return centres[a].second < centres[b].second; });
  }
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
  std::vector<uint32_t> order(points.size()), numbers(points.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return points[a] < points[b]; });
  uint32_t number = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && points[order[k - 1]] != points[order[k]]) ++number;
    numbers[order[k]] = number;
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
