#include "topoengine/integrator.h"

namespace topoengine {

namespace feature_integration_detail {

// Whether `p` moves already in this pass (among `moves`).
bool MovedThisPass(const std::vector<Move>& moves, const Place& p) {
  return std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.vertex == p; });
}

// Whether `segment` follows the segment after a vertex of `group` or comes before the segment before
// it, in the same part; round a ring's first vertex too, when `ring` gives its segments (0 for a
// path). A ring's vertex stays off it: its tip snapped onto its own next segment would make a spike
// that goes when it is made simple. A path may fold there (FoldsOnto).
bool NextButOne(std::span<const Place> group, const Place& segment, uint32_t ring) {
  return std::any_of(group.begin(), group.end(), [&](const Place& v) {
    if (!SamePart(v, segment)) return false;
    if (ring > 0) return segment.index == NextRound(v.index, ring) || segment.index == StepRound(v.index, -2, ring);
    return segment.index == v.index + 1 || segment.index + 2 == v.index;
  });
}

// Whether `segment` of a path is next but one to a vertex of `group` (NextButOne): the path folds
// there, to lie along itself.
bool Integrator::FoldsOnto(std::span<const Place> group, const Place& segment) const {
  return work_[segment.feature].input->shape != IntegrationShape::kPolygon && NextButOne(group, segment, 0);
}

bool Integrator::FoldsRingWider(std::span<const Place> group, const Place& segment) const {
  const WorkVertex &a = At(segment), &b = At({segment.feature, segment.part, segment.index + 1});
  const double length = Distance(a.x, a.y, b.x, b.y);
  const auto side = [&](double x, double y) { return ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / length; };
  return std::any_of(group.begin(), group.end(), [&](const Place& p) {
    if (work_[p.feature].input->shape != IntegrationShape::kPolygon || SamePart(p, segment)) return false;
    const WorkPart& ring = work_[p.feature].parts[p.part];
    const size_t n = ring.size() - 1;
    const Piece piece{0, a.x, a.y, b.x, b.y};
    const auto near = [&](size_t i) { return piece.DistanceTo(ring[i].x, ring[i].y) <= tolerance_; };
    // The stretch: `behind` vertices before p and `ahead` after it, all near the segment.
    size_t behind = 0, ahead = 0;
    while (behind + 1 < n && near(StepRound(p.index, -std::ptrdiff_t(behind) - 1, n))) ++behind;
    while (behind + ahead + 1 < n && near(StepRound(p.index, std::ptrdiff_t(ahead) + 1, n))) ++ahead;
    if (behind + ahead + 1 == n) return false;
    const auto at = [&](std::ptrdiff_t k) -> const WorkVertex& {
      return ring[StepRound(p.index, k - std::ptrdiff_t(behind), n)];
    };
    // Whether the nearest points on the segment of the vertices from k = first to last go one way
    // and then back.
    const auto turns = [&](std::ptrdiff_t first, std::ptrdiff_t last) {
      double along = Along(a, b, at(first).x, at(first).y), step = 0;
      for (std::ptrdiff_t k = first + 1; k <= last; ++k) {
        const double t = Along(a, b, at(k).x, at(k).y);
        if (t == along) continue;
        if (step != 0 && (t > along) != (step > 0)) return true;
        step = t - along, along = t;
      }
      return false;
    };
    double low = HUGE_VAL, high = -HUGE_VAL, givenLow = HUGE_VAL, givenHigh = -HUGE_VAL;
    for (std::ptrdiff_t k = 0; k <= std::ptrdiff_t(behind + ahead); ++k) {
      const WorkVertex& v = at(k);
      const auto [gx, gy] = InputPlace(p.feature, v);
      low = std::min(low, side(v.x, v.y)), high = std::max(high, side(v.x, v.y));
      givenLow = std::min(givenLow, side(gx, gy)), givenHigh = std::max(givenHigh, side(gx, gy));
    }
    const std::ptrdiff_t last = std::ptrdiff_t(behind + ahead);
    if (turns(0, last)) return high - low > tolerance_;
    return turns(-1, last + 1) && std::max(high - low, givenHigh - givenLow) > tolerance_;
  });
}

bool Integrator::Neighbours(const Place& a, const Place& b) const {
  if (!SamePart(a, b)) return false;
  const uint32_t last = uint32_t(work_[a.feature].parts[a.part].size() - 2);  // the part's last segment
  const bool ring = work_[a.feature].input->shape == IntegrationShape::kPolygon;
  return a.index + 1 == b.index || b.index + 1 == a.index ||
         (ring && ((a.index == 0 && b.index == last) || (b.index == 0 && a.index == last)));
}

bool Integrator::PinchesTip(std::span<const Place> group, const Place& segment) const {
  if (!RingsAlone(group)) return false;
  const WorkPart& ring = work_[segment.feature].parts[segment.part];
  const uint32_t n = uint32_t(ring.size() - 1);
  return std::any_of(group.begin(), group.end(), [&](const Place& v) {
    if (!SamePart(v, segment)) return false;
    const WorkVertex& at = ring[v.index];
    const auto within = [&](uint32_t s) { return DistanceToSegment(ring[s], ring[s + 1], at.x, at.y) <= tolerance_; };
    // Whether the ring comes back to the tip's far corner `far` at the vertex on the other side
    // (`beside`), and was given narrower than the tolerance at the vertex (GivenNarrowAt, by the
    // tip's near corner `near`).
    const auto looped = [&](uint32_t far, uint32_t beside, uint32_t near) {
      return SameXY(ring[far], ring[beside]) &&
             GivenNarrowAt(std::span<const Place>(&v, 1), v, RingPlace{ring[near].x, ring[near].y});
    };
    // Whether the segment's end `end` (next to the tip) lies within the tolerance of the line from
    // its other end `other` to the vertex: the ring's segment into the place once the loop parts.
    const auto rejoins = [&](uint32_t end, uint32_t other) {
      return DistanceToSegment(ring[other], at, ring[end].x, ring[end].y) <= tolerance_;
    };
    const uint32_t i = v.index;
    return (segment.index == StepRound(i, 2, n) &&
            (within(NextRound(i, n)) || rejoins(StepRound(i, 2, n), StepRound(i, 3, n))) &&
            !looped(StepRound(i, 2, n), PreviousRound(i, n), NextRound(i, n))) ||
           (segment.index == StepRound(i, -3, n) &&
            (within(StepRound(i, -2, n)) || rejoins(StepRound(i, -2, n), segment.index)) &&
            !looped(StepRound(i, -2, n), NextRound(i, n), PreviousRound(i, n)));
  });
}

bool Integrator::FlattensWideLoop(std::span<const Place> group, const Place& segment) const {
  const WorkPart& ring = work_[segment.feature].parts[segment.part];
  const uint32_t n = uint32_t(ring.size() - 1);
  const WorkVertex &a = ring[segment.index], &b = ring[segment.index + 1];
  return OwnRing(group, segment) && std::any_of(group.begin(), group.end(), [&](const Place& v) {
    const WorkVertex &before = ring[PreviousRound(v.index, n)], &after = ring[NextRound(v.index, n)];
    const bool joins = (SameXY(a, before) && SameXY(b, after)) || (SameXY(a, after) && SameXY(b, before));
    return joins && At(v).home >= 0 && !HomeGivenNarrow(v);
  });
}

bool Integrator::FoldsAnchoredCorner(const Place& segment, double x, double y) const {
  return RingVertexAcross(segment, x, y, [](const WorkVertex& corner) { return corner.anchored; });
}

bool Integrator::HeldAtSpikeTip(std::span<const Place> group, const Place& segment) const {
  const WorkPart& ring = work_[segment.feature].parts[segment.part];
  const uint32_t n = uint32_t(ring.size() - 1);
  return !OwnRing(group, segment) && std::all_of(group.begin(), group.end(), [&](const Place& v) {
    return !SamePart(v, segment) || SameXY(ring[PreviousRound(v.index, n)], ring[NextRound(v.index, n)]);
  });
}

bool Integrator::KeptOffAtTip(std::span<const Place> group, const Place& segment) const {
  const uint32_t n = uint32_t(work_[segment.feature].parts[segment.part].size() - 1);
  const bool pinches = RingsAlone(group);
  const auto keepsOff = [&](const Place& v) {
    const std::span<const Place> one(&v, 1);
    return NextButOne(one, segment, n) || (pinches && PinchesTip(one, segment));
  };
  if (std::none_of(group.begin(), group.end(), keepsOff)) return false;
  if (!settling_) return true;
  if (HeldAtSpikeTip(group, segment)) return false;
  return std::none_of(group.begin(), group.end(), [&](const Place& u) {
    return SamePart(u, segment) && !keepsOff(u) &&
           std::none_of(group.begin(), group.end(), [&](const Place& v) {
             return keepsOff(v) && (StepRound(u.index, 2, n) == v.index || StepRound(v.index, 2, n) == u.index);
           });
  });
}

bool Integrator::RingKeepsOff(const Place& segment, double x, double y, double reach) const {
  return work_[segment.feature].input->shape == IntegrationShape::kPolygon &&
         RingVertexAcross(segment, x, y, [&](const WorkVertex& corner) {
           return Distance(x, y, corner.x, corner.y) > reach;
         });
}

bool Integrator::FartherAlong(std::span<const Place> group, const Place& segment, double x, double y) const {
  const WorkVertex &a = At(segment), &b = At({segment.feature, segment.part, segment.index + 1});
  // Whether `far` lies within the tolerance of the segment from `end` to `to`.
  const auto within = [&](const WorkVertex& end, const WorkVertex& to, const WorkVertex& far) {
    return DistanceToSegment(end, to, far.x, far.y) <= tolerance_;
  };
  // Whether the place lies farther from `end` than `far` does, the far end of the segment.
  const auto farther = [&](const WorkVertex& end, const WorkVertex& far) {
    const double place = Distance(x, y, end.x, end.y), other = Distance(far.x, far.y, end.x, end.y);
    return place > other || (place == other && std::pair(x, y) > std::pair(far.x, far.y));
  };
  return std::any_of(group.begin(), group.end(), [&](const Place& v) {
    const WorkPart& part = work_[v.feature].parts[v.part];
    const bool ring = work_[v.feature].input->shape == IntegrationShape::kPolygon;
    const uint32_t n = uint32_t(part.size() - 1);
    for (const int step : {-1, 1}) {
      uint32_t k;
      if (ring) k = StepRound(v.index, step, n);
      else if ((step < 0 && v.index == 0) || (step > 0 && v.index + 1 >= part.size())) continue;
      else k = v.index + uint32_t(step);
      const WorkVertex& next = part[k];
      for (const auto& [end, far] : {std::pair(&a, &b), std::pair(&b, &a)})
        if (SameXY(next, *end) && within(*end, part[v.index], *far) && farther(*end, *far)) return true;
    }
    return false;
  });
}

// Whether `segment` belongs to a feature of a vertex of `group`.
bool OfTheGroup(std::span<const Place> group, const Place& segment) {
  return std::any_of(group.begin(), group.end(), [&](const Place& v) { return v.feature == segment.feature; });
}

Integrator::PlaceGroups Integrator::GroupsByPlace(const std::vector<Line>& lines) {
  // Vertices at one place move together, so that points already shared stay shared: sorted by place
  // (in their own order within one), each run of one place is a group.
  // (Their places are sorted with their positions beside them, not looked up at each comparison.)
  PlaceGroups groups;
  const std::vector<Place> vertices = Vertices();
  std::vector<std::tuple<double, double, uint32_t>> sorted;
  sorted.reserve(vertices.size());
  for (uint32_t k = 0; k < vertices.size(); ++k) sorted.emplace_back(At(vertices[k]).x, At(vertices[k]).y, k);
  std::sort(sorted.begin(), sorted.end());
  groups.vertices.reserve(vertices.size());
  for (const auto& [x, y, k] : sorted) {
    if (groups.vertices.empty() || x != groups.places.back()[0] || y != groups.places.back()[1]) {
      groups.starts.push_back(groups.vertices.size());
      groups.places.push_back({x, y, x, y});
    }
    groups.vertices.push_back(vertices[k]);
  }
  // The segments that may reach the vertices or where they meet the nearest (within the tolerance
  // of them, and snapped onto the grid), in their order: long segments side by side (the spokes of
  // a fan far from its centre) have boxes holding the place by the hundred and lines far off.
  const double reach = 2 * tolerance_ + (grid_.units > 0 ? 1 / grid_.units : 0);
  groups.reaching = reaching_.Find(groups.places, lines, [&](const Line& p, const Line& l) {
    return !SurelyFartherFromLine(l[0], l[1], l[2], l[3], p[0], p[1], reach);
  });
  return groups;
}

void Integrator::SnapVerticesToSegments(const std::vector<Place>& segments, const std::vector<Line>& lines,
                                        Insertions& found, std::vector<Move>& moves) {
  const PlaceGroups groups = GroupsByPlace(lines);
  for (size_t g = 0; g < groups.starts.size(); ++g) {
    const double x = groups.places[g][0], y = groups.places[g][1];
    const std::span<const uint32_t> near = groups.reaching[g];
    const std::span<const Place> group = groups.Group(g);
    bool anchored = false;
    int32_t rank = INT32_MIN;
    for (const Place& p : group) {
      anchored = anchored || At(p).anchored;
      rank = std::max(rank, work_[p.feature].input->xyRankWeight);
    }
    size_t nearest = segments.size();
    double nearestDistance = HUGE_VAL, nearestX = 0, nearestY = 0;
    for (size_t s : near) {
      double px, py, d;
      if (!Reaches(group, segments[s], x, y, px, py, d) || d >= nearestDistance) continue;
      // A path's vertex folds onto its own next but one segment: the segment cracks at the vertex's
      // place, which stays (moved onto the segment, it would step from one near copy of the segment
      // to the next, pass after pass), once for its source segment (three places each within the
      // tolerance of the segment between the other two would crack it pass after pass).
      if (FoldsOnto(group, segments[s]) && PutOnItsSource(segments[s], x, y)) {
        foldLeft_ = true;
        continue;
      }
      nearest = s, nearestDistance = d, nearestX = px, nearestY = py;
    }
    if (nearest == segments.size()) continue;
    const Place& segment = segments[nearest];
    const WorkVertex a = At(segment), b = At({segment.feature, segment.part, segment.index + 1});
    Insertion on;
    if (!PointOnSegment(a, b, nearestX, nearestY, on.t, on.vertex)) continue;
    // The vertices and the segment meet at one place: the vertices' own when they hold their place
    // (a fold, an anchor among them, a higher rank weight, or a ring of theirs that would fold onto
    // the segment where it is wider than the tolerance) or may not go to the segment's point, else
    // the segment's point; not at all where the segment may not take their place either. A tooth of
    // a ring along the segment whose vertices all lie within the tolerance of it keeps its width so:
    // moved onto the segment, its corners would meet and fold it into a spike that goes where the
    // polygon is made simple. Left off the segment, they would stay within the tolerance of it, a
    // near miss; held, they stay where they stand and the segment bends through each, within the
    // tolerance of where it lay (its own rank weight not above theirs), and the ring stays as valid
    // as it was. Where they may not go to the point of a segment of their own ring, the segment's
    // nearer end may come to them instead (EndMeetsPinch), rather than their place pinching a loop
    // off the ring; or, where an end of a segment of their own polygon lies at the tolerance of them
    // but for the rounding, or within the tolerance of the segment's side from their place to its
    // other end, they and that end meet (MeetEndNearPinch).
    const int32_t segmentRank = work_[segment.feature].input->xyRankWeight;
    const bool folds = FoldsOnto(group, segment);
    if (folds) FirstOnItsSource(segment, x, y);
    const bool admitted = GroupAdmits(group, on.vertex.x, on.vertex.y);
    const bool hold = folds || anchored || rank > segmentRank || !admitted ||
                      (rank == segmentRank && FoldsRingWider(group, segment));
    if (!admitted && !folds && !anchored && EndMeetsPinch(groups, group, rank, segment, a, b, x, y, moves))
      continue;
    if (hold && MeetEndNearPinch(groups, g, segment, a, b, moves)) continue;
    if (hold && !SegmentAdmits(segment, x, y)) {
      // Neither may take the other's place: both go to one that both admit, if there is one.
      double tx = on.vertex.x, ty = on.vertex.y;
      if (anchored || !Reconcile(group, &segment, tx, ty)) {
        stuck_ = true;
        continue;
      }
      on.vertex.x = tx, on.vertex.y = ty;
      for (const Place& p : group) moves.push_back({p, tx, ty});
    } else if (hold) {
      on.vertex.x = x, on.vertex.y = y;
    } else if (on.vertex.x != x || on.vertex.y != y) {
      for (const Place& p : group) moves.push_back({p, on.vertex.x, on.vertex.y});
    }
    const size_t taken = found.size();
    found.emplace_back(segment, on);
    // The other features' segments within the tolerance of the meeting place gain it in the same
    // pass: met one segment a pass, a stack of near copies takes a pass per copy to settle. (The
    // feature's own stay with the nearest: a path zig-zagging within the tolerance would gain the
    // place on every leg at once; and so does a segment next to one gaining it: through one place,
    // the corner they share would stand out as a spike.) Nearest first, so that of two segments
    // sharing a corner the nearer gains it: gained by the farther, the place bent it onto the
    // nearer where it lies on it, and the corner folded into a spike all the same.
    std::vector<std::tuple<double, size_t, double, double>> reached;
    for (size_t s : near) {
      double px, py, d;
      if (s != nearest && !OfTheGroup(group, segments[s]) &&
          Reaches(group, segments[s], on.vertex.x, on.vertex.y, px, py, d))
        reached.emplace_back(d, s, px, py);
    }
    std::sort(reached.begin(), reached.end());
    for (const auto& [d, s, px, py] : reached) {
      Insertion also;
      if (NextToTaken(std::span(found).subspan(taken), segments[s])) continue;
      const WorkVertex a = At(segments[s]), b = At({segments[s].feature, segments[s].part, segments[s].index + 1});
      if (!PointOnSegment(a, b, px, py, also.t, also.vertex) || !SegmentAdmits(segments[s], on.vertex.x, on.vertex.y))
        continue;
      also.vertex.x = on.vertex.x, also.vertex.y = on.vertex.y;
      found.emplace_back(segments[s], also);
    }
  }
}

bool Integrator::EndMeetsPinch(const PlaceGroups& groups, std::span<const Place> group, int32_t rank,
                               const Place& segment, const WorkVertex& a, const WorkVertex& b, double x, double y,
                               std::vector<Move>& moves) const {
  if (work_[segment.feature].input->shape != IntegrationShape::kPolygon || !WithOwnRing(group, segment)) return false;
  const bool aNearer = Distance(x, y, a.x, a.y) <= Distance(x, y, b.x, b.y);
  const WorkVertex &end = aNearer ? a : b, &other = aNearer ? b : a;
  if (topoengine::DistanceToSegment(other.x, other.y, x, y, end.x, end.y) > tolerance_) return false;
  const size_t r = groups.GroupAt(end.x, end.y);
  if (r == SIZE_MAX) return false;
  const std::span<const Place> ends = groups.Group(r);
  const auto stays = [&](const Place& p) {
    return At(p).anchored || work_[p.feature].input->xyRankWeight > rank || MovedThisPass(moves, p);
  };
  if (std::any_of(ends.begin(), ends.end(), stays) || !GroupAdmits(ends, x, y)) return false;
  for (const Place& p : ends) moves.push_back({p, x, y});
  return true;
}

bool Integrator::PinchesOwnPolygon(const PlaceGroups& groups, std::span<const Place> group, const Place& segment,
                                   const WorkVertex& a, const WorkVertex& b, double x, double y) const {
  const uint32_t n = uint32_t(work_[segment.feature].parts[segment.part].size() - 1);
  const auto beside = [&](const Place& p) {
    return SamePart(p, segment) &&
           (p.index % n == StepRound(segment.index, -1, n) || p.index % n == StepRound(segment.index, 2, n));
  };
  if (work_[segment.feature].input->shape != IntegrationShape::kPolygon ||
      std::none_of(group.begin(), group.end(), [&](const Place& p) { return p.feature == segment.feature; }) ||
      std::any_of(group.begin(), group.end(), beside))
    return false;
  for (const WorkVertex* end : {&a, &b}) {
    const WorkVertex& other = end == &a ? b : a;
    const size_t r = groups.GroupAt(end->x, end->y);
    if (topoengine::DistanceToSegment(x, y, other.x, other.y, end->x, end->y) > tolerance_ ||
        WithinBound(Distance(x, y, end->x, end->y), tolerance_, x, y) || r == SIZE_MAX)
      continue;
    std::vector<Place> both(group.begin(), group.end());
    both.insert(both.end(), groups.Group(r).begin(), groups.Group(r).end());
    double tx = grid_.SnapX((x + end->x) / 2), ty = grid_.SnapY((y + end->y) / 2);
    if (Reconcile(both, nullptr, tx, ty) && !FoldsATip(groups, both, tx, ty)) return true;
  }
  return false;
}

bool Integrator::MeetEndNearPinch(const PlaceGroups& groups, size_t g, const Place& segment, const WorkVertex& a,
                                  const WorkVertex& b, std::vector<Move>& moves) const {
  const std::span<const Place> group = groups.Group(g);
  if (work_[segment.feature].input->shape != IntegrationShape::kPolygon || !OfTheGroup(group, segment)) return false;
  const double x = groups.places[g][0], y = groups.places[g][1];
  for (const WorkVertex* end : {&a, &b}) {
    const WorkVertex& other = end == &a ? b : a;
    if (!WithinBound(Distance(x, y, end->x, end->y), tolerance_, x, y) &&
        topoengine::DistanceToSegment(x, y, other.x, other.y, end->x, end->y) > tolerance_)
      continue;
    const size_t r = groups.GroupAt(end->x, end->y);
    if (r == SIZE_MAX) continue;
    const std::span<const Place> ends = groups.Group(r);
    std::vector<Place> both(group.begin(), group.end());
    both.insert(both.end(), ends.begin(), ends.end());
    double tx = grid_.SnapX((x + end->x) / 2), ty = grid_.SnapY((y + end->y) / 2);
    const bool moved =
        std::any_of(both.begin(), both.end(), [&](const Place& p) { return MovedThisPass(moves, p); });
    if (moved || !Reconcile(both, nullptr, tx, ty) || FoldsATip(groups, both, tx, ty)) continue;
    for (const Place& p : both) moves.push_back({p, tx, ty});
    return true;
  }
  return false;
}

bool Integrator::Reaches(std::span<const Place> group, const Place& segment, double x, double y, double& px,
                         double& py, double& distance) {
  const WorkVertex a = At(segment), b = At({segment.feature, segment.part, segment.index + 1});
  if (Distance(x, y, a.x, a.y) <= tolerance_ || Distance(x, y, b.x, b.y) <= tolerance_) return false;
  const bool rings = work_[segment.feature].input->shape == IntegrationShape::kPolygon;
  if (rings && (KeptOffAtTip(group, segment) || FlattensWideLoop(group, segment) || FoldsAnchoredCorner(segment, x, y)))
    return false;
  std::tie(px, py) = Foot(a, b, x, y);
  distance = Distance(x, y, px, py);
  if (distance <= tolerance_) return true;
  // Also the distance as GEOS reckons it (between the ends by the cross product, exact for places on
  // the grid far more often than by the rounded foot): a vertex at just the tolerance of a segment,
  // put beyond it by the foot's rounding, was left as a near miss. (`distance` stays the foot's,
  // which orders the segments a vertex reaches.)
  return DistanceToSegment(a, b, x, y) <= tolerance_;
}

bool Integrator::NextToTaken(std::span<const std::pair<Place, Insertion>> taken, const Place& segment,
                             std::optional<std::pair<double, double>> at) const {
  return std::any_of(taken.begin(), taken.end(), [&](const auto& put) {
    if (!Neighbours(put.first, segment)) return false;
    if (!at) return true;
    const bool segmentLater = put.first.index + 1 == segment.index || (segment.index == 0 && put.first.index != 1);
    const Place& later = segmentLater ? segment : put.first;
    const Place& earlier = segmentLater ? put.first : segment;
    const WorkVertex& shared = At(later);
    const WorkVertex &next = At({later.feature, later.part, later.index + 1}),
                     &previous = At(earlier), &end = At({earlier.feature, earlier.part, earlier.index + 1});
    if (OneSide(shared, next, previous, end, shared.x, shared.y, at->first, at->second)) return true;
    // Also where it holds for the input segments the two stand for, meeting at the input corner the
    // shared vertex stands for: a corner and its neighbours a cluster moved within the tolerance of
    // their inputs keep the rule they had.
    return InputOneSide(later, At(earlier).source, at->first, at->second) || AnchoredWideCorner(later);
  });
}

bool Integrator::AnchoredWideCorner(const Place& corner) const {
  const WorkVertex& v = At(corner);
  const IntegrationFeature& feature = *work_[corner.feature].input;
  if (!v.anchored || feature.shape != IntegrationShape::kPolygon) return false;
  const std::vector<std::vector<IntegrationVertex>>& rings = feature.Given();
  for (size_t r = 0; r < rings.size(); ++r)
    for (size_t i = 0; i + 1 < rings[r].size(); ++i) {
      const IntegrationVertex& given = rings[r][i];
      const bool here =
          (given.x == v.x && given.y == v.y) || (grid_.SnapX(given.x) == v.x && grid_.SnapY(given.y) == v.y);
      if (here && RingGivenWideAt(feature, corner.feature, r, i, *tips_, settings_)) return true;
    }
  return false;
}

bool Integrator::OneSide(const WorkVertex& a, const WorkVertex& b, const WorkVertex& c, const WorkVertex& d, double cx,
                         double cy, double px, double py) const {
  const auto [sx, sy] = Foot(a, b, px, py);
  const auto [ox, oy] = Foot(c, d, px, py);
  // The points twice the tolerance out from the corner along the two sides, where both reach so far.
  const double out = 2 * tolerance_, along = Distance(cx, cy, b.x, b.y), back = Distance(cx, cy, c.x, c.y);
  const bool wideOut = along >= out && back >= out &&
                       Distance(cx + (b.x - cx) * out / along, cy + (b.y - cy) * out / along,
                                cx + (c.x - cx) * out / back, cy + (c.y - cy) * out / back) > tolerance_;
  return Distance(sx, sy, ox, oy) > tolerance_ || Piece{0, sx, sy, ox, oy}.DistanceTo(cx, cy) <= tolerance_ || wideOut;
}

bool Integrator::InputOneSide(const Place& shared, int32_t before, double px, double py) const {
  const WorkVertex& vertex = At(shared);
  if (vertex.home < 0 || vertex.source < 0 || before < 0) return false;
  const std::vector<IntegrationVertex>& inputs = work_[shared.feature].inputs;
  const auto input = [&](int32_t k) {
    const IntegrationVertex& v = inputs[size_t(k)];
    return WorkVertex{v.x, v.y, v.z, v.m, -1, false, -1};
  };
  const WorkVertex corner = input(vertex.source), end = input(before + 1);
  return SameXY(corner, end) &&
         OneSide(corner, input(vertex.source + 1), input(before), end, corner.x, corner.y, px, py);
}

bool Integrator::Insert(Insertions& found) {
  bool inserted = false;
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // From the last segment of each part to the first, so that the indexes still to visit hold.
  for (size_t stop = found.size(), start = stop; stop > 0; stop = start) {
    const Place segment = found[stop - 1].first;
    while (start > 0 && !(found[start - 1].first < segment)) --start;
    WorkPart& part = work_[segment.feature].parts[segment.part];
    const uint32_t i = segment.index;
    std::vector<Insertion> list;
    list.reserve(stop - start);
    for (size_t k = start; k < stop; ++k) list.push_back(found[k].second);
    std::sort(list.begin(), list.end(), [](const Insertion& a, const Insertion& b) { return a.t < b.t; });
    std::vector<WorkVertex> add;
    for (const Insertion& n : list) {
      if (SameXY(n.vertex, part[i]) || SameXY(n.vertex, part[i + 1])) continue;
      if (std::any_of(add.begin(), add.end(), [&](const WorkVertex& v) { return SameXY(v, n.vertex); })) continue;
      add.push_back(n.vertex);
    }
    if (add.empty()) continue;
    part.insert(part.begin() + i + 1, add.begin(), add.end());
    changed_[segment.feature] = true;
    inserted = true;
  }
  return inserted;
}

bool Integrator::PutOnItsSource(const Place& segment, double x, double y) const {
  return putOnSource_.count({segment.feature, work_[segment.feature].parts[segment.part][segment.index].source, x, y}) > 0;
}

bool Integrator::FirstOnItsSource(const Place& segment, double x, double y) {
  return putOnSource_.insert({segment.feature, At(segment).source, x, y}).second;
}

void Integrator::PutPlacesOnSegments(const std::vector<Place>& segments, const std::vector<Line>& lines,
                                     Insertions& found) {
  struct Reach {
    size_t segment;
    double distance;
    Insertion on;
  };
  const PlaceGroups groups = GroupsByPlace(lines);
  std::map<Place, std::vector<WorkVertex>> bent;
  for (size_t g = 0; g < groups.starts.size(); ++g) {
    const double x = groups.places[g][0], y = groups.places[g][1];
    const std::span<const Place> group = groups.Group(g);
    std::vector<Reach> reached;
    for (size_t s : groups.reaching[g]) {
      double px, py;
      Reach r{s, 0, {}};
      if (!Reaches(group, segments[s], x, y, px, py, r.distance)) continue;
      const WorkVertex a = At(segments[s]), b = At({segments[s].feature, segments[s].part, segments[s].index + 1});
      if (!PointOnSegment(a, b, px, py, r.on.t, r.on.vertex) || !SegmentAdmits(segments[s], x, y) ||
          FartherAlong(group, segments[s], x, y) ||
          (settling_ && !bendPinches_ && PinchesOwnPolygon(groups, group, segments[s], a, b, x, y)))
        continue;
      r.on.vertex.x = x, r.on.vertex.y = y;
      reached.push_back(r);
    }
    const size_t taken = found.size();
    for (const Reach& r : reached) {
      const Place& segment = segments[r.segment];
      const auto nearerTakes = [&](const Reach& o) {
        return o.distance < r.distance && NearerTakesAtTip(segments[o.segment], segment, x, y);
      };
      if (NextToTaken(std::span(found).subspan(taken), segment, std::pair(x, y)) ||
          std::any_of(reached.begin(), reached.end(), nearerTakes) || !FirstOnItsSource(segment, x, y))
        continue;
      found.emplace_back(segment, r.on);
      const bool ring = work_[segment.feature].input->shape == IntegrationShape::kPolygon;
      if (ring && !WithOwnRing(group, segment)) bent[segment].push_back(r.on.vertex);
    }
  }
  if (!bent.empty()) KeepOwnWidth(groups, lines, bent, found);
}

// The segment from `a` to `b` as the places `taken` on it bend it, from end to end.
std::vector<WorkVertex> BentCourse(const WorkVertex& a, const WorkVertex& b, std::vector<WorkVertex> taken) {
  std::sort(taken.begin(), taken.end(), [&](const WorkVertex& p, const WorkVertex& q) {
    return Along(a, b, p.x, p.y) < Along(a, b, q.x, q.y);
  });
  taken.insert(taken.begin(), a);
  taken.push_back(b);
  return taken;
}

// Whether `v`, beyond `tolerance` of the segment from `a` to `b`, lies within it of a leg of the
// segment's bent `course` that it does not end.
bool SwungOnto(const WorkVertex& a, const WorkVertex& b, const std::vector<WorkVertex>& course, const WorkVertex& v,
               double tolerance) {
  if (DistanceToSegment(a, b, v.x, v.y) <= tolerance) return false;
  for (size_t k = 0; k + 1 < course.size(); ++k)
    if (!SameXY(course[k], v) && !SameXY(course[k + 1], v) &&
        DistanceToSegment(course[k], course[k + 1], v.x, v.y) <= tolerance)
      return true;
  return false;
}

// The index of the segments `lines`, made in `index` when first asked.
const BoxIndex& SegmentIndex(std::unique_ptr<BoxIndex>& index, const std::vector<Line>& lines) {
  if (!index) index = std::make_unique<BoxIndex>(BoxesOf(lines));
  return *index;
}

bool Integrator::ClearOfPlaces(const PlaceGroups& groups, const BoxIndex& places,
                               std::span<const std::pair<double, double>> feet, double x, double y) const {
  const auto near = [&](double px, double py) { return Distance(px, py, x, y) <= tolerance_; };
  return !places.Any({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_},
                     [&](size_t q) { return near(groups.places[q][0], groups.places[q][1]); }) &&
         std::none_of(feet.begin(), feet.end(), [&](const auto& f) { return near(f.first, f.second); });
}

bool Integrator::ClearOfSegments(const BoxIndex& index, const std::vector<Line>& lines, const WorkVertex& a,
                                 const WorkVertex& b, double x, double y) const {
  const Piece own{0, a.x, a.y, b.x, b.y};
  return !index.Any({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_}, [&](size_t k) {
    const Piece other{0, lines[k][0], lines[k][1], lines[k][2], lines[k][3]};
    const bool copy = own.HasEnd(other.ax, other.ay) && own.HasEnd(other.bx, other.by);
    return !copy && !SegmentsSurelyCross(a.x, a.y, b.x, b.y, other.ax, other.ay, other.bx, other.by) &&
           other.DistanceTo(x, y) <= tolerance_;
  });
}

size_t Integrator::NearestOfRing(const PlaceGroups& groups, const BoxIndex& places, const Place& segment, double x,
                                 double y) const {
  size_t nearest = SIZE_MAX;
  double distance = HUGE_VAL;
  places.Visit({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_}, [&](size_t q) {
    const double d = Distance(groups.places[q][0], groups.places[q][1], x, y);
    if (d <= tolerance_ && d < distance && WithOwnRing(groups.Group(q), segment)) nearest = q, distance = d;
  });
  return nearest;
}

void Integrator::KeepOwnWidth(const PlaceGroups& groups, const std::vector<Line>& lines,
                              const std::map<Place, std::vector<WorkVertex>>& bent, Insertions& found) {
  const BoxIndex places(groups.Boxes());
  std::unique_ptr<BoxIndex> segmentIndex;  // made when first asked
  std::vector<std::pair<double, double>> feet;
  for (const auto& [segment, taken] : bent) {
    const WorkVertex &a = At(segment), &b = At({segment.feature, segment.part, segment.index + 1});
    const std::vector<WorkVertex> course = BentCourse(a, b, taken);
    const Piece piece{0, a.x, a.y, b.x, b.y};
    places.Visit(piece.Bounds(2 * tolerance_), [&](size_t q) {
      for (const Place& v : groups.Group(q)) {
        if (!SamePart(v, segment) || !SwungOnto(a, b, course, At(v), tolerance_) || At(v).home < 0 ||
            HomeGivenNarrow(v))
          continue;
        const auto [fx, fy] = Foot(a, b, At(v).x, At(v).y);
        Insertion foot;
        if (!PointOnSegment(a, b, fx, fy, foot.t, foot.vertex) || SameXY(foot.vertex, a) || SameXY(foot.vertex, b) ||
            !SegmentAdmits(segment, foot.vertex.x, foot.vertex.y))
          continue;
        const double x = foot.vertex.x, y = foot.vertex.y;
        if (ClearOfPlaces(groups, places, feet, x, y) &&
            ClearOfSegments(SegmentIndex(segmentIndex, lines), lines, a, b, x, y) && FirstOnItsSource(segment, x, y)) {
          feet.emplace_back(x, y);
          found.emplace_back(segment, foot);
          continue;
        }
        // Else through the nearest place of the ring within the tolerance of the point, which the
        // segment may take.
        const size_t through = NearestOfRing(groups, places, segment, x, y);
        if (through == SIZE_MAX) continue;
        const double tx = groups.places[through][0], ty = groups.places[through][1];
        Insertion on;
        if ((tx == a.x && ty == a.y) || (tx == b.x && ty == b.y) || DistanceToSegment(a, b, tx, ty) > tolerance_ ||
            !SegmentAdmits(segment, tx, ty) || !PointOnSegment(a, b, tx, ty, on.t, on.vertex) ||
            !FirstOnItsSource(segment, tx, ty))
          continue;
        on.vertex.x = tx, on.vertex.y = ty;
        found.emplace_back(segment, on);
      }
    });
  }
}

bool Integrator::NearerTakesAtTip(const Place& nearer, const Place& farther, double x, double y) const {
  if (!Neighbours(nearer, farther) || PutOnItsSource(nearer, x, y)) return false;
  const std::pair<Place, Insertion> put{nearer, Insertion{}};
  if (!NextToTaken(std::span(&put, 1), farther, std::pair(x, y))) return false;
  // By index, not NextRound: of a path's two segments, the first does not come after the last.
  const bool fartherLater = nearer.index + 1 == farther.index || (farther.index == 0 && nearer.index != 1);
  const Place& later = fartherLater ? farther : nearer;
  const WorkVertex &corner = At(later), &next = At({later.feature, later.part, later.index + 1});
  const WorkVertex &nearerEnd = fartherLater ? At(nearer) : next, &fartherEnd = fartherLater ? next : At(farther);
  return Distance(x, y, corner.x, corner.y) <= 2 * tolerance_ &&
         topoengine::DistanceToSegment(x, y, nearerEnd.x, nearerEnd.y, fartherEnd.x, fartherEnd.y) > tolerance_;
}

// The crossings are looked for once the places are in: a place put on a segment within the
// tolerance of it bends the segment a rounding toward the place, and two segments both leaving the
// place share that end, where before the rest of one would cross the other a little further on, at
// a small angle beyond the tolerance, and the next pass would put that crossing in, and so on along
// two lines that run within the tolerance of each other.
bool Integrator::PutOnSegments() {
  bool inserted = false;
  for (const bool crossings : {false, true}) {
    const std::vector<Place> segments = Segments();
    const std::vector<Line> lines = LinesOf(segments);
    Insertions found;
    if (crossings) PutNewCrossings(segments, lines, found);
    else PutPlacesOnSegments(segments, lines, found);
    inserted = Insert(found) || inserted;
    CloseRings();
  }
  return inserted;
}

}  // namespace feature_integration_detail

}  // namespace topoengine
