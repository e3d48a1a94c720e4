#include "topoengine/integrator.h"

#include "topoengine/near_points.h"

namespace topoengine {

namespace feature_integration_detail {

std::vector<BoxEnds> Integrator::MergingEndsOf(const std::vector<Place>& segments) {
  // By feature, part and vertex: the number of the cluster without anchors it belongs to.
  std::vector<std::vector<std::vector<uint32_t>>> clusterOf(work_.size());
  for (size_t f = 0; f < work_.size(); ++f)
    for (const WorkPart& part : work_[f].parts) clusterOf[f].emplace_back(part.size(), BoxEnds::kNoEnd);
  uint32_t number = 0;
  for (const std::vector<Place>& members : Clusters()) {
    if (std::any_of(members.begin(), members.end(), [&](const Place& p) { return At(p).anchored; })) continue;
    for (const Place& p : members) clusterOf[p.feature][p.part][p.index] = number;
    ++number;
  }
  std::vector<BoxEnds> merging;
  merging.reserve(segments.size());
  for (const Place& s : segments) {
    const std::vector<uint32_t>& part = clusterOf[s.feature][s.part];
    // A ring's closing vertex is its first.
    const bool closing = work_[s.feature].input->shape == IntegrationShape::kPolygon && s.index + 2 == part.size();
    merging.push_back({part[s.index], part[closing ? 0 : s.index + 1]});
  }
  return merging;
}

// The rounded crossing where it lies beyond the tolerance of every vertex (`crowded` false) and both
// segments admit it. Else the nearest other corner of the grid cell around the crossing that does:
// a crossing rounded off the reach of a segment that drifted to the edge of its bound, or onto a
// vertex beyond the tolerance of the crossing itself, would stay for the next integration to meet.
// Else the nearest point toward both sources' reach that both admit, within the tolerance of the
// crossing and beyond that of every vertex: passed over, the two rings would stay crossing with no
// vertex there.
template <class Crowded>
bool Integrator::CrossingPlace(const Place& s, const Place& o, double x, double y, Crowded&& crowded, double& px,
                               double& py) const {
  const auto admitted = [&](double cx, double cy) {
    return area_.Covers(cx, cy) && !crowded(cx, cy) && SegmentAdmits(s, cx, cy) && SegmentAdmits(o, cx, cy);
  };
  px = grid_.SnapX(x), py = grid_.SnapY(y);
  if (admitted(px, py)) return true;
  if (crowded(x, y)) return false;
  const double step = grid_.Step(), sx = px, sy = py;
  double best = std::numeric_limits<double>::infinity();
  for (const double cx : {sx, grid_.SnapX(sx - step), grid_.SnapX(sx + step)})
    for (const double cy : {sy, grid_.SnapY(sy - step), grid_.SnapY(sy + step)}) {
      const double d = Distance(cx, cy, x, y);
      if (d < best && std::abs(cx - x) < step && std::abs(cy - y) < step && admitted(cx, cy))
        best = d, px = cx, py = cy;
    }
  if (best < std::numeric_limits<double>::infinity()) return true;
  double cx = sx, cy = sy;
  for (int round = 0; round < 4; ++round) {
    if (!Reconcile({}, &s, cx, cy) || !Reconcile({}, &o, cx, cy)) return false;
    if (SegmentAdmits(s, cx, cy)) break;
  }
  if (Distance(cx, cy, x, y) > tolerance_ || !admitted(cx, cy)) return false;
  px = cx, py = cy;
  return true;
}

void Integrator::FindCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Insertions& found) {
  // Two segments that share an end meet, if at all, at an end of one of them (the shared one, or
  // where they overlap on one line), which is no crossing: they are passed over, so that the
  // segments of a vertex of many (the centre of a star of lines) cost nothing each. Of the others,
  // those surely apart go before GEOS: long segments side by side (the spokes of a fan far from its
  // centre) have boxes that meet by the thousand and lines that never do.
  std::vector<BoxEnds> merging;  // MergingEndsOf, when first asked
  VisitCrossings(segments, lines, [&](size_t s, size_t o, const WorkVertex& a0, const WorkVertex& a1,
                                      const WorkVertex& b0, const WorkVertex& b1, double x, double y) {
    // A crossing near an end is a vertex near a segment: SnapVerticesToSegments takes it, unless
    // every end near it is a path's vertex at a vertex of a ring that keeps off the other segment,
    // its next but one (a road ending at or passing through a corner of a wedge, crossing the
    // wedge's far side near the corner): the crossing then goes in here, or the next integration
    // would put it in.
    if (AnEndTakes(segments[s], segments[o], a0, a1, b0, b1, x, y)) return;
    // Segments whose ends merge in this pass come to share an end, and their crossing goes with
    // it: put on both, it would lie off both once the ends had merged (spokes leaving points
    // within the tolerance of each other cross far out), and be crossed again pass after pass.
    // The clusters are found once a pass meets a crossing: most later passes meet none.
    if (merging.empty()) merging = MergingEndsOf(segments);
    if (merging[s].SharesWith(merging[o])) return;
    Insertion onA, onB;
    double px, py;
    if (!PointOnSegment(a0, a1, x, y, onA.t, onA.vertex) || !PointOnSegment(b0, b1, x, y, onB.t, onB.vertex) ||
        !CrossingPlace(segments[s], segments[o], x, y, [](double, double) { return false; }, px, py))
      return;
    onA.vertex.x = onB.vertex.x = px, onA.vertex.y = onB.vertex.y = py;
    found.emplace_back(segments[s], onA);
    found.emplace_back(segments[o], onB);
  });
}

// SegmentsExactlyOnOneLine of `a` and `b`. Such segments meet, if at all, along their overlap,
// whose ends are ends of theirs: never at a crossing of their own, which is a point beyond the
// tolerance of every end. Parts overlapping on one line by the thousand would otherwise all be
// asked of each other through GEOS.
bool ExactlyOnOneLine(GEOSContextHandle_t h, const Line& a, const Line& b) {
  bool failed = false;
  const bool on = SegmentsExactlyOnOneLine(h, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], failed);
  if (failed) throw GeosFailed{};
  return on;
}

template <class Visitor>
void Integrator::VisitCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines, Visitor&& visit) {
  const CandidateCache::Lists candidates = crossing_.Find(lines, lines, [&](const Line& a, const Line& b) {
    return !SegmentsSurelyApart(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]) && !ExactlyOnOneLine(h_, a, b);
  });
  for (size_t s = 0; s < segments.size(); ++s) {
    const WorkVertex a0 = At(segments[s]), a1 = At({segments[s].feature, segments[s].part, segments[s].index + 1});
    for (size_t o : candidates[s]) {
      if (o <= s) continue;
      const WorkVertex b0 = At(segments[o]), b1 = At({segments[o].feature, segments[o].part, segments[o].index + 1});
      double x, y;
      const int meets = GEOSSegmentIntersection_r(h_, a0.x, a0.y, a1.x, a1.y, b0.x, b0.y, b1.x, b1.y, &x, &y);
      if (meets == 0) throw GeosFailed{};
      if (meets == 1) visit(s, o, a0, a1, b0, b1, x, y);
    }
  }
}

std::vector<Line> Integrator::LinesOf(const std::vector<Place>& segments) {
  std::vector<Line> lines;
  lines.reserve(segments.size());
  for (const Place& s : segments) {
    const WorkVertex a = At(s), b = At({s.feature, s.part, s.index + 1});
    lines.push_back({a.x, a.y, b.x, b.y});
  }
  return lines;
}

bool Integrator::Crack() {
  foldLeft_ = false;
  const std::vector<Place> segments = Segments();
  const std::vector<Line> lines = LinesOf(segments);
  Insertions found;
  std::vector<Move> moves;
  FindCrossings(segments, lines, found);
  SnapVerticesToSegments(segments, lines, found, moves);
  for (const Move& move : moves) {
    At(move.vertex).x = move.x, At(move.vertex).y = move.y;
    changed_[move.vertex.feature] = true;
  }
  CloseRings();
  const bool inserted = Insert(found);
  return inserted || !moves.empty();
}

void Integrator::PutNewCrossings(const std::vector<Place>& segments, const std::vector<Line>& lines,
                                 Insertions& found) {
  // A crossing within the tolerance of a vertex is that vertex near both segments
  // (PutPlacesOnSegments); the others become places of their own, each beyond the tolerance of the
  // vertices and of the crossings taken before it, or, where none is, a vertex near both (atVertex).
  std::vector<Box> boxes;
  for (const WorkFeature& f : work_)
    for (const WorkPart& part : f.parts)
      for (const WorkVertex& v : part) boxes.push_back({v.x, v.y, v.x, v.y});
  const BoxIndex vertices(boxes);
  NearPoints taken(tolerance_);
  const auto crowded = [&](double x, double y) {
    return vertices.Any({x - tolerance_, y - tolerance_, x + tolerance_, y + tolerance_},
                        [&](size_t k) { return Distance(boxes[k].xmin, boxes[k].ymin, x, y) <= tolerance_; }) ||
           taken.AnyWithin(x, y);
  };
  // A path's vertex (its end or one it passes through) at a ring's vertex that keeps off the segment
  // it crosses within the tolerance of that vertex (a road ending at or passing through a corner of a
  // wedge narrower than the tolerance there, crossing its far side), where no other end near the
  // crossing takes it (AnEndTakes): the crossed segment takes the vertex's place, which folds the
  // wedge's tip into a spike, as the passes' crossing merging with the vertex does; passed over, the
  // crossing would stay for the next integration to put in and merge with the vertex, which moved
  // it. Where the wedge's own tip lies within the tolerance of the crossing, the tip meets the path
  // instead (PutPlacesOnSegments), and keeps its corner.
  const auto foldsAt = [&](const WorkVertex& e, size_t own, bool last, size_t other, double x, double y,
                           Insertion& on) {
    if (Distance(e.x, e.y, x, y) > tolerance_ || !PathKeptOff(e, segments[own], last, segments[other]))
      return false;
    const WorkVertex &a = At(segments[other]), &b = At({segments[other].feature, segments[other].part,
                                                         segments[other].index + 1});
    if (!PointOnSegment(a, b, e.x, e.y, on.t, on.vertex) || !SegmentAdmits(segments[other], e.x, e.y)) return false;
    on.vertex.x = e.x, on.vertex.y = e.y;
    return FirstOnItsSource(segments[other], e.x, e.y);
  };
  // A crossing beyond the tolerance of every vertex that has no place of its own (every point near it
  // that both segments admit lies within the tolerance of a vertex: CrossingPlace) becomes the nearest
  // vertex within two tolerances of it that lies within the tolerance of either segment (an end of
  // one, or a vertex beside them) and that both admit: the segments bend through it. Dropped, the
  // crossing would stay for the next integration to put in past the bound.
  const auto atVertex = [&](size_t s, size_t o, const WorkVertex& a0, const WorkVertex& a1, const WorkVertex& b0,
                            const WorkVertex& b1, double x, double y, double& px, double& py) {
    if (crowded(x, y)) return false;
    double nearest = 2 * tolerance_;
    bool met = false;
    vertices.Visit({x - nearest, y - nearest, x + nearest, y + nearest}, [&](size_t k) {
      const double vx = boxes[k].xmin, vy = boxes[k].ymin, d = Distance(vx, vy, x, y);
      if (d > nearest || std::min(DistanceToSegment(a0, a1, vx, vy), DistanceToSegment(b0, b1, vx, vy)) > tolerance_ ||
          !SegmentAdmits(segments[s], vx, vy) || !SegmentAdmits(segments[o], vx, vy) || taken.AnyWithin(vx, vy))
        return;
      nearest = d, px = vx, py = vy, met = true;
    });
    return met;
  };
  VisitCrossings(segments, lines, [&](size_t s, size_t o, const WorkVertex& a0, const WorkVertex& a1,
                                      const WorkVertex& b0, const WorkVertex& b1, double x, double y) {
    Insertion onA, onB;
    double px, py;
    if (!AnEndTakes(segments[s], segments[o], a0, a1, b0, b1, x, y)) {
      if (foldsAt(a0, s, false, o, x, y, onB) || foldsAt(a1, s, true, o, x, y, onB)) {
        found.emplace_back(segments[o], onB);
        return;
      }
      if (foldsAt(b0, o, false, s, x, y, onA) || foldsAt(b1, o, true, s, x, y, onA)) {
        found.emplace_back(segments[s], onA);
        return;
      }
    }
    const bool own = CrossingPlace(segments[s], segments[o], x, y, crowded, px, py);
    if (!own && !atVertex(s, o, a0, a1, b0, b1, x, y, px, py)) return;
    const double tx = own ? x : px, ty = own ? y : py;
    if (!PointOnSegment(a0, a1, tx, ty, onA.t, onA.vertex) || !PointOnSegment(b0, b1, tx, ty, onB.t, onB.vertex))
      return;
    onA.vertex.x = onB.vertex.x = px, onA.vertex.y = onB.vertex.y = py;
    taken.Add(px, py);
    FirstOnItsSource(segments[s], onA.vertex.x, onA.vertex.y);
    FirstOnItsSource(segments[o], onB.vertex.x, onB.vertex.y);
    found.emplace_back(segments[s], onA);
    found.emplace_back(segments[o], onB);
  });
}

}  // namespace feature_integration_detail

}  // namespace topoengine
