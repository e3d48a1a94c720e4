#include "topoengine/candidate_cache.h"

#include <cstring>

namespace topoengine {

size_t CandidateCache::LineHash::operator()(const Line& line) const noexcept {
  // The bits of the four coordinates, mixed; -0 as 0, which it equals.
  uint64_t hash = 0x9E3779B97F4A7C15u;
  for (double coordinate : line) {
    const double value = coordinate + 0.0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    hash = (hash ^ bits) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  return size_t(hash);
}

CandidateCache::Distinct CandidateCache::DistinctOf(const std::vector<Line>& lines) {
  Distinct distinct;
  distinct.place.reserve(lines.size());
  distinct.valueOf.reserve(lines.size());
  for (const Line& line : lines) {
    const auto [at, added] = distinct.place.emplace(line, uint32_t(distinct.values.size()));
    if (added) distinct.values.push_back(line);
    distinct.valueOf.push_back(at->second);
  }
  return distinct;
}

CandidateCache::Lists CandidateCache::PositionsOf(const Distinct& distinct) {
  Lists positions;
  positions.offsets.assign(distinct.values.size() + 1, 0);
  for (uint32_t value : distinct.valueOf) ++positions.offsets[value + 1];
  for (size_t v = 0; v < distinct.values.size(); ++v) positions.offsets[v + 1] += positions.offsets[v];
  positions.items.resize(distinct.valueOf.size());
  std::vector<uint32_t> next(positions.offsets.begin(), positions.offsets.end() - 1);
  for (uint32_t i = 0; i < distinct.valueOf.size(); ++i) positions.items[next[distinct.valueOf[i]]++] = i;
  return positions;
}

CandidateCache::Targets::Targets(const Distinct& held, const std::vector<bool>& which, double margin, bool apart)
    : apart_(apart), index_(std::vector<Box>{}) {
  for (uint32_t t = 0; t < held.values.size(); ++t)
    if (which[t]) places_.push_back(t);
  if (places_.empty()) return;
  std::vector<Box> boxes;
  boxes.reserve(places_.size());
  for (uint32_t t : places_) boxes.push_back(BoxOf(held.values[t], margin));
  if (!apart_) {
    index_ = BoxIndex(boxes);
    return;
  }
  std::vector<std::pair<double, double>> points;
  points.reserve(2 * places_.size());
  for (uint32_t t : places_) {
    const Line& line = held.values[t];
    points.insert(points.end(), {{line[0], line[1]}, {line[2], line[3]}});
  }
  const std::vector<BoxEnds> ends = NumberEnds(points);
  endPoints_ = std::move(points);
  std::sort(endPoints_.begin(), endPoints_.end());
  endPoints_.erase(std::unique(endPoints_.begin(), endPoints_.end()), endPoints_.end());
  index_ = BoxIndex(boxes, ends);
}

BoxEnds CandidateCache::Targets::EndsOf(const Line& line) const {
  const auto number = [&](double x, double y) {
    const auto at = std::lower_bound(endPoints_.begin(), endPoints_.end(), std::pair(x, y));
    return at != endPoints_.end() && *at == std::pair(x, y) ? uint32_t(at - endPoints_.begin()) : BoxEnds::kNoEnd;
  };
  return {number(line[0], line[1]), number(line[2], line[3])};
}

std::vector<uint32_t> CandidateCache::CarryTargets(const Distinct& held, std::vector<bool>& fresh) const {
  fresh.assign(held.values.size(), true);
  std::vector<uint32_t> carried(lastTargets_.size(), kNoPlace);
  for (size_t t = 0; t < lastTargets_.size(); ++t) {
    const auto now = held.place.find(lastTargets_[t]);
    if (now == held.place.end()) continue;
    carried[t] = now->second;
    fresh[now->second] = false;
  }
  return carried;
}

CandidateCache::Lists CandidateCache::Expand(const Distinct& asked, const Lists& found, const Distinct& held) {
  const Lists positions = PositionsOf(held);
  Lists answer;
  answer.offsets.reserve(asked.valueOf.size() + 1);
  for (uint32_t value : asked.valueOf) {
    const size_t start = answer.items.size();
    for (uint32_t t : found[value]) answer.items.insert(answer.items.end(), positions[t].begin(), positions[t].end());
    std::sort(answer.items.begin() + std::ptrdiff_t(start), answer.items.end());
    answer.Close();
  }
  return answer;
}

}  // namespace topoengine
