// Integrated polygons made simple before they are written back, internal to platform/topoengine.
// The integration may fold a ring onto itself: a tooth of a comb narrower than the tolerance becomes
// a spike, a slit closes and the ring runs back along itself, a hole is laid along its shell, a
// sliver is turned over, a rounding leaves two segments crossing. Such a polygon is written back as
// the places inside an odd number of its rings (as the geometry library's polygon simplify reads a
// ring crossing itself): what has no width goes (and a loop narrower than the tolerance that a tip
// or a neck of no width at that scale became), every piece with width stays, and a vertex of a
// boundary it shares with another feature stays where it is.
#pragma once

#include "topoengine/feature_integration.h"

namespace topoengine {

// Makes `polygon` (an integrated polygon) valid by GEOS as a stored polygon is, outer rings clockwise
// and holes counter-clockwise, when it is not; a polygon that is stays exactly as it is. Its vertices
// stay where the integration left them, but those that bound nothing with width, which go (a face
// of less than half a grid cell has none); where its segments cross away from their vertices, the
// crossings become vertices, rounded onto `grid` (unless the rounding leaves the polygon invalid
// again after a few tries; then they stay where they cross), or put on the nearest vertex of the
// polygon within the tolerance of their rounded place where the polygon stays simple so (run again,
// the integration would merge the two). Each segment keeps the source segment
// of the integrated segment it lies on, each vertex its Z and M (a crossing takes those of the
// segment beneath). A loop parted off from a ring that no disc the tolerance across fits in, meeting
// a piece with width at a vertex, goes as a collapse where every place of `given` (the polygon as
// first given) that only it kept a vertex within MoveBound of lies where its ring is narrower than
// the tolerance (run again, the integration would join it to that piece). A polygon left with no
// area is collapsed. kOk; kGeosFailure (the polygon unchanged); kOutOfMemory.
IntegrationResult SimplifyIntegratedPolygon(const IntegrationSettings& settings,
                                            const std::vector<std::vector<IntegrationVertex>>& given,
                                            IntegratedFeature& polygon);

// Whether the closed input `ring` was given narrower than `tolerance` at its vertex `i`: the vertex
// lies within the tolerance of a segment of the ring beyond the stretch through it whose vertices lie
// within the tolerance of it (the ring's sides come within the tolerance of each other there), or
// the whole ring lies within the tolerance of it. A tip so narrow is a spike at the tolerance's scale
// that may go with its vertex, in the simplification and in the integration alike.
bool GivenRingNarrowAt(const std::vector<IntegrationVertex>& ring, size_t i, double tolerance);

// Whether the two sides of the closed input `ring` out from its vertex `i`, each at least `reach`
// long, lie within `tolerance` of each other out to `reach` from it: straight, they are farthest
// apart there.
bool GivenSidesWithin(const std::vector<IntegrationVertex>& ring, size_t i, double reach, double tolerance);

// Whether `polygon` (an integrated polygon) is valid by GEOS as a stored polygon is, outer rings
// clockwise and holes counter-clockwise: what SimplifyIntegratedPolygon leaves as it is. False when
// GEOS cannot tell.
bool IsSimpleIntegratedPolygon(const IntegratedFeature& polygon);

}  // namespace topoengine
