#include "topoengine/lines_on_targets.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// The distance from (x, y) to `t`, reckoned as GEOS reckons a point's distance to a segment, so that
// a vertex of linework lies within a tolerance of a target here exactly when a point there does for
// the point rules.
double DistanceTo(const Segment& t, double x, double y) {
  const auto apart = [&](double px, double py) { return std::sqrt((x - px) * (x - px) + (y - py) * (y - py)); };
  if (!HasLength(t)) return apart(t.x0, t.y0);
  const double dx = t.x1 - t.x0, dy = t.y1 - t.y0, squared = dx * dx + dy * dy;
  const double along = ((x - t.x0) * dx + (y - t.y0) * dy) / squared;
  if (along <= 0) return apart(t.x0, t.y0);
  if (along >= 1) return apart(t.x1, t.y1);
  return std::fabs(((t.y0 - y) * dx - (t.x0 - x) * dy) / squared) * std::sqrt(squared);
}

// The rounding of the coordinates of `s`: 64 units in the last place of the largest of them. A vertex
// computed where two segments cross lies within about one of each (its coordinates rounded), and
// its distance from a line is reckoned in doubles within a few more; a tolerance is at least a
// billionth of the coordinates, far above.
double RoundingOf(const Segment& s) {
  const double largest = std::max({std::fabs(s.x0), std::fabs(s.y0), std::fabs(s.x1), std::fabs(s.y1)});
  return 0x1p-46 * largest + std::numeric_limits<double>::min();
}

// Whether (x, y) lies within `rounding` of the line through `s` (of some length).
bool OnLineOf(const Segment& s, double x, double y, double rounding) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  return std::fabs(dx * (y - s.y0) - dy * (x - s.x0)) <= rounding * std::hypot(dx, dy);
}

// The place of (x, y) projected on `s` (0 at its start, 1 at its end), with the point itself; its
// start and end exactly.
LinesOnTargets::Cut PlaceOn(const Segment& s, double x, double y) {
  if (x == s.x0 && y == s.y0) return {0, x, y};
  if (x == s.x1 && y == s.y1) return {1, x, y};
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  return {((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), x, y};
}

using Cut = LinesOnTargets::Cut;

// Adds the stretch of `s` (of some length) that `t` lies along to `stretches`: when the ends of one
// lie on the line of the other within the rounding of their coordinates (a vertex computed where two
// lines cross lies on each only so far), the stretch between the places of the ends of `t`. A
// segment that crosses `s` does not lie along it, whatever its nearness to one end of it.
void AddStretchAlong(const Segment& s, const Segment& t, std::vector<std::pair<Cut, Cut>>& stretches) {
  if (!HasLength(t)) return;
  const double rounding = std::max(RoundingOf(s), RoundingOf(t));
  if (!(OnLineOf(t, s.x0, s.y0, rounding) && OnLineOf(t, s.x1, s.y1, rounding)) &&
      !(OnLineOf(s, t.x0, t.y0, rounding) && OnLineOf(s, t.x1, t.y1, rounding)))
    return;
  Cut a = PlaceOn(s, t.x0, t.y0), b = PlaceOn(s, t.x1, t.y1);
  if (a.at > b.at) std::swap(a, b);
  if (a.at < 0) a = {0, s.x0, s.y0};
  if (b.at > 1) b = {1, s.x1, s.y1};
  if (a.at < b.at) stretches.emplace_back(a, b);
}

// The ends of `stretches` joined where they meet: in pairs, ascending, apart.
std::vector<Cut> Joined(std::vector<std::pair<Cut, Cut>>& stretches) {
  std::sort(stretches.begin(), stretches.end(), [](const auto& p, const auto& q) { return p.first.at < q.first.at; });
  std::vector<Cut> cuts;
  for (const auto& [a, b] : stretches) {
    if (!cuts.empty() && a.at <= cuts.back().at) {
      if (b.at > cuts.back().at) cuts.back() = b;
      continue;
    }
    cuts.push_back(a), cuts.push_back(b);
  }
  return cuts;
}

// Appends to `into` the pieces of `s` between the pairs of `cuts` (on) or outside them (off), each
// ending at the points of its cuts.
void CutInto(const Segment& s, const std::vector<Cut>& cuts, bool on, std::vector<Segment>& into) {
  const auto add = [&](const Cut& from, const Cut& to) {
    if (to.at <= from.at) return;
    Segment& piece = into.emplace_back(s);
    piece.x0 = from.x, piece.y0 = from.y, piece.x1 = to.x, piece.y1 = to.y;
  };
  if (on) {
    for (size_t k = 0; k < cuts.size(); k += 2) add(cuts[k], cuts[k + 1]);
    return;
  }
  Cut from{0, s.x0, s.y0};
  for (size_t k = 0; k < cuts.size(); k += 2) add(from, cuts[k]), from = cuts[k + 1];
  add(from, {1, s.x1, s.y1});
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

// The feature's segments, group by group (MeetingGroups): each segment cut where the targets lying
// along it begin and end (Along), its pieces on (or off) them kept but for their stretches along
// pieces kept before them in the group (the feature over itself within the rounding), and the
// pieces of a group of more than one segment united by GEOS (noded where they cross, once where
// they overlap, as the overlay of the whole feature nodes them). Targets that cross a segment meet
// it at a point at most, which the merged lines pass through; the groups meet at most at shared
// ends, where the overlay of the whole feature puts no vertex either.
OwnedGeometry LinesOnTargets::Pieces(bool on) const {
  if (targets_.empty())  // GEOS answers the feature as it is, not noded
    return on ? Collect(context_, {}) : Collect(context_, Members(context_, lines_, 1));
  const std::vector<Segment> segments = SegmentsOf(context_, lines_);
  std::vector<OwnedGeometry> pieces;
  std::vector<Segment> kept, own;
  std::vector<std::pair<Cut, Cut>> stretches;
  for (const std::vector<size_t>& group : MeetingGroups(segments)) {
    kept.clear();
    for (size_t i : group) {
      const Segment& s = segments[i];
      if (!HasLength(s)) {
        if (!on) kept.push_back(s);  // the overlay leaves nothing of it but where it touches others
        continue;
      }
      own.clear();
      CutInto(s, Along(s), on, group.size() == 1 ? kept : own);
      const size_t before = kept.size();
      for (const Segment& piece : own) {
        stretches.clear();
        for (size_t k = 0; k < before; ++k) AddStretchAlong(piece, kept[k], stretches);
        CutInto(piece, Joined(stretches), false, kept);
      }
    }
    if (kept.empty()) continue;
    if (group.size() == 1 && HasLength(kept[0])) {  // the pieces of one segment meet nowhere
      for (const Segment& piece : kept) pieces.push_back(LineOf(context_, piece));
      continue;
    }
    OwnedGeometry united = Own(context_, GEOSUnaryUnion_r(context_, LinesOf(context_, kept).get()));
    for (OwnedGeometry& piece : CopyAll(context_, Members(context_, united.get(), 1))) pieces.push_back(std::move(piece));
  }
  std::vector<const GEOSGeometry*> raw;
  for (const OwnedGeometry& piece : pieces) raw.push_back(piece.get());
  return Collect(context_, raw);
}

std::vector<Cut> LinesOnTargets::Along(const Segment& s) const {
  std::vector<std::pair<Cut, Cut>> stretches;
  const double reach = RoundingOf(s);
  index_->Visit({s.MinX() - reach, s.MinY() - reach, s.MaxX() + reach, s.MaxY() + reach},
                [&](size_t j) { AddStretchAlong(s, targets_[j], stretches); });
  return Joined(stretches);
}

bool LinesOnTargets::Reaches(const GEOSGeometry* piece, double tolerance) const {
  std::vector<size_t> near;
  std::vector<std::pair<double, double>> within;
  const auto reaches = [&](double x, double y) {
    for (size_t j : near)
      if (DistanceTo(targets_[j], x, y) <= tolerance) return true;
    return false;
  };
  for (const Segment& s : SegmentsOf(context_, piece)) {
    // The box a rounding wider than the tolerance, so that no target within it of a vertex by the
    // distance reckoned is missed.
    const double rounding = RoundingOf(s), reach = tolerance + rounding;
    index_->Query({s.MinX() - reach, s.MinY() - reach, s.MaxX() + reach, s.MaxY() + reach}, near);
    if (!reaches(s.x0, s.y0) || !reaches(s.x1, s.y1)) return false;
    if (!HasLength(s)) continue;
    // Between its vertices: the stretches of the segment within the tolerance of each target near it;
    // a gap between them no wider than the rounding of the coordinates is the rounding's, and a
    // wider one is beyond when its middle is.
    within.clear();
    for (size_t j : near) within.push_back(StretchWithin(s, targets_[j], tolerance));
    const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    for (const auto& [from, to] : Gaps(within)) {
      const double middle = (from + to) / 2;
      if ((to - from) * length > rounding && !reaches(s.x0 + (s.x1 - s.x0) * middle, s.y0 + (s.y1 - s.y0) * middle))
        return false;
    }
  }
  return true;
}

}  // namespace topoengine::rules
