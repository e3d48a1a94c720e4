// The integration of the topology engine: cracks and clusters the features of one block within its
// cluster tolerance, so that features that come within the tolerance of each other end up sharing
// vertices, bitwise equal. The engine calls IntegrateFeatures once per validation area (and per
// extent of a graph build) with the features it read; it owns the input and takes the output back.
// Pure: no engine state, no callbacks; each call makes and finishes its own GEOS context, so calls
// on different threads do not meet.
//
// How it works: pass after pass, on the features something comes near, segments that cross gain the
// crossing, the vertices within the tolerance of a segment meet it, and the vertices within the
// tolerance of each other merge in clusters, until a pass changes nothing. Where those passes do not
// settle, the integration starts again from the input with passes that always end: each cluster
// moves once, onto its seed; then places go on the segments within the tolerance of them and new
// crossings on both segments; last, a place left near a segment that may not take it meets the
// segment another way (onto it, at an end, off it, or the segment bends off it), the places of rings
// alone near another ring's segments after the others. Each step, and each case it handles, is
// commented where it is done: integrator.h declares the Integrator's steps; integrator.cpp loads,
// marks, keeps the bound and emits; integrator_crossings.cpp, integrator_segments.cpp,
// integrator_clusters.cpp, integrator_restart.cpp (Settle, and why it ends) and
// integrator_meeting.cpp hold the rest; feature_integration.cpp runs the passes and starts again.
// The folder's README.md maps the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "topoengine/xy_grid.h"

namespace topoengine {

class TipCrossings;

// One vertex. Z and M are NaN where the feature has none.
struct IntegrationVertex {
  double x;
  double y;
  double z;
  double m;
};

enum class IntegrationShape : int32_t {
  kPoints,   // a point or a multipoint: each part is one vertex, there are no segments
  kLines,    // a polyline: each part a path of at least two vertices
  kPolygon,  // a polygon: each part a closed ring (its last vertex equal to its first)
};

// A feature as the integration takes it.
struct IntegrationFeature {
  IntegrationShape shape = IntegrationShape::kLines;
  // The XY rank weight of its class: where vertices merge, a higher weight never moves toward a
  // lower one.
  int32_t xyRankWeight = 0;
  // The class weight: among the vertices of the highest rank weight, the merged place is the mean of
  // their places weighted by it (the plain mean when their weights add up to 0 or less).
  double weight = 1.0;
  std::vector<std::vector<IntegrationVertex>> parts;
  // Where `parts` is what an integration left of the feature and it is integrated again: the
  // feature as first given, which the bound holds to instead (every vertex within MoveBound of its
  // linework, and every vertex of it keeping one of `parts` within MoveBound of it that kept one).
  // Empty: `parts` is the feature as first given.
  std::vector<std::vector<IntegrationVertex>> first = {};
  // The feature as first given: `first`, else `parts`.
  const std::vector<std::vector<IntegrationVertex>>& Given() const { return first.empty() ? parts : first; }
  // Places where the feature holds: a vertex of `parts` inside the area whose place rounds onto the
  // rounding of one of them stays at that rounded place, fixed as a vertex outside the area is (its
  // cluster gathers onto it, a segment within the tolerance of it bends through it). Empty: none.
  std::vector<IntegrationVertex> held = {};
};

// What the integration works with: the cluster tolerance (0 or above), the grid, and the area as
// rings (a point is inside when it lies inside or on an odd number of them).
struct IntegrationSettings {
  double tolerance = 0;
  XYGrid grid;
  std::vector<std::vector<IntegrationVertex>> area;
};

// A feature as the integration gives it back, in the order of the input.
struct IntegratedFeature {
  std::vector<std::vector<IntegrationVertex>> parts;
  // Per part, per segment: the source segment it lies on, counted over the input feature's segments
  // as their start vertex's index over all its parts (the global vertex index of the shape buffer).
  // Empty for points.
  std::vector<std::vector<int32_t>> sourceSegments;
  bool changed = false;    // any vertex differs from the input (moved, rounded, added or removed)
  bool collapsed = false;  // no length (lines) or no area (polygons) left; parts then empty
};

enum class IntegrationResult : int32_t {
  kOk,
  kInvalidInput,  // a tolerance below 0 or not finite; a coordinate not finite or beyond 1e100 in
                  // magnitude; a ring not closed; an area ring of fewer than four vertices
  kGeosFailure,   // GEOS could not make its context or failed on a geometry
  kOutOfMemory,
};

// Integrates `features` within `settings` into `integrated`: one entry per feature, in order.
//  - Segments that cross gain the crossing as a vertex; a vertex within the tolerance of a segment
//    meets it (the segment gains a vertex there); vertices within the tolerance of each other merge
//    (onto an anchor, else onto the weighted mean of those of the highest rank weight).
//  - Bound: every vertex written lies within MoveBound of its own feature's input linework (as first
//    given), and every input vertex keeps a vertex of its feature within MoveBound of it unless its
//    stretch of ring or path collapses. A move the bound does not admit is not made.
//  - Where the passes can reach it within the bound, no two vertices are left within the tolerance
//    of each other unless they are one, and none within the tolerance of a segment it is not on.
//  - A polygon may come out folded; the validation writes it simple (SimplifyIntegratedPolygon).
//    The steps keep a ring's width where its input is wider than the tolerance, so that the
//    simplification takes no corner the input gives (StrandedWideVertices finds one they did not).
//  - Vertices outside the area are anchors: never moved, never rounded, and nothing is put in
//    outside; so are the vertices at places their feature holds, rounded first. Every other vertex
//    is rounded onto the grid.
//  - Only X and Y move: Z and M stay with their vertex; a vertex put on a segment takes them
//    interpolated.
//  - Dropped: a vertex repeating its neighbour (the segment after it keeps its source), a path
//    without length, a ring without area; a line or polygon left with none is collapsed.
//  - Where the passes do not settle (the later passes put in more vertices than kLaterPassGrowth
//    allows, the last of kMaximumIntegrationPasses still changes something, a merge or a meeting
//    finds no place all its vertices admit, a path's vertex stays within the tolerance of its own
//    segment, or an input vertex keeps no vertex within MoveBound), the integration starts again
//    from the input with passes that move each cluster once and always end.
// kOk, with `integrated` written; else kInvalidInput, kGeosFailure or kOutOfMemory (IntegrationResult),
// `integrated` left as it was.
IntegrationResult IntegrateFeatures(const std::vector<IntegrationFeature>& features,
                                    const IntegrationSettings& settings, std::vector<IntegratedFeature>& integrated);

inline constexpr int kMaximumIntegrationPasses = 32;

// Whether two lists of parts hold the same vertices, bitwise (X, Y, Z and M; NaN as equal to NaN).
bool SameParts(const std::vector<std::vector<IntegrationVertex>>& a,
               const std::vector<std::vector<IntegrationVertex>>& b);

// Whether every vertex of `integrated` (an integration of `feature` within `settings`) lies within
// MoveBound of the linework of `feature` as first given (`first`, else `parts`), as the integration
// keeps what it writes.
bool StaysOnInputLinework(const IntegrationFeature& feature, const IntegratedFeature& integrated,
                          const IntegrationSettings& settings);

// The vertices of the rings of `feature` (number `k` of the features `crossings` was made of) as
// first given (`first`, else `parts`) that `integrated` (its integration within `settings`, collapsed
// or not) keeps no vertex within MoveBound of, though the ring was wide there: no other vertex of the
// ring, and no segment of it that does not end at the vertex, lies within the tolerance of it, no
// vertex of it but their ends lies within twice the tolerance of it and within the tolerance of the
// two segments ending there (but within that of a segment's far end alone: a short side's neighbour;
// farther out along a side, a vertex narrows the ring there, not at the vertex), and nothing closes
// its tip there (TipCrossings::Closed: a place near both sides whose cracks would fold the tip into a
// spike); a thin tip that nothing closes keeps its width. A part goes only where its own vertices
// cluster into one place or onto one line, so such a vertex stood for width that no step should have
// folded. Empty for points and lines.
std::vector<IntegrationVertex> StrandedWideVertices(const IntegrationFeature& feature, size_t k,
                                                    const TipCrossings& crossings,
                                                    const IntegratedFeature& integrated,
                                                    const IntegrationSettings& settings);

// Whether ring `r` of `feature` (number `k` of the features `crossings` was made of) as first given
// is wide at its vertex `i`, as StrandedWideVertices asks.
bool RingGivenWideAt(const IntegrationFeature& feature, size_t k, size_t r, size_t i, const TipCrossings& crossings,
                     const IntegrationSettings& settings);

// The vertices that hold the width StrandedWideVertices finds stranded: each such vertex and the
// vertices before and after the stretch of its ring within the tolerance of it (one corner, held
// once, where its short sides leave the ring wide and the stretch's neighbours lie apart). The ring is
// judged at the corner alone: a vertex near a side out from it narrows the ring beside it.
// Held alone, the corner keeps its place but its two sides may still be drawn onto the same places
// (a spike or a sliver that the simplification removes with the corner); their far ends held too,
// the sides stay apart.
std::vector<IntegrationVertex> WidthHoldingVertices(const IntegrationFeature& feature, size_t k,
                                                    const TipCrossings& crossings,
                                                    const IntegratedFeature& integrated,
                                                    const IntegrationSettings& settings);

// How far the integration may move a vertex of its input (the bound of IntegrateFeatures): the
// tolerance, plus one grid step for its rounding onto the grid.
inline double MoveBound(const IntegrationSettings& settings) {
  return settings.tolerance + (settings.grid.units > 0 ? 1 / settings.grid.units : 0);
}

// The passes after the first settle what it left: together they put in at most kLaterPassGrowth
// times as many vertices as it left (counted as kLaterPassMinimum where it left fewer). Vertices that
// crowd within the tolerance along near-parallel segments are put on their neighbours and then on
// the neighbours' neighbours, pass after pass: five copies of a road digitised within the tolerance of
// each other settle at about 2 times, ten at about 3.6; a line zig-zagging by less than the tolerance
// and closed into a ring grows without end, and is settled by the passes that always end instead.
inline constexpr size_t kLaterPassGrowth = 3;
inline constexpr size_t kLaterPassMinimum = 256;

// A run of consecutive segments of one part of a shape, in the form of the engine's curve-run lists:
// `first` is the global index of the run's start vertex plus 1, `count` its number of segments,
// `entry` what the run stands for (a curve registry index; not read here).
struct SegmentRun {
  int32_t first;
  int32_t count;
  int32_t entry;

  bool operator==(const SegmentRun&) const = default;
};

// The runs of an integrated feature that come from the runs `source` of its input feature: each
// stretch of consecutive segments of one output part whose source segments lie in one source run
// becomes one run with that run's entry, in output order. A source run that lost all its segments
// gives none; source runs with a count below 1 or a first below 1 are ignored, and where source runs
// overlap the first one listed keeps the shared segments.
std::vector<SegmentRun> CarrySegmentRuns(const std::vector<SegmentRun>& source, const IntegratedFeature& integrated);

}  // namespace topoengine
