/*
 * Reduces lists of lines to their distinct values, carries what earlier calls learned over to the
 * present targets, and turns answers by value back into answers by position. Places number the
 * values of one call only, so CarryTargets maps the last call's places to the present ones and
 * CarryEvery uses that map to keep the large index usable. Find runs them in that order and
 * replaces the last call's lists only at its end, because the mapping reads them.
 */
#include "topoengine/candidate_cache.h"

#include <cstring>
#include <numeric>

namespace topoengine {

size_t CandidateCache::LineHash::operator()(const Line& line) const noexcept {
  // The bits of the four coordinates, mixed; -0 as 0, which it equals.
  uint64_t hash = 0x9E3779B97F4A7C15u;
  for (double coordinate : line) {
    // Without this, two equal lines could start probing at different slots and be held twice.
    const double value = coordinate + 0.0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    hash = (hash ^ bits) * 0xFF51AFD7ED558CCDu;
    // Multiplication carries bits only upwards, while the slot is taken from the low bits, so the
    // high half is folded down.
    hash ^= hash >> 32;
  }
  return size_t(hash);
}

CandidateCache::Distinct CandidateCache::DistinctOf(const std::vector<Line>& lines) {
  Distinct distinct;
  // Three lines give 8 slots. At most half are filled, so every probe reaches an empty slot and
  // ends.
  size_t size = 2;
  while (size < 2 * lines.size()) size *= 2;
  distinct.slots.assign(size, kNoPlace);
  distinct.valueOf.reserve(lines.size());
  for (const Line& line : lines) {
    size_t slot = LineHash{}(line) & (size - 1);
    while (distinct.slots[slot] != kNoPlace && distinct.values[distinct.slots[slot]] != line)
      slot = (slot + 1) & (size - 1);
    if (distinct.slots[slot] == kNoPlace) {
      distinct.slots[slot] = uint32_t(distinct.values.size());
      distinct.values.push_back(line);
    }
    distinct.valueOf.push_back(distinct.slots[slot]);
  }
  return distinct;
}

uint32_t CandidateCache::Distinct::PlaceOf(const Line& line) const {
  // A Distinct that DistinctOf has not filled, such as lastAsked_ before the first Find, has no
  // slots, and the mask below would wrap round.
  if (slots.empty()) return kNoPlace;
  const size_t mask = slots.size() - 1;
  for (size_t slot = LineHash{}(line) & mask;; slot = (slot + 1) & mask)
    if (slots[slot] == kNoPlace || values[slots[slot]] == line) return slots[slot];
}

CandidateCache::Lists CandidateCache::PositionsOf(const Distinct& distinct) {
  Lists positions;
  positions.offsets.assign(distinct.values.size() + 1, 0);
  // Counting one entry further on makes the running sum leave each list's start in place: valueOf
  // 0, 1, 0 gives counts 0, 2, 1, then offsets 0, 2, 3 and items 0, 2, 1.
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
  // The index stays built from no boxes and without ends; a walk of it returns before reading
  // either.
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
  // Once sorted and without repeats, each point stands at the number NumberEnds gave it, as both
  // count distinct points in the same order. EndsOf relies on this agreement.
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
    const uint32_t now = held.PlaceOf(lastTargets_[t]);
    if (now == kNoPlace) continue;
    carried[t] = now;
    fresh[now] = false;
  }
  return carried;
}

void CandidateCache::CarryEvery(const Distinct& held, const std::vector<uint32_t>& carried, bool walked,
                                std::vector<bool>& lacking) {
  lacking.assign(held.values.size(), true);
  size_t gone = 0;
  for (uint32_t& place : everyPlaces_) {
    if (place != kNoPlace) place = carried[place];
    if (place == kNoPlace) ++gone;
    else lacking[place] = false;
  }
  const size_t lacked = held.values.size() - (everyPlaces_.size() - gone);
  // With 100 targets indexed and 100 held, 25 gone means 25 lacking and the index is kept; 26 gone
  // builds it again.
  if (!walked || (every_ && 4 * gone <= everyPlaces_.size() && 4 * lacked <= held.values.size())) return;
  every_ = std::make_unique<Targets>(held, std::vector<bool>(held.values.size(), true), margin_, apart_);
  everyPlaces_.resize(held.values.size());
  std::iota(everyPlaces_.begin(), everyPlaces_.end(), uint32_t{0});
  lacking.assign(held.values.size(), false);
}

CandidateCache::Lists CandidateCache::Expand(const Distinct& asked, const Lists& found, const Distinct& held) {
  const Lists positions = PositionsOf(held);
  Lists answer;
  answer.offsets.reserve(asked.valueOf.size() + 1);
  for (uint32_t value : asked.valueOf) {
    const size_t start = answer.items.size();
    for (uint32_t t : found[value]) answer.items.insert(answer.items.end(), positions[t].begin(), positions[t].end());
    // Values come in the order the walk found them, and one value may stand at several positions,
    // so the joined lists are not yet ascending.
    std::sort(answer.items.begin() + std::ptrdiff_t(start), answer.items.end());
    answer.Close();
  }
  return answer;
}

}  // namespace topoengine
