// ImportedGeometryHelper (affine_transformation.h): a rigid motion kept as its rotation angle and
// its translation, with a spatial reference and an origin point for its readers.
#include "geometry/affine_transformation.h"

#include <cmath>

#include "geometry/curves.h"
#include "geometry/shape.h"
#include "geometry/spatial_reference.h"
#include "ole/hand_out.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "ole/platform_object.h"
#include "wendle/create_instance.h"

namespace geometry {

namespace affine_transformation_detail {

// The point `end` (FromPoint or ToPoint) of a curve. S_OK; the curve's failure; E_INVALIDARG for an
// empty one.
template <class End>
HRESULT EndOf(ICurveShape* curve, End end, double* x, double* y) {
  IPointCoords* raw = nullptr;
  HRESULT hr = (curve->*end)(&raw);
  ole::HeldRef<IPointCoords> point(raw);
  if (SUCCEEDED(hr)) hr = point->QueryCoords(x, y);
  // Tested after the query succeeds, since an empty point can report NaN coordinates with a
  // success code.
  if (SUCCEEDED(hr) && !(std::isfinite(*x) && std::isfinite(*y))) hr = E_INVALIDARG;
  return hr;
}

}  // namespace affine_transformation_detail

// Keeps the whole motion as angle_ and the offset (dx_, dy_), with the rotation applied first, so
// no list of steps is needed. Translate changes only the offset; Rotate changes both. The
// reference and origin are merely stored and handed out.
class AffineTransformation final : public PlatformObject<AffineTransformation, IAffineTransformation> {
 public:
  HRESULT SetSpatialReference(ISpatialReference* reference) override {
    reference_ = ole::Hold(reference);
    return S_OK;
  }
  HRESULT SpatialReference(ISpatialReference** reference) override {
    if (!reference) return E_POINTER;
    *reference = ole::Hold(reference_.get()).release();
    return S_OK;
  }
  HRESULT SetOrigin(IPointCoords* origin) override;
  HRESULT Origin(IPointCoords** origin) override;
  HRESULT SetMoveGeometry(IImportedGeometry* line) override;
  HRESULT Translate(double dx, double dy) override;
  HRESULT Rotate(double angle) override;
  HRESULT Translation(double* dx, double* dy) override;
  HRESULT Angle(double* angle) override { return HandOutValue(angle_, angle); }

 private:
  friend PlatformObject<AffineTransformation, IAffineTransformation>;
  AffineTransformation() = default;
  ~AffineTransformation() override = default;

  ole::HeldRef<ISpatialReference> reference_;
  // A NaN X means that no origin is set; Origin tests X alone.
  Vertex origin_ = MakeVertex(kNaN, kNaN);
  double angle_ = 0;
  double dx_ = 0;
  double dy_ = 0;
};

HRESULT AffineTransformation::SetOrigin(IPointCoords* origin) {
  if (!origin) return E_POINTER;
  // Read into a local and stored only when both calls succeed, so a failure halfway cannot leave
  // new X and Y beside an old Z.
  Vertex read = MakeVertex(kNaN, kNaN);
  HRESULT hr = origin->QueryCoords(&read.x, &read.y);
  if (SUCCEEDED(hr)) hr = origin->Z(&read.z);
  if (SUCCEEDED(hr)) origin_ = read;
  return hr;
}

HRESULT AffineTransformation::Origin(IPointCoords** origin) {
  if (!origin) return E_POINTER;
  *origin = nullptr;
  IPointCoords* raw = nullptr;
  HRESULT hr = WendleCreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER, IID_IPointCoords,
                                    reinterpret_cast<void**>(&raw));
  ole::HeldRef<IPointCoords> point(raw);
  // Without an origin the coordinates are not put, so the new point stays as it was created.
  if (SUCCEEDED(hr) && !std::isnan(origin_.x)) hr = point->PutCoords(origin_.x, origin_.y);
  if (SUCCEEDED(hr)) hr = point->SetZ(origin_.z);
  ole::HeldRef<IImportedGeometry> geometry;
  if (SUCCEEDED(hr)) {
    IImportedGeometry* asGeometry = nullptr;
    // The spatial reference is set through another interface of the same object, which needs a
    // reference of its own.
    hr = point->QueryInterface(IID_IImportedGeometry, reinterpret_cast<void**>(&asGeometry));
    geometry.reset(asGeometry);
  }
  if (SUCCEEDED(hr)) hr = geometry->SetSpatialReference(reference_.get());
  // The caller receives the point only once every step has succeeded. Until then the holder owns
  // it and releases it on failure, with the out-pointer still null.
  if (SUCCEEDED(hr)) *origin = point.release();
  return hr;
}

HRESULT AffineTransformation::SetMoveGeometry(IImportedGeometry* line) {
  using affine_transformation_detail::EndOf;
  if (!line) return E_POINTER;
  int32_t type = kGeometryNull;
  HRESULT hr = line->GeometryType(&type);
  if (FAILED(hr)) return hr;
  // Checked before the interface is asked for, so a geometry of another type is refused even if it
  // answers ICurveShape.
  if (type != kGeometryPolyline && type != kGeometrySegment && type != kGeometryPath) return E_INVALIDARG;
  ICurveShape* raw = nullptr;
  if (FAILED(line->QueryInterface(IID_ICurveShape, reinterpret_cast<void**>(&raw)))) return E_INVALIDARG;
  ole::HeldRef<ICurveShape> curve(raw);
  double fromX = 0, fromY = 0, toX = 0, toY = 0;
  // Both ends are read before anything is added, so a failure leaves the motion as it was.
  hr = EndOf(curve.get(), &ICurveShape::FromPoint, &fromX, &fromY);
  if (SUCCEEDED(hr)) hr = EndOf(curve.get(), &ICurveShape::ToPoint, &toX, &toY);
  // Only the ends count: a line from (2, 3) to (10, 5) adds (8, 2) whatever lies between. If the
  // difference of two finite ends overflows, Translate refuses it.
  return SUCCEEDED(hr) ? Translate(toX - fromX, toY - fromY) : hr;
}

HRESULT AffineTransformation::Translate(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return E_INVALIDARG;
  // The offset is applied after the rotation, so a later move is simply added, unturned.
  // Rotate(pi/2) then Translate(1, 0) gives the offset (1, 0); in the other order it is (0, 1).
  dx_ += dx;
  dy_ += dy;
  return S_OK;
}

HRESULT AffineTransformation::Rotate(double angle) {
  if (!std::isfinite(angle)) return E_INVALIDARG;
  double c = std::cos(angle), s = std::sin(angle);
  // Turning about (0, 0) also turns the offset gathered so far. Both results are computed from the
  // old dx_ and dy_ before either is overwritten.
  double x = dx_ * c - dy_ * s, y = dx_ * s + dy_ * c;
  dx_ = x;
  dy_ = y;
  // The sum is not reduced to one turn: two rotations by 3pi/2 answer 3pi, not pi.
  angle_ += angle;
  return S_OK;
}

HRESULT AffineTransformation::Translation(double* dx, double* dy) {
  // Both pointers are checked first, so a refused call writes neither value.
  if (!dx || !dy) return E_POINTER;
  *dx = dx_;
  *dy = dy_;
  return S_OK;
}

// The creation function that geometry_classes.cpp enters in the class table.
IUnknown* MakeImportedGeometryHelper() { return AffineTransformation::Create(); }

}  // namespace geometry
