// The GEOS bridge: builds GEOS geometries from this library's coordinates on the fly and evaluates
// the relational tests of IShapeRelations with them. Internal to platform/geometry: GEOS objects
// live only inside one call here and never leave it. Each thread has its own GEOS context (the
// reentrant C API), made on first use and finished when the thread ends.
#pragma once

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <memory>

#include "geometry/shape.h"

namespace geometry {

// The calling thread's GEOS context; null when GEOS cannot make one.
GEOSContextHandle_t ThreadContext();

// A GEOS geometry owned for the length of one call.
struct GeosDeleter {
  GEOSContextHandle_t context;
  void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(context, g); }
};
using GeosPtr = std::unique_ptr<GEOSGeometry, GeosDeleter>;

// Implemented by the geometry classes of this library, so that a relational test can reach the
// coordinates of the geometry it is given. Found with dynamic_cast from the given interface
// pointer: a geometry of another library is not one.
class ShapeSource {
 public:
  // A new GEOS geometry of these coordinates in `context`, owned by the caller; null when they
  // form none (a polyline part of one vertex, a ring of fewer than four vertices once closed).
  virtual GEOSGeometry* MakeGeos(GEOSContextHandle_t context) const = 0;
  // The coordinates themselves, when the geometry holds them as a shape; null otherwise (an
  // envelope).
  virtual const Shape* Coordinates() const { return nullptr; }

 protected:
  ~ShapeSource() = default;
};

// `geometry` as this library's ShapeSource; null for a geometry of another library. The cast through
// the class hierarchy is slow (a search of every base); its answer is kept per thread for the
// vtable the geometry was given through, which fixes its class and the ShapeSource's place in it.
const ShapeSource* SourceOf(IImportedGeometry* geometry);

// The GEOS form of a shape and of a rectangle (a point or a line when it has no width or no height);
// null as for MakeGeos. Every reading of a polygon goes through it (area, relations, overlays,
// Simplify), so they agree on its rings: rings are closed; rings whose insides overlap with neither
// holding the other (crossing), or that are the same, are read together by winding (clockwise rings
// add, counter-clockwise ones subtract, a group written the other way round is turned round; the
// places counted positive are in); the rest, and those groups, nest (a place inside an odd number
// of them is in), whichever way they run: a hole laid along its shell is a notch, two outer rings
// closing a notch between them leave it open, two outer rings crossing give their union.
GEOSGeometry* ShapeToGeos(GEOSContextHandle_t context, const Shape& shape);
GEOSGeometry* RectangleToGeos(GEOSContextHandle_t context, const WKSEnvelope& rectangle);

// The largest coordinate magnitude GEOS evaluates soundly. Its predicates, distances and overlay
// multiply up to three coordinate differences (orientation determinants, segment intersections), so
// past about 5e102, the cube root of the largest double, their arithmetic overflows: GEOS then
// answers a failure and loses memory it had built. 1e100 keeps a margin below that.
inline constexpr double kGeosCoordinateLimit = 1e100;

// Whether no coordinate of `g` lies beyond kGeosCoordinateLimit (an empty geometry has none).
bool WithinGeosRange(GEOSContextHandle_t context, const GEOSGeometry* g);

// S_OK when no coordinate of `a` or `b` lies beyond kGeosCoordinateLimit (an empty geometry has
// none); else E_FAIL, with error information against `failingInterface` saying so. Every relation,
// distance, overlay and cut asks before GEOS evaluates its two geometries.
HRESULT CheckGeosRange(GEOSContextHandle_t context, const GEOSGeometry* a, const GEOSGeometry* b,
                       const IID& failingInterface);

// E_FAIL, with error information against `failingInterface` giving `description`: a step GEOS
// failed on, said so.
HRESULT ReportGeosFailure(const IID& failingInterface, const char16_t* description);

// The valid form (GEOSMakeValid) of a polygonal `g` that GEOS finds invalid, such as a ring crossing
// itself: the polygon Simplify makes of it. Null when `g` is valid, not polygonal, or not mended.
// GEOS's relations and overlays may fail on an invalid polygon (a stored shape may be one); they
// are run once more over the valid forms before a failure is answered.
GeosPtr ValidPolygonal(GEOSContextHandle_t context, const GEOSGeometry* g);

// The tests of IShapeRelations, in its order.
enum class Predicate { kEquals, kTouches, kContains, kWithin, kDisjoint, kCrosses, kOverlaps, kPattern };

// Evaluates `predicate` of `self` to `other`; `text` is the relation text of kPattern. The codes and
// the result are those of IShapeRelations (relations.h).
HRESULT TestRelation(const ShapeSource& self, IImportedGeometry* other, Predicate predicate, BSTR text,
                     VARIANT_BOOL* result);

// The distance of `self` to `other`; the codes are those of IShapeProximity (proximity.h).
HRESULT MeasureDistance(const ShapeSource& self, IImportedGeometry* other, double* distance);

}  // namespace geometry
