// The integration of the topology engine: cracks and clusters the features of one block within its
// cluster tolerance, so that features that come within the tolerance of each other end up sharing
// vertices, bitwise equal. The engine calls IntegrateFeatures once per validation area (and per
// extent of a graph build) with the features it read; it owns the input and takes the output back.
// Pure: no engine state, no callbacks; each call makes and finishes its own GEOS context, so calls
// on different threads do not meet.
//
// How it works (GEOS inside: segment intersection, prepared covers; candidates from a `BoxIndex`,
// kept from pass to pass by a `CandidateCache`, so that a pass that moves a few vertices of a
// feature of many parts looks again only at what moved): each pass works on the features that
// something comes near (a piece of another, or of their own, within the tolerance other than at an
// end both share exactly, or a segment no longer than the tolerance), marked afresh before the
// pass; the others are left alone. Per pass, crossings become vertices of both segments (not where
// an end of one and an end of the other are about to merge: in one cluster without anchors as the
// vertices stand; nor within the tolerance of an end, which meets the segment, but where each such
// end is a path's at a ring's vertex that the crossed segment is next but one to, which keeps off it:
// a path's end, or a vertex it passes through where the ring's tip between lies beyond twice the
// tolerance of it, nearer a kink the passes made along a side rather than a wedge); the
// vertices at one place within the tolerance of a segment (beyond the tolerance of its ends) meet
// the nearest such segment, at their own place when they hold it (an anchor among them, a rank
// weight above the segment's, or a ring of theirs that would fold onto the segment where it is
// wider than the tolerance; but where the segment is of their own polygon and an end of it lies at
// the tolerance of them, beyond it only by the rounding of the distance, they and the vertices at
// that end meet at one place that all of them admit and that folds no tip of their rings: bent
// through their place, the segment pinched the ring there, and the loop parted off lay within the
// tolerance of that end, round after round), else at the segment's nearest point, which the segment
// gains as a vertex (never onto the segment after the next or before the previous one of their own
// path: that would fold the path; nor, round a ring, onto the one after that where they lie within the
// tolerance of the segment after the next, or before it where within that of the one before the
// previous, or where that segment's end next to the corners between lies within the tolerance of
// the line from its other end to their place: the corners between are a tip narrower than the
// tolerance, which they would pinch off into a loop of its own that the simplification parts from
// the ring and the next integration joins to it again; unless a path's vertex is among them, which
// meets the segment all the same, the tip going as a spike, or the ring comes back to the tip's far
// corner beside them and was given that narrow there: the tip is a loop already, whose sides they
// join; nor, vertices of one ring alone, onto a segment of their ring whose ends stand at the
// places of their two neighbours, where the ring was given wider than the tolerance at the input
// vertex they stand for (as the simplification tells, GivenRingNarrowAt): the loop through them
// would lie flat along the segment, and a sliver whose crossings merged across both narrow ends
// went whole; where they may not go to the nearest point of a segment of their own ring, whose
// nearer end lies within the tolerance of the line from its other end to their place, the vertices
// at that end move onto their place instead, where all of them admit it: put on the segment at
// their place, they would pinch off a loop whose segment from there that end lies within the
// tolerance of, which the next integration joins to the ring along it and the one after pinches off
// again); so does every segment of other features within the tolerance of that place, in the same
// pass (one segment a pass, a stack of near copies took a pass per copy), but never two segments
// next to each other (through one place, the corner they share would stand out as a spike; of two,
// the nearer gains it: the farther, bent through a place lying on the nearer, folded the corner all
// the same); then vertices within the tolerance merge; passes repeat until nothing changes (at most
// 32). Clusters grow from seeds taken anchors first, then by XY rank weight, then in input order,
// each gathering the vertices within the tolerance of its seed; a cluster with anchors moves each
// other member onto its nearest anchor, else all onto the class-weighted mean of its members of the
// highest rank weight. A cluster takes at most one of two vertices of a ring beyond the tolerance
// of each other, and merges where no vertex it left out, nor a ring neighbour of a member beyond
// the tolerance of it, comes within the tolerance (onto a member's place of the highest rank weight
// where the mean would); where no such place is, it gathers them all, but a ring that this would
// leave without area, which it leaves out whole: a ring a tolerance and a half wide keeps its width
// when a vertex of another feature, of any rank weight, lies within the tolerance of two of its
// corners. So it takes at most one of two vertices of a ring on either side of a corner beyond the
// tolerance of both (merged, the corner would fold into a spike), but only where such a place keeps
// beyond the tolerance of the one it leaves out: else it gathers both (left out, a ring without
// area would stay whole within the tolerance of the place, near the vertices merged). Where it
// would gather both sides of a corner clear of the rest of its ring (no other segment of it within
// the tolerance), they being vertices put on the sides that the rounding and the moves brought
// within the tolerance of each other where the input sides lie farther apart, it gathers them onto
// a place within the tolerance of the corner that they all admit, and the corner with them: the tip
// collapses into one vertex near its corner rather than folding into a spike that goes with the
// corner. Where the two sides it would gather stand for input beyond the tolerance of each other
// (the input vertices of one beyond the tolerance of those of the other, or of the input segment
// the other was put in on; both put in on segments, the nearest points to them of their input
// segments, and the corner standing for one input vertex or for input vertices beyond the
// tolerance of each other: input corners merged within the tolerance end a part narrow in the
// input), with a vertex of another ring or feature among them (put on another's segment, their
// places drew nearer than they lie), and the ring keeps area with them gathered, the passes stop
// and start again: gathered, the tip wider than the tolerance would fold all the same.
// So too where a merge would bring two vertices of a ring that stand for input so apart onto its
// place with a vertex of another ring or feature, leaving the ring without area (the moves drew a
// fan's triangle's far corners within the tolerance of each other and of another's corner, or a
// crossing on a sliver's side within the tolerance of its corner across it, which the input gives
// wider than the tolerance): gathered, the ring would go whole with corners the input keeps apart.
// Vertices outside the area (inside or on an odd number of its rings) are anchors: never moved,
// never rounded; nothing is put in outside. So are the vertices at a place their feature holds
// (IntegrationFeature::held), but rounded onto the grid first. Inside, every coordinate is rounded
// onto the grid (none for units ≤ 0). Only X and Y move: a vertex keeps its Z and M, a vertex put on
// a segment takes them interpolated. A vertex repeating its neighbour is dropped (the segment after
// it keeps its source); a path without length or a ring without area is dropped, and a line or
// polygon left with none is collapsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "topoengine/xy_grid.h"

namespace topoengine {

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
  // Places where the feature holds: a vertex of `parts` inside the area whose place rounds onto the
  // rounding of one of them stays at that rounded place, fixed as a vertex outside the area is (its
  // cluster gathers onto it, a segment within the tolerance of it bends through it). Empty: none.
  std::vector<IntegrationVertex> held = {};
};

// What the integration works with: the cluster tolerance (0 or above), the grid, and the area as
// rings (a point is inside when it lies inside or on an odd number of them). Vertices outside the
// area anchor: they neither move nor are rounded, and no vertex is put in outside it.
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

// Integrates `features` within `settings` into `integrated` (one entry per feature, in order):
//  - segments that cross gain the crossing as a vertex, unless ends of theirs are about to merge
//    (their crossing goes once they share an end: spokes leaving points within the tolerance of
//    each other settle as a star whose spokes meet at one point);
//  - a vertex within the tolerance of a segment puts a vertex on the segment at its nearest point
//    (and on the other features' segments within the tolerance of where they meet; of two segments
//    meeting at a vertex, on one only, the nearer: through one place on both, the vertex would
//    stand out as a spike, which a ring's simplification takes away); at its own place where the
//    stretch of its ring within the tolerance of the segment turns back along it and lies across it
//    wider than the tolerance (a tooth along another feature's segment keeps its width: the
//    segment, of no higher rank weight, bends through the tooth's vertices), and where it turns back
//    only with the ring's vertices beyond it (a tip whose far side runs on along the segment) and
//    lies across it wider than the tolerance as it stands or as the input gives it;
//  - vertices within the tolerance merge (see IntegrationFeature's rank weight and weight);
//  - repeated until nothing changes;
//  - every vertex inside the area, new or moved, is rounded onto the grid;
//  - Z and M stay with the vertex that moves; a vertex put on a segment takes them interpolated;
//  - vertices that come to repeat their neighbour are dropped, and with them rings without area
//    and paths without length;
//  - no vertex goes farther than MoveBound from what it stands for: an input vertex from where it
//    was (so is every input vertex it merged with), a vertex put on a segment from its feature's
//    input linework (from that segment's own input where the feature holds places: a place its
//    sides took off their own input could draw both sides of a held corner onto one). Where a
//    merge or a meeting has no place that all its vertices admit, the passes below take over.
// Where the passes do not settle (the later passes put in more vertices than kLaterPassGrowth
// allows, or the last of kMaximumIntegrationPasses passes still changed something), leave a path's
// vertex within the tolerance of its own segment whose source segment already took its place, or
// leave a vertex of the input with no vertex of its feature within MoveBound of where it was (of
// the feature as first given, where it is integrated again: one that its parts kept one for), the
// integration starts again from the input with passes that always end: each cluster moves once,
// onto its seed (the anchor or the vertex of the highest rank weight that gathered it; where a
// member does not admit the seed's place, onto the nearest place within the tolerance of it that
// every member admits, if there is one), or, where it keeps a ring's width as the clusters above do
// (but gathers the two sides of a corner), onto a member beyond the tolerance of every vertex it
// does not gather (those it leaves out stay, or join a later seed's cluster), or, where no member
// is and gathering them all would leave a ring without area, onto the member of the seed's rank
// weight nearest the seed beyond the tolerance of those it leaves out and of the ring neighbours
// beyond the tolerance of what it gathers, gathering the vertices not taken within the tolerance of
// that member too, where all admit it and it gathers no two vertices of a ring beyond the tolerance
// of each other (a narrow ring's end around another ring's corner keeps its width rather than going
// whole); a seed whose cluster would gather both sides of a ring's corner, input vertices beyond the
// tolerance of each other, and not the corner, which lies within twice the tolerance of the place,
// clear of the rest of its ring, and does not admit the place (its tip would fold into a spike that
// goes with it), waits once until the seeds after it have gathered theirs, which may take its
// vertices onto places that keep the corner; a place within the tolerance of a member that does not admit it, or (a place not its
// seed's) of a ring neighbour beyond the tolerance of a member that moves, moves to the nearest
// place around it beyond the tolerance of them that every member that moves admits, where there is
// one; vertices within the tolerance of a segment and new crossings are put on the segments (a
// crossing beyond the tolerance of every vertex that rounds within it of one at the nearest corner
// of its grid cell that lies beyond it; a crossing that one of its segments does not admit, at the
// point nearest it toward both segments' sources that both admit, within the tolerance of the
// crossing and beyond that of every vertex; a crossing within the tolerance of a path's end at a
// ring's vertex that keeps off the crossed segment, its next but one, as the end's place on that
// segment, which folds the ring's tip there; so too at a vertex the path passes through, as in the
// passes above, and only where no other end of the two lies within the tolerance of the crossing,
// which takes it), each place at most once on the segments of one source segment (on one of two
// segments meeting at a vertex where their nearest points to it lie beyond the tolerance of each
// other, or that vertex within the tolerance of the line between them, or the two sides beyond
// the tolerance of each other twice the tolerance out from it, or where this holds for the input
// segments they stand for, meeting at the input corner that vertex stands for: a narrower tip
// folds, but not away from a vertex so near where it folds, nor from a tip that widens past the
// tolerance within twice the tolerance of its vertex (folded, it went with its vertex though
// wider than the tolerance just past the place), nor a corner the clusters moved within the
// tolerance of its input; the nearer of the two where that vertex lies within twice the tolerance
// of the place and the farther's other end beyond the tolerance of the nearer bent through the
// place: on the farther side of a tip the ring ran from the place to the tip and back over
// itself), and only where it lies within MoveBound of that segment's feature's input linework;
// where the places of other features that a segment of a ring takes in one pass bend it within the
// tolerance of a vertex of that ring that it lay beyond, one standing for an input vertex the ring
// was given wider than the tolerance at (GivenRingNarrowAt), the segment takes the vertex's nearest
// point on it too, where that point lies beyond the tolerance of every place and of every other
// segment but those crossing it, else the nearest place of the ring within the tolerance of that
// point, where it may (pivoted about a place where a sliver narrows below the tolerance, the
// sliver's long side swung within the tolerance of its middle corner, wider than that; the corner
// went on the side, and the simplification took it away with the stretch folded there); of two
// segments from one place, each one's far end within the tolerance of the other, only the far end
// nearer that place goes on the other segment, and the two share the stretch to it (each put on the
// other's at once, they would cross). The vertices of one ring alone keep their place off a segment
// of their ring joining their neighbours' places as in the passes above. A ring's vertex keeps its
// place off the ring's segments at its tip as in the passes above, but not where the ring comes
// back to that place at a vertex that does not (other than at the far end of a spike from it):
// there the place goes on the segment and the tip, narrower than the tolerance, goes as a spike
// (kept off, the place was left within the tolerance of the segment once the simplification parted
// the ring where it touches itself); nor where the ring's vertices at the place are the tip of a
// spike (both their neighbours at one place) and a vertex of another ring or feature stands there
// too: the place goes on the segment, which then passes through it (kept off, the simplification
// took the spike away and left the other's vertex within the tolerance of the segment). A place
// these leave within the tolerance of a segment (but a place of one ring alone near that ring's own
// segment, a tip narrower than the tolerance) moves onto the segment at a place that its vertices
// and the segment admit, or meets the vertices at an end of the segment (or at both ends) at a
// place all of them admit, or moves off the segment beyond the tolerance, always
// to a place beyond the tolerance of every other, and first to a place that leaves nothing within
// the tolerance of a segment that may not take it (where none of these does: the nearest such place
// around it that its vertices admit, or such a place for the vertices at an end of the segment;
// vertices of rings alone move so only where none of their rings turns back on itself at a corner,
// as below); where none of them is admitted, it moves onto the segment at the point nearest it,
// stepping along the segment from its nearest point, that its vertices and the segment admit beyond
// the tolerance of every other place (that nearest point lay within the tolerance of an end it may
// not meet, the base of a thin wedge at a fan's centre, which meeting folds into a spike: left, the
// place stayed near the segment, which the next validation bent through it beyond the reach of the
// segment's input); where none is, the place moves to a point its vertices and every copy of the
// segment admit, beyond the tolerance of every other place, and the segment and its copies bend
// through it (a side that thin wedges share at a fan's centre, every point of it within the
// tolerance of an end, and the place beyond the reach of a copy's input); where none is (a place
// in a narrow wedge between spokes, which no move takes clear of them and which cannot reach
// them), a line's segment bends off it instead: the
// segment, and every copy of it, gains a vertex that their input admits, with both halves beyond
// the tolerance of every place but their ends: beyond the tolerance of every place where it leaves
// nothing within the tolerance, else at the nearest place (through it); then the segments take
// places again, a few times at most. So does a ring's segment (and its copies: the other rings
// through the same places) near a place of rings alone, or of a line and rings, where every polygon
// it bends that is simple stays so (no ring crossing or touching itself or another ring of its
// polygon). Places of rings alone near another ring's segment do so after the others have (so lines
// meet as they would without them), and do not meet where that leaves a ring of three places
// without area, nor at an end of a segment where that turns a ring back on itself at a corner
// beyond the tolerance of where both its sides then lead (the ring's spike would go with the vertex
// its tip stands for; the segment bends off such a place instead), unless the ring was given
// narrower than the tolerance at that corner (at an input vertex next to it, as the simplification
// tells, GivenRingNarrowAt, and not wider at the tip itself: no other segment of its ring within
// the tolerance of the input vertex it stands for, nor either neighbour within the tolerance of its
// other side): that tip is a spike at the tolerance's scale and goes with its vertex. Nor do the
// other places meet at an end of a segment where that turns a ring back on itself so (two corners
// of a wedge's end wider than the tolerance, merged, folded the wedge into a spike that went with
// them). A place none of these admits stays near the segment.
// `integrated` is written only on kOk.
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

// The vertices of the rings of `feature` as first given (`first`, else `parts`) that `integrated`
// (its integration within `settings`, collapsed or not) keeps no vertex within MoveBound of, though
// the ring was wide there: no other vertex of the ring, and no segment of it that does not end at the
// vertex, lies within the tolerance of it, no vertex of it but their ends lies within the tolerance
// of the two segments ending there (but within that of a segment's far end alone: a short side's
// neighbour, which narrows the ring there, not at the vertex), and its tip there is no narrower than
// the tolerance out to twice the tolerance from it (a narrower tip, crossed there, folds into a
// spike). A part goes only where
// its own vertices cluster into one place or onto one line, so such a vertex stood for width that no
// step should have folded. Empty for points and lines.
std::vector<IntegrationVertex> StrandedWideVertices(const IntegrationFeature& feature,
                                                    const IntegratedFeature& integrated,
                                                    const IntegrationSettings& settings);

// The vertices that hold the width StrandedWideVertices finds stranded: each such vertex and the
// vertices before and after it on its ring (beyond the tolerance of it, as the ring is wide there).
// Held alone, the corner keeps its place but its two sides may still be drawn onto the same places
// (a spike or a sliver that the simplification removes with the corner); their far ends held too,
// the sides stay apart.
std::vector<IntegrationVertex> WidthHoldingVertices(const IntegrationFeature& feature,
                                                    const IntegratedFeature& integrated,
                                                    const IntegrationSettings& settings);

// How far the integration may move a vertex of its input: the tolerance, plus one grid step for its
// rounding onto the grid. Every vertex of the input keeps a vertex of its feature within it (unless
// the feature collapsed).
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
