#include "topoengine/lines_on_targets.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "topoengine/line_self_intersections.h"

namespace topoengine::rules {

namespace lines_on_targets_detail {

bool HasLength(const Segment& s) { return s.x0 != s.x1 || s.y0 != s.y1; }

// The stretch [low, high] of `s` (of some length; 0 at its start, 1 at its end) within `r` of
// segment `t`; low > high when none. The points within `r` of `t` make a convex capsule (a disk about
// each end and the band between), which meets the line of `s` in one stretch: from the lowest to
// the highest of the three.
std::pair<double, double> StretchWithin(const Segment& s, const Segment& t, double r) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, squared = dx * dx + dy * dy;
  double low = HUGE_VAL, high = -HUGE_VAL;
  const auto take = [&](double from, double to) {
    if (from <= to) low = std::min(low, from), high = std::max(high, to);
  };
  for (const auto& [cx, cy] : {std::pair{t.x0, t.y0}, std::pair{t.x1, t.y1}}) {
    const double fx = s.x0 - cx, fy = s.y0 - cy;
    const double b = fx * dx + fy * dy, c = fx * fx + fy * fy - r * r, discriminant = b * b - squared * c;
    if (discriminant >= 0) take((-b - std::sqrt(discriminant)) / squared, (-b + std::sqrt(discriminant)) / squared);
  }
  // The band: the point's place along `t` within [0, 1] and its distance across within r, both linear
  // in the place along `s`.
  const double ex = t.x1 - t.x0, ey = t.y1 - t.y0, length = std::hypot(ex, ey);
  if (length == 0) return {std::max(low, 0.0), std::min(high, 1.0)};
  const double gx = s.x0 - t.x0, gy = s.y0 - t.y0;
  double from = 0, to = 1;
  const auto keep = [&](double value, double slope, double least, double most) {
    if (slope == 0) {
      if (value < least || value > most) from = 1, to = 0;
      return;
    }
    const double a = (least - value) / slope, b = (most - value) / slope;
    from = std::max(from, std::min(a, b)), to = std::min(to, std::max(a, b));
  };
  keep((gx * ex + gy * ey) / (length * length), (dx * ex + dy * ey) / (length * length), 0, 1);
  keep((gx * ey - gy * ex) / length, (dx * ey - dy * ex) / length, -r, r);
  take(from, to);
  return {std::max(low, 0.0), std::min(high, 1.0)};
}

// The stretches of [0, 1] that `stretches` leave uncovered.
std::vector<std::pair<double, double>> Gaps(std::vector<std::pair<double, double>>& stretches) {
  std::sort(stretches.begin(), stretches.end());
  std::vector<std::pair<double, double>> gaps;
  double reached = 0;
  for (const auto& [low, high] : stretches) {
    if (low > high) continue;
    if (low > reached) gaps.emplace_back(reached, low);
    reached = std::max(reached, high);
  }
  if (reached < 1) gaps.emplace_back(reached, 1);
  return gaps;
}

// The stretch [from, to] of `s`.
Segment Stretch(const Segment& s, double from, double to) {
  Segment part = s;
  part.x0 = s.x0 + (s.x1 - s.x0) * from, part.y0 = s.y0 + (s.y1 - s.y0) * from;
  part.x1 = s.x0 + (s.x1 - s.x0) * to, part.y1 = s.y0 + (s.y1 - s.y0) * to;
  return part;
}

}  // namespace lines_on_targets_detail

using namespace lines_on_targets_detail;

LinesOnTargets::LinesOnTargets(GEOSContextHandle_t context, const GEOSGeometry* lines)
    : context_(context), lines_(lines) {}

void LinesOnTargets::SetTargets(const std::vector<const GEOSGeometry*>& targets) {
  targets_.clear();
  for (const GEOSGeometry* target : targets) {
    const size_t parts = targets_.empty() ? 0 : targets_.back().part + 1;
    for (Segment& s : SegmentsOf(context_, target)) targets_.push_back(s), targets_.back().part += parts;
  }
  std::vector<Box> boxes;
  boxes.reserve(targets_.size());
  for (const Segment& s : targets_) boxes.push_back(BoxOf(s));
  index_ = std::make_unique<BoxIndex>(boxes);
}

OwnedGeometry LinesOnTargets::Off() const { return Pieces(false); }
OwnedGeometry LinesOnTargets::On() const { return Pieces(true); }

// The feature's segments are overlaid group by group (MeetingGroups), each group with the target
// segments that may lie on one of its segments' lines: both ends on the line (as GEOS's noding tells
// it, which SideOf answering 0 includes). Other targets cross a segment at a point at most, which the
// merged lines pass through; the groups meet at most at shared ends, where the overlay of the whole
// feature puts no vertex either.
OwnedGeometry LinesOnTargets::Pieces(bool on) const {
  if (targets_.empty())  // GEOS answers the feature as it is, not noded
    return on ? Collect(context_, {}) : Collect(context_, Members(context_, lines_, 1));
  const std::vector<Segment> segments = SegmentsOf(context_, lines_);
  std::vector<OwnedGeometry> pieces;
  std::vector<size_t> onLine;
  for (const std::vector<size_t>& group : MeetingGroups(segments)) {
    std::vector<Segment> members;
    onLine.clear();
    for (size_t i : group) {
      const Segment& s = members.emplace_back(segments[i]);
      index_->Visit(BoxOf(s), [&](size_t j) {
        const Segment& t = targets_[j];
        if (SideOf(s, t.x0, t.y0) == 0 && SideOf(s, t.x1, t.y1) == 0) onLine.push_back(j);
      });
    }
    if (onLine.empty() && (on || (members.size() == 1 && HasLength(members[0])))) {
      if (!on) pieces.push_back(LineOf(context_, members[0]));
      continue;
    }
    std::sort(onLine.begin(), onLine.end());
    onLine.erase(std::unique(onLine.begin(), onLine.end()), onLine.end());
    std::vector<Segment> targets;
    for (size_t j : onLine) targets.push_back(targets_[j]);
    OwnedGeometry lines = LinesOf(context_, members);
    OwnedGeometry result =
        Own(context_, targets.empty() ? GEOSUnaryUnion_r(context_, lines.get())  // noded as the overlay nodes it
                      : on            ? GEOSIntersection_r(context_, lines.get(), LinesOf(context_, targets).get())
                                      : GEOSDifference_r(context_, lines.get(), LinesOf(context_, targets).get()));
    for (OwnedGeometry& piece : CopyAll(context_, Members(context_, result.get(), 1))) pieces.push_back(std::move(piece));
  }
  std::vector<const GEOSGeometry*> raw;
  for (const OwnedGeometry& piece : pieces) raw.push_back(piece.get());
  return Collect(context_, raw);
}

bool LinesOnTargets::Reaches(const GEOSGeometry* piece, double tolerance) const {
  const double inside = 0.98 * tolerance, outside = 1.02 * tolerance;
  std::vector<std::pair<double, double>> within, beyond;
  for (const Segment& s : SegmentsOf(context_, piece)) {
    if (!HasLength(s)) {
      if (!BufferCovers(s, tolerance)) return false;
      continue;
    }
    within.clear(), beyond.clear();
    index_->Visit({s.MinX() - outside, s.MinY() - outside, s.MaxX() + outside, s.MaxY() + outside}, [&](size_t j) {
      within.push_back(StretchWithin(s, targets_[j], inside));
      beyond.push_back(StretchWithin(s, targets_[j], outside));
    });
    if (!Gaps(beyond).empty()) return false;
    for (const auto& [from, to] : Gaps(within))
      if (!BufferCovers(Stretch(s, from, to), tolerance)) return false;
  }
  return true;
}

bool LinesOnTargets::BufferCovers(const Segment& s, double tolerance) const {
  // The runs are cut at a box half a tolerance wider than the reach of their buffer about `s`, so
  // that the caps of their cut ends stay off it (and the segments meeting at a point beyond it, the
  // centre of a star of lines, are cut apart).
  const double reach = 1.5 * tolerance;
  const Box box{s.MinX() - reach, s.MinY() - reach, s.MaxX() + reach, s.MaxY() + reach};
  std::vector<size_t> near = index_->Query(box);
  std::sort(near.begin(), near.end());  // along the parts, in order
  std::vector<OwnedGeometry> runs;
  for (size_t k = 0; k < near.size();) {
    size_t stop = k + 1;
    while (stop < near.size() && near[stop] == near[stop - 1] + 1 && targets_[near[stop]].part == targets_[near[k]].part) ++stop;
    std::vector<Segment> run;
    for (size_t m = k; m < stop; ++m) run.push_back(targets_[near[m]]);
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, unsigned(run.size() + 1), 2);
    if (!sequence) throw GeometryFailure();
    for (size_t m = 0; m < run.size(); ++m) GEOSCoordSeq_setXY_r(context_, sequence, unsigned(m), run[m].x0, run[m].y0);
    GEOSCoordSeq_setXY_r(context_, sequence, unsigned(run.size()), run.back().x1, run.back().y1);
    runs.push_back(Own(context_, GEOSGeom_createLineString_r(context_, sequence)));
    k = stop;
  }
  std::vector<const GEOSGeometry*> raw;
  for (const OwnedGeometry& run : runs) raw.push_back(run.get());
  OwnedGeometry cut = Own(context_, GEOSClipByRect_r(context_, Collect(context_, raw).get(), box.xmin, box.ymin, box.xmax, box.ymax));
  OwnedGeometry grown = Own(context_, GEOSBuffer_r(context_, cut.get(), tolerance, 8));
  const char covered = GEOSCovers_r(context_, grown.get(), LineOf(context_, s).get());
  if (covered == 2) throw GeometryFailure();
  return covered == 1;
}

}  // namespace topoengine::rules
