// CandidateCache: which targets (segments) lie near each query (a segment or a point), asked pass
// after pass of an integration whose shapes change a little between passes. Whether a query and a
// target are candidates depends on their two values alone (their coordinates: boxes, shared ends,
// the caller's test), so what one call found for a query still holds for the targets both calls
// hold: a query new since the last call walks every target, a query kept from it takes its last
// answer, less the targets gone, and walks only the new targets. Each call answers as walking every
// target would; it costs what changed. (A dense star of long segments has boxes meeting by the
// million, which a pass that moves a few vertices need not walk again.) The index of every target
// that new queries walk is kept while most of its targets are still held: they walk it, less the
// targets gone, and a small index of the targets it lacks (a pass with a few new queries would
// otherwise index every target again).
//
// Every call of one cache must be made with the same margin, `apart` and test. One thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "topoengine/box_index.h"

namespace topoengine {

class CandidateCache {
 public:
  // A segment's ends: x0, y0, x1, y1; a point as (x, y, x, y).
  using Line = std::array<double, 4>;

  struct LineHash {
    size_t operator()(const Line& line) const noexcept;
  };

  // Lists of numbers, one after the other: list i is [offsets[i], offsets[i + 1]) of items.
  struct Lists {
    std::vector<uint32_t> offsets{0}, items;

    std::span<const uint32_t> operator[](size_t i) const {
      return {items.data() + offsets[i], offsets[i + 1] - offsets[i]};
    }
    size_t size() const { return offsets.size() - 1; }
    void Close() { offsets.push_back(uint32_t(items.size())); }  // ends the list being filled
  };

  // `margin`: how far beyond a target's box a query's box may lie and still meet it. `apart`: whether
  // a query and a target sharing an end (equal in X and Y) are left out.
  CandidateCache(double margin, bool apart) : margin_(margin), apart_(apart) {}

  // For each of `queries`, the positions in `targets` whose box grown by the margin meets the
  // query's, that share no end with it when the cache was made `apart`, and for which
  // `test(query, target)` holds (a function of the two values alone), ascending. `queries` may be
  // `targets` itself.
  template <class Test>
  Lists Find(const std::vector<Line>& queries, const std::vector<Line>& targets, Test&& test);

 private:
  // The distinct values of a list: each once, in the order first met, with the place of each
  // position's value among them.
  struct Distinct {
    std::vector<Line> values;
    std::vector<uint32_t> valueOf;  // by position
    // Open addressing by LineHash, a power of two long: places in values, kNoPlace where empty (a
    // flat table: a node per value costs more than the rest of a call).
    std::vector<uint32_t> slots;
    // The place of `line` in values; kNoPlace where it is not there.
    uint32_t PlaceOf(const Line& line) const;
  };
  static Distinct DistinctOf(const std::vector<Line>& lines);
  // For each value of `distinct`, the positions holding it, ascending.
  static Lists PositionsOf(const Distinct& distinct);

  // The targets of one call in an index: the values of `held` that `which` holds true for, by their
  // places in held.values.
  class Targets {
   public:
    Targets(const Distinct& held, const std::vector<bool>& which, double margin, bool apart);
    // Calls visit(place in held.values) for each target whose grown box meets `query`'s box, sharing
    // no end with it when apart.
    template <class Visitor>
    void Visit(const Line& query, Visitor&& visit) const;

   private:
    // The numbers (places in endPoints_) of the ends of `line`; kNoEnd for an end no target has.
    BoxEnds EndsOf(const Line& line) const;

    std::vector<uint32_t> places_;  // the index's positions -> places in held.values
    std::vector<std::pair<double, double>> endPoints_;  // the targets' ends, ascending, each once
    bool apart_;
    BoxIndex index_;
  };

  // The places in `held` of the last call's targets (kNoPlace for one gone); `fresh` true for the
  // targets of `held` the last call did not hold.
  std::vector<uint32_t> CarryTargets(const Distinct& held, std::vector<bool>& fresh) const;
  // Brings everyPlaces_ to the places in `held` of every_'s targets, through `carried`; `lacking`
  // true for the targets of `held` every_ lacks. When `walked` (a new query will walk every_), first
  // builds every_ of all of `held` again unless at most a quarter of its targets are gone and of
  // `held`'s lacking.
  void CarryEvery(const Distinct& held, const std::vector<uint32_t>& carried, bool walked, std::vector<bool>& lacking);
  // The answer for each position of `queries`: the positions of the targets found for its value.
  static Lists Expand(const Distinct& asked, const Lists& found, const Distinct& held);

  static Box BoxOf(const Line& line, double margin) {
    return {std::min(line[0], line[2]) - margin, std::min(line[1], line[3]) - margin,
            std::max(line[0], line[2]) + margin, std::max(line[1], line[3]) + margin};
  }

  static constexpr uint32_t kNoPlace = UINT32_MAX;

  double margin_;
  bool apart_;
  // The last call's distinct queries, its distinct targets' values, and for each query the places of
  // the targets it found among those.
  Distinct lastAsked_;
  std::vector<Line> lastTargets_;
  Lists lastFound_;
  // The index of every target of the call that last built it, and those targets' places in the
  // last call's targets (kNoPlace for one gone since).
  std::unique_ptr<Targets> every_;
  std::vector<uint32_t> everyPlaces_;
};

template <class Visitor>
void CandidateCache::Targets::Visit(const Line& query, Visitor&& visit) const {
  const auto to = [&](size_t position) { visit(places_[position]); };
  if (apart_) index_.VisitApart(BoxOf(query, 0), EndsOf(query), to);
  else index_.Visit(BoxOf(query, 0), to);
}

template <class Test>
CandidateCache::Lists CandidateCache::Find(const std::vector<Line>& queries, const std::vector<Line>& targets,
                                           Test&& test) {
  Distinct asked = DistinctOf(queries), own;
  const Distinct& held = &queries == &targets ? asked : (own = DistinctOf(targets));
  std::vector<bool> fresh;
  const std::vector<uint32_t> carried = CarryTargets(held, fresh);
  std::vector<uint32_t> lastPlace(asked.values.size(), kNoPlace);  // each query's place in lastAsked_
  bool anyKept = false, anyNew = false;
  for (uint32_t q = 0; q < asked.values.size(); ++q) {
    lastPlace[q] = lastAsked_.PlaceOf(asked.values[q]);
    (lastPlace[q] != kNoPlace ? anyKept : anyNew) = true;
  }
  const bool anyFresh = std::find(fresh.begin(), fresh.end(), true) != fresh.end();
  // Only the indexes some query walks are filled.
  const std::vector<bool> none(held.values.size(), false);
  std::vector<bool> lacking;
  CarryEvery(held, carried, anyNew, lacking);
  const Targets lacked(held, anyNew ? lacking : none, margin_, apart_);
  const Targets added(held, anyKept && anyFresh ? fresh : none, margin_, apart_);
  Lists found;
  found.offsets.reserve(asked.values.size() + 1);
  for (uint32_t q = 0; q < asked.values.size(); ++q) {
    const Line& query = asked.values[q];
    const auto take = [&](uint32_t t) {
      if (test(query, held.values[t])) found.items.push_back(t);
    };
    if (lastPlace[q] != kNoPlace) {
      for (uint32_t t : lastFound_[lastPlace[q]])
        if (carried[t] != kNoPlace) found.items.push_back(carried[t]);
      added.Visit(query, take);
    } else {
      every_->Visit(query, [&](uint32_t t) {
        if (everyPlaces_[t] != kNoPlace) take(everyPlaces_[t]);
      });
      lacked.Visit(query, take);
    }
    found.Close();
  }
  Lists answer = Expand(asked, found, held);
  lastTargets_ = held.values;
  lastAsked_ = std::move(asked);
  lastFound_ = std::move(found);
  return answer;
}

}  // namespace topoengine
