// ShapeGeometry (shape_geometry.h): awareness, the changed flag, M completion, moving and rotating,
// and the construction of the two-point line. Each edit works on a copy of the shape and takes it
// in only when the whole edit succeeded.
#include <cmath>
#include <new>

#include "geometry/shape_geometry.h"

namespace geometry {

namespace {

// Runs `edit` on a copy of `shape`; answers E_OUTOFMEMORY when the copy cannot be made.
template <class Edit>
HRESULT OnCopy(const Shape& shape, Edit edit) {
  // The guard covers the edit as well as the copy. `edit` gets the copy by reference and may move
  // it into the object as its last step; until then a throw leaves the original alone.
  try {
    Shape copy = shape;
    return edit(copy);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// IGeometryAwareness ----------------------------------------------------------------------------

HRESULT ShapeGeometry::Setting(int32_t* setting) {
  // Reports the two awareness bits alone; the held bits that AttributeSetting adds are left out.
  return HandOutValue(int32_t((shape_.zAware ? kAwareZ : 0) | (shape_.mAware ? kAwareM : 0)), setting);
}

HRESULT ShapeGeometry::SetSetting(int32_t setting) {
  // Any further bit is refused before a flag is touched. A setting of 0 is valid and turns both
  // off.
  if ((setting & ~(kAwareZ | kAwareM)) != 0) return E_INVALIDARG;
  shape_.zAware = (setting & kAwareZ) != 0;
  shape_.mAware = (setting & kAwareM) != 0;
  ShapeChanged();
  return S_OK;
}

// IZAwareGeometry, IMAwareGeometry --------------------------------------------------------------

HRESULT ShapeGeometry::SetZAware(VARIANT_BOOL aware) {
  // Only the flag changes. The Z values stay in the vertices and are there again when awareness is
  // turned back on.
  shape_.zAware = aware != VARIANT_FALSE;
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::ZSimple(VARIANT_BOOL* simple) {
  // An empty shape is simple. Otherwise one vertex with a NaN Z is enough to answer false, whether
  // or not the shape is Z aware.
  bool all = shape_.IsEmpty();
  if (!all) {
    all = true;
    for (const Vertex& v : shape_.points) all = all && !std::isnan(v.z);
  }
  return HandOutFlag(all, simple);
}

HRESULT ShapeGeometry::DropZs() {
  // NaN marks a missing Z. Awareness is left alone, so a shape with vertices stays Z aware if it
  // was, but ZSimple then answers false.
  for (Vertex& v : shape_.points) v.z = std::nan("");
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::SetMAware(VARIANT_BOOL aware) {
  shape_.mAware = aware != VARIANT_FALSE;
  ShapeChanged();
  return S_OK;
}

// IMeasureCompletion, IGeometryChangeFlag -------------------------------------------------------

HRESULT ShapeGeometry::CompleteMs() {
  return OnCopy(shape_, [this](Shape& copy) {
    // The free function of the same name does the work. If it answers false, the copy is dropped
    // and the call still succeeds.
    if (geometry::CompleteMs(&copy)) TakeShape(std::move(copy));
    return S_OK;
  });
}

HRESULT ShapeGeometry::SetChanged(VARIANT_BOOL changed) {
  // Sets the flag directly and does not go through ShapeChanged, so a caller can also clear it.
  changed_ = changed != VARIANT_FALSE;
  return S_OK;
}

// IShapeTransform -------------------------------------------------------------------------------

HRESULT ShapeGeometry::MoveByVector(IImportedGeometry* line) {
  if (!line) return E_POINTER;
  const Shape* vector = ShapeOf(line);
  if (!vector || vector->type != kGeometryPolyline || vector->IsEmpty()) return E_INVALIDARG;
  // Only the first and last vertices count: a line from (1,1) to (4,5) moves by (3,4), whatever
  // lies between. The offsets are computed before Move runs, so `line` may be this same object.
  const Vertex& from = vector->points.front();
  const Vertex& to = vector->points.back();
  return Move(to.x - from.x, to.y - from.y);
}

HRESULT ShapeGeometry::Move(double dx, double dy) {
  // A single NaN or infinite offset would spoil every vertex, so it is refused before the edit in
  // place.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return E_INVALIDARG;
  geometry::Move(&shape_, dx, dy);
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::Rotate(IPointCoords* origin, double angle) {
  Vertex center{};
  HRESULT hr = VertexOf(origin, &center);
  if (FAILED(hr)) return hr;
  if (!std::isfinite(angle)) return E_INVALIDARG;
  geometry::Rotate(&shape_, center.x, center.y, angle);
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::Transform(int32_t direction, IAffineTransformation* transformation) {
  if (!transformation) return E_POINTER;
  if (direction != kTransformForward && direction != kTransformBackward) return E_INVALIDARG;
  double angle = 0, dx = 0, dy = 0;
  HRESULT hr = transformation->Angle(&angle);
  // Rotation and translation are all that is read from the transformation; anything else it may
  // hold has no effect here.
  if (SUCCEEDED(hr)) hr = transformation->Translation(&dx, &dy);
  if (FAILED(hr)) return hr;
  if (!std::isfinite(angle) || !std::isfinite(dx) || !std::isfinite(dy)) return E_INVALIDARG;
  // Backward undoes the steps in reverse order. With a counterclockwise quarter turn and a move by
  // (10,0), (1,0) goes forward to (0,1) and then (10,1); backward it goes to (0,1) and then (1,0).
  // Turning first on the way back would miss the start.
  if (direction == kTransformForward) {
    geometry::Rotate(&shape_, 0, 0, angle);
    geometry::Move(&shape_, dx, dy);
  } else {
    geometry::Move(&shape_, -dx, -dy);
    geometry::Rotate(&shape_, 0, 0, -angle);
  }
  ShapeChanged();
  return S_OK;
}

// ILineConstruction -----------------------------------------------------------------------------

HRESULT ShapeGeometry::ConstructFromPoints(IPointCoords* from, IPointCoords* to) {
  Vertex a{}, b{};
  HRESULT hr = VertexOf(from, &a);
  if (SUCCEEDED(hr)) hr = VertexOf(to, &b);
  if (FAILED(hr)) return hr;
  return OnCopy(shape_, [&](Shape& copy) {
    // Arcs refer to vertices by index, so they must go when the vertices are replaced. Type and
    // awareness survive because the edit starts from a copy.
    copy.points = {a, b};
    copy.parts = {0};
    copy.arcs.clear();
    TakeShape(std::move(copy));
    return S_OK;
  });
}

}  // namespace geometry
