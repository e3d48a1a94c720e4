// PreparedRelation: one search shape made ready once for testing many stored shapes against it, as a
// spatial search tests its candidates. It holds GEOS's prepared form of the shape (indexes over its
// segments and a point-in-area locator built on the first test), made in the preparing thread's
// GEOS context. Each test reads a stored shape buffer straight into a GEOS geometry, with no
// geometry object in between, and answers what IShapeRelations of the search shape to the stored
// one answers; a point in a polygonal search shape is placed on its stored coordinates instead,
// where doubles are sure, by its crossings with the shape's edges kept in bands of Y. What it
// cannot answer (a test on another thread, coordinates beyond the range GEOS relates soundly, a
// malformed buffer, a failure inside GEOS) it leaves undecided, for the caller's general road,
// which also reports the failure. Made by the search that owns it; shared, read-only, by the copies
// of its spatial test; used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "geometry/geometry.h"

namespace geometry {

class PreparedRelation {
 public:
  // The relation of the search shape G to a stored shape C: G not disjoint from C, G touches,
  // overlaps, crosses, lies within or contains C.
  enum class Test { kIntersects, kTouches, kOverlaps, kCrosses, kWithin, kContains };
  // What a test answered.
  enum class Answer { kFalse, kTrue, kUndecided };

  // The prepared form of `search` for `test`; null when there is none to make (a geometry of another
  // library, an empty one, coordinates beyond GEOS's range, a shape GEOS finds invalid, whose
  // relations the general road repairs first, no GEOS context): the general road then answers. A
  // single ring sure on doubles not to meet itself is valid without asking GEOS.
  static std::shared_ptr<const PreparedRelation> Make(IImportedGeometry* search, Test test);
  ~PreparedRelation();
  PreparedRelation(const PreparedRelation&) = delete;
  PreparedRelation& operator=(const PreparedRelation&) = delete;

  // Whether `test` holds of the search shape and the shape buffer of `size` bytes at `buffer`.
  Answer Evaluate(const uint8_t* buffer, size_t size) const;

 private:
  struct State;
  // A point shape buffer's answer from its place in a polygonal search shape, decided on doubles;
  // undecided for a point on or too near the boundary, and for other search shapes and tests.
  Answer PlacePoint(const uint8_t* buffer) const;

  explicit PreparedRelation(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace geometry
