// Reshaping a polyline by a path (IPolylineShape::Reshape). Internal to platform/geometry: the
// polyline builds the reshaped shape apart with this and takes it in when it succeeded.
#pragma once

#include "geometry/shape.h"

namespace geometry {

// Reshapes one part of `line` (a polyline shape) by `path` (a polyline shape of one part): the first
// part that the path meets (crosses or touches) at two places or more has its stretch between the
// path's first and last meeting (in the path's order) replaced by the path's stretch between them,
// run in the part's direction. The other parts stay. False, and *out unchanged, when no part is met
// twice at two different places (a path meeting the line once, or only along a shared stretch, does
// not reshape it).
bool ReshapeLine(const Shape& line, const Shape& path, Shape* out);

}  // namespace geometry
