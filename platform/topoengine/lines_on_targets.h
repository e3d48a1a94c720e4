// LinesOnTargets: the linework of one feature against the linework of the features near it, segment
// by segment, for the rules whose lines must, or must not, lie on others (rule_checks.cpp). GEOS's
// overlay of a whole feature nodes every pair of its segments that meet, so that a line of many
// parts meeting at one point costs the square of their count (and its buffer by the tolerance
// far more). Here each segment is cut where the target segments lying along it begin and end, and
// whether a piece lies within the tolerance of the targets is told from its distances to the target
// segments near it.
//
// The answers are those of the overlay of the whole feature on a grid just coarser than the
// rounding (RoundingOf: the block's grid, or that of the coordinates): a segment lies along another
// when the ends of one lie on the line of the other within that rounding (a vertex computed where
// lines cross, or put on a segment and rounded onto the grid, lies on them only so far). The pieces
// are united once (UnitedSegments), so that they are those of the whole overlay, which
// GEOSLineMerge joins where exactly two meet as it joins the overlay's. Internal to the rule checks;
// the feature and the targets are borrowed and outlive the object; GEOS failures throw
// GeometryFailure (rule_geometry.h).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "topoengine/box_index.h"
#include "topoengine/rule_geometry.h"

namespace topoengine::rules {

class LinesOnTargets {
 public:
  // `lines`: the feature's linework (line strings, single or multi); `gridStep`: the block's grid
  // step (0 for none).
  LinesOnTargets(GEOSContextHandle_t context, const GEOSGeometry* lines, double gridStep);
  LinesOnTargets(const LinesOnTargets&) = delete;
  LinesOnTargets& operator=(const LinesOnTargets&) = delete;

  // Takes the targets' linework.
  void SetTargets(const std::vector<const GEOSGeometry*>& targets);
  bool HasTargets() const { return !targets_.empty(); }

  // The feature's linework on no target, as GEOSDifference of the feature and the targets' union
  // gives it (line strings; not merged). REQUIRES: the targets set.
  geometry::GeosPtr Off() const;
  // Its linework on some target, as GEOSIntersection of the feature and the targets gives it.
  geometry::GeosPtr On() const;

  // Where the feature's linework meets the targets' at points, sorted, each once: where an end of a
  // segment of one lies within rounding of a segment of the other, there alone (AddEndsOnEachOther);
  // else where two segments cross or touch, as GEOS's intersection of the two finds it. Points of
  // the stretches along the targets (On) are among them. REQUIRES: the targets set.
  std::vector<std::pair<double, double>> Meetings() const;

  // Whether every point of `piece` (a line string) lies within `tolerance` of the targets: each of its
  // vertices by its distance to the target segments as GEOS's distance test reckons it (as the point
  // rules decide), and the points between by the stretches of its segments within the tolerance of
  // each target segment.
  bool Reaches(const GEOSGeometry* piece, double tolerance) const;

 private:
  // The feature's pieces on (or off) the targets.
  geometry::GeosPtr Pieces(bool on) const;
  // The stretches of `s` (of some length) that target segments lie along (within rounding,
  // AddStretchAlong), as the places where they begin and end, in pairs, ascending, apart.
  std::vector<Cut> Along(const Segment& s) const;

  GEOSContextHandle_t context_;
  const GEOSGeometry* lines_;
  double gridStep_;
  std::vector<Segment> targets_;  // their parts numbered on over all the targets
  std::unique_ptr<BoxIndex> index_;  // over targets_
};

}  // namespace topoengine::rules
