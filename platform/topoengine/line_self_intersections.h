// Where one line feature meets itself: the stretches where its segments overlap one another and the
// points where two of its segments that do not follow each other cross or touch. Internal to the
// rule checks (rules 39 and 40). A closed part's closing point and the ends of two parts meeting
// are not self-intersections. Throws GeometryFailure (rule_geometry.h) when GEOS fails.
#pragma once

#include <vector>

#include "topoengine/rule_geometry.h"

namespace topoengine::rules {

struct LineSelfIntersections {
  std::vector<geometry::GeosPtr> overlaps;  // line strings, merged
  std::vector<geometry::GeosPtr> points;    // points not on an overlap, each once
};

// The self-intersections of the line members of `shape` (other members are ignored). With a grid
// (`gridStep` above 0), segments lie along each other within its rounding (RoundingOf) as segments
// exactly on one line do, and an end of a segment within the rounding of another meets it there
// alone (AddEndsOnEachOther); without, exactly as GEOS's overlay finds them. Points within the
// rounding of an overlap are on it.
LineSelfIntersections FindLineSelfIntersections(GEOSContextHandle_t context, const GEOSGeometry* shape,
                                                double gridStep);

// The segments (by position) in groups that may meet one another other than at a shared end, or on
// a grid (`gridStep` above 0) lie within their rounding (RoundingOf) of each other (their boxes
// grown by it meet and they are not surely apart by more, or they share an end and may lie on one
// line or along each other); segments of two groups meet at most at ends they share, which an
// overlay leaves as they are. The groups come in the order of their first segments, each in the
// order of its segments.
std::vector<std::vector<size_t>> MeetingGroups(const std::vector<Segment>& segments, double gridStep);

// The union of the segments (noded where they cross, once where they overlap), as its lines: each
// group's (MeetingGroups) united by GEOS, a segment alone as it is, so that segments meeting at one
// point by the thousand are not tried pair by pair. With `once`, each segment of a group less its
// stretches along those before it (AddStretchAlong), so that a stretch that two lie along within
// their rounding is kept once, where GEOS's union keeps both.
std::vector<geometry::GeosPtr> UnitedSegments(GEOSContextHandle_t context, const std::vector<Segment>& segments,
                                          double gridStep, bool once);

}  // namespace topoengine::rules
