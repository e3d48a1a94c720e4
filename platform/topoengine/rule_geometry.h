// GEOS helpers of the rule checks (rule_checks.cpp): owning what GEOS answers, taking geometries
// apart by dimension, the ends of lines, and an envelope index of features. Internal to the rule
// checks. Every helper throws GeometryFailure when GEOS answers a failure; CheckRule turns it into
// its status.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "topoengine/box_index.h"
#include "topoengine/rule_checks.h"

namespace topoengine::rules {

// GEOS answered null or an error code.
struct GeometryFailure : std::runtime_error {
  GeometryFailure() : std::runtime_error("GEOS failure") {}
};

// Takes ownership of what GEOS answered; throws GeometryFailure for null.
OwnedGeometry Own(GEOSContextHandle_t context, GEOSGeometry* geometry);

// The non-empty simple members (points, line strings, polygons) of `geometry` of dimension
// `dimension` (0, 1 or 2), collections opened; borrowed from `geometry`.
std::vector<const GEOSGeometry*> Members(GEOSContextHandle_t context, const GEOSGeometry* geometry,
                                         int dimension);

// Copies of `members` as owned geometries.
std::vector<OwnedGeometry> CopyAll(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members);

// The linework of a geometry as a multi line string: with `dimension` 1 its line members, with 2 the
// rings of its polygons.
OwnedGeometry Linework(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension);

// The interior rings of the polygon members as a multi line string.
OwnedGeometry HoleLines(GEOSContextHandle_t context, const GEOSGeometry* geometry);

// The start and end points of the open line members (closed ones have none) as owned points.
std::vector<OwnedGeometry> LineEnds(GEOSContextHandle_t context, const GEOSGeometry* geometry);

// A collection of copies of `members` (a geometry collection; empty for none).
OwnedGeometry Collect(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members);

// The union of `members`, grown by `tolerance` when it is above 0: what lies "on" them.
OwnedGeometry Near(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members, double tolerance);

// True when the two geometries lie within `tolerance` of each other.
bool Within(GEOSContextHandle_t context, const GEOSGeometry* a, const GEOSGeometry* b, double tolerance);

// The envelope of a non-empty geometry.
Box EnvelopeOf(GEOSContextHandle_t context, const GEOSGeometry* geometry);

// Whether two envelopes share area (not only an edge or a corner): areas inside them can overlap
// only then.
bool SharesArea(const Box& a, const Box& b);

// An envelope index over a list of geometries (borrowed; they outlive the index). Candidates are
// answered as positions in the list, ascending; empty geometries are never candidates.
class EnvelopeIndex {
 public:
  EnvelopeIndex(GEOSContextHandle_t context, std::vector<const GEOSGeometry*> geometries);

  // The positions of the geometries whose envelope comes within `tolerance` of that of `geometry`.
  std::vector<size_t> Candidates(const GEOSGeometry* geometry, double tolerance) const;
  const GEOSGeometry* at(size_t position) const { return geometries_[position]; }
  // The envelope of the geometry at `position` (not empty).
  const Box& EnvelopeAt(size_t position) const { return envelopes_[position]; }

 private:
  GEOSContextHandle_t context_;
  std::vector<const GEOSGeometry*> geometries_;
  std::vector<Box> envelopes_;       // by position; meaningless for an empty geometry
  std::vector<size_t> positions_;    // the positions of the non-empty geometries, as the index holds them
  std::unique_ptr<BoxIndex> index_;
};

}  // namespace topoengine::rules
