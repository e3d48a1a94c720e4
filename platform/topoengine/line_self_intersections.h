// Where one line feature meets itself: the stretches where its segments overlap one another and the
// points where two of its segments that do not follow each other cross or touch. Internal to the
// rule checks (rules 39 and 40). A closed part's closing point and the ends of two parts meeting
// are not self-intersections. Throws GeometryFailure (rule_geometry.h) when GEOS fails.
#pragma once

#include <vector>

#include "topoengine/rule_checks.h"

namespace topoengine::rules {

struct LineSelfIntersections {
  std::vector<OwnedGeometry> overlaps;  // line strings, merged
  std::vector<OwnedGeometry> points;    // points not on an overlap, each once
};

// The self-intersections of the line members of `shape` (other members are ignored).
LineSelfIntersections FindLineSelfIntersections(GEOSContextHandle_t context, const GEOSGeometry* shape);

}  // namespace topoengine::rules
