// EnvelopeGeometry: the class behind CLSID_EnvelopeGeometry (envelope.h). It holds a WKSEnvelope,
// the Z and M ranges (NaN when absent) and a reference to its spatial reference. Its shape buffer
// is the polygon of its rectangle (kShapePolygon; Import takes the bounds of any shape).
//
// Stream form (version 1): the stream head of geometry_support.h (int16 version, the spatial
// reference element), then eight doubles: XMin, YMin, XMax, YMax, ZMin, ZMax, MMin, MMax.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "geometry/envelope.h"
#include "geometry/geometry_object.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "ole/object_creation.h"
#include "ole/platform_object.h"
#include "wendle/create_instance.h"
#include "wendle/persistence.h"

namespace geometry {

namespace {

// Segments per side when the boundary is projected, so that curved images of the sides are bounded.
constexpr int kSideSegments = 16;

// Grows a range by another; NaN ends are absent.
void Widen(double* min, double* max, double otherMin, double otherMax) {
  // The NaN test comes first because std::min keeps its first argument when that is NaN, so an
  // absent end would stay absent for good. The two ends are handled apart: {NaN, NaN} widened by
  // {2, 5} becomes {2, 5}, and {1, 3} widened by {2, 5} becomes {1, 5}.
  if (!std::isnan(otherMin)) *min = std::isnan(*min) ? otherMin : std::min(*min, otherMin);
  if (!std::isnan(otherMax)) *max = std::isnan(*max) ? otherMax : std::max(*max, otherMax);
}

// The boundary of a rectangle, kSideSegments vertices per side, corners included.
std::vector<Vertex> Boundary(const WKSEnvelope& box) {
  // Each side adds its start corner and 15 points between, and leaves its end corner to the next
  // side. That gives 4 * 16 = 64 vertices with no corner repeated, and the ring is not closed by a
  // copy of the first vertex.
  std::vector<Vertex> points;
  const WKSPoint corners[] = {{box.XMin, box.YMin}, {box.XMin, box.YMax}, {box.XMax, box.YMax}, {box.XMax, box.YMin}};
  for (int side = 0; side < 4; ++side) {
    const WKSPoint& a = corners[side];
    const WKSPoint& b = corners[(side + 1) % 4];
    for (int i = 0; i < kSideSegments; ++i) {
      // Runs from 0 to 15/16: a side from X = 0 to X = 32 gives vertices at 0, 2, 4 and so on up
      // to 30.
      double t = double(i) / kSideSegments;
      points.push_back(MakeVertex(a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t));
    }
  }
  return points;
}

}  // namespace

// The stored corners are kept as they were given, even when XMin > XMax; emptiness is worked out
// from them at each use and is not a separate flag. A method that reads box_ must therefore ask
// IsEmpty first wherever inverted or NaN corners would give a wrong result.
class EnvelopeGeometry final
    : public GeometryObject<DuplicableValue<PlatformObject<
          EnvelopeGeometry, IImportedShape, IShapeRelations, IShapeProximity, IShapeBuffer, IDuplicable,
          IPersistStream, Via<IImportedGeometry, IImportedShape>, Via<IPersist, IPersistStream>>>> {
  using Base = PlatformObject<EnvelopeGeometry, IImportedShape, IShapeRelations, IShapeProximity, IShapeBuffer,
                              IDuplicable, IPersistStream, Via<IImportedGeometry, IImportedShape>,
                              Via<IPersist, IPersistStream>>;

 public:
  // IImportedGeometry (geometry.h); the spatial reference is GeometryObject's.
  HRESULT GeometryType(int32_t* type) override { return HandOutValue(kGeometryEnvelope, type); }
  HRESULT Dimension(int32_t* dimension) override { return HandOutValue(kDimension2, dimension); }
  HRESULT IsEmpty(VARIANT_BOOL* empty) override { return HandOutFlag(box_.IsEmpty(), empty); }
  HRESULT SetEmpty() override;
  HRESULT QueryEnvelope(IImportedShape* target) override;
  HRESULT Envelope(IImportedShape** envelope) override;
  HRESULT Project(ISpatialReference* target) override;
  HRESULT SnapToSpatialReference() override;
  HRESULT QueryWKSEnvelope(WKSEnvelope* envelope) override;

  // IImportedShape (envelope.h).
  HRESULT XMin(double* value) override { return Corner(box_.XMin, value); }
  // The setter writes the raw corner while the getter reports NaN for an empty envelope, so a
  // stored value may not be readable yet. After PutCoords(10, 0, 5, 8) all four getters give NaN;
  // SetXMax(20) then makes 10, 0, 20 and 8 readable.
  HRESULT SetXMin(double value) override { return Store(&box_.XMin, value); }
  HRESULT YMin(double* value) override { return Corner(box_.YMin, value); }
  HRESULT SetYMin(double value) override { return Store(&box_.YMin, value); }
  HRESULT XMax(double* value) override { return Corner(box_.XMax, value); }
  HRESULT SetXMax(double value) override { return Store(&box_.XMax, value); }
  HRESULT YMax(double* value) override { return Corner(box_.YMax, value); }
  HRESULT SetYMax(double value) override { return Store(&box_.YMax, value); }
  // The emptiness test keeps the difference of inverted corners, which is negative, or of NaN
  // corners from reaching the caller.
  HRESULT Width(double* width) override { return HandOutValue(box_.IsEmpty() ? 0 : box_.XMax - box_.XMin, width); }
  HRESULT Height(double* height) override { return HandOutValue(box_.IsEmpty() ? 0 : box_.YMax - box_.YMin, height); }
  // Z and M ends go out as stored, without the emptiness test of the corners, so a range set on an
  // empty envelope can be read back at once.
  HRESULT ZMin(double* value) override { return HandOutValue(z_.min, value); }
  HRESULT SetZMin(double value) override { return Store(&z_.min, value); }
  HRESULT ZMax(double* value) override { return HandOutValue(z_.max, value); }
  HRESULT SetZMax(double value) override { return Store(&z_.max, value); }
  HRESULT MMin(double* value) override { return HandOutValue(m_.min, value); }
  HRESULT SetMMin(double value) override { return Store(&m_.min, value); }
  HRESULT MMax(double* value) override { return HandOutValue(m_.max, value); }
  HRESULT SetMMax(double value) override { return Store(&m_.max, value); }
  HRESULT PutCoords(double xMin, double yMin, double xMax, double yMax) override;
  HRESULT LowerLeft(IPointCoords** point) override { return CornerPoint(box_.XMin, box_.YMin, point); }
  HRESULT UpperRight(IPointCoords** point) override { return CornerPoint(box_.XMax, box_.YMax, point); }
  HRESULT SetFromPoints(int32_t count, IPointCoords** points) override;
  HRESULT PutWKSEnvelope(WKSEnvelope envelope) override;
  HRESULT Union(IImportedShape* other) override;
  HRESULT Intersect(IImportedShape* other) override;
  HRESULT Expand(double dx, double dy, VARIANT_BOOL asRatio) override;
  HRESULT CenterAt(IPointCoords* point) override;

  // ShapeSource: in relations the envelope takes part as its rectangle.
  GEOSGeometry* MakeGeos(GEOSContextHandle_t context) const override { return RectangleToGeos(context, box_); }

  // IShapeBuffer (shape_buffer.h): the rectangle's polygon out, the bounds of any shape in.
  HRESULT Size(int32_t* bytes) override;
  HRESULT Import(const BYTE* buffer, int32_t size) override;
  HRESULT Export(BYTE* buffer, int32_t* size) override;

  // IDuplicable and IPersist::GetClassID are DuplicableValue's: a copy holds the same spatial
  // reference object; two empty envelopes have equal corners, and the spatial references compare by
  // content.

  // IPersistStream: the stream form above (IsDirty is GeometryObject's). Load refuses another
  // version (E_FAIL) and leaves the envelope unchanged on failure.
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  friend Base;
  // box_ has no initializer of its own, so the constructor must empty it; z_ and m_ start absent
  // through theirs.
  EnvelopeGeometry() { box_.SetEmpty(); }
  ~EnvelopeGeometry() override = default;

  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_EnvelopeGeometry; }
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;

  // A corner: NaN while the envelope is empty.
  HRESULT Corner(double value, double* out) const { return HandOutValue(box_.IsEmpty() ? kNaN : value, out); }
  // Takes any double, NaN included, which is how a caller removes one end of a Z or M range.
  static HRESULT Store(double* field, double value) {
    *field = value;
    return S_OK;
  }
  // A new point at (x, y), empty for an empty envelope, with this envelope's spatial reference.
  HRESULT CornerPoint(double x, double y, IPointCoords** point) const;
  void CopyState(const EnvelopeGeometry& other);
  bool SameContent(const EnvelopeGeometry& other) const;

  WKSEnvelope box_;
  Range z_{kNaN, kNaN};
  Range m_{kNaN, kNaN};
};

// The creation function that geometry_classes.cpp enters in the class table.
IUnknown* MakeEnvelopeGeometry() { return static_cast<IImportedShape*>(EnvelopeGeometry::Create()); }

// IImportedGeometry -----------------------------------------------------------------------------

HRESULT EnvelopeGeometry::SetEmpty() {
  box_.SetEmpty();
  // Drops the Z and M ranges as well, but keeps the spatial reference. Methods that must keep the
  // ranges call box_.SetEmpty() instead.
  z_ = m_ = Range{kNaN, kNaN};
  return S_OK;
}

HRESULT EnvelopeGeometry::QueryEnvelope(IImportedShape* target) {
  if (!target) return E_POINTER;
  // Passes the ranges and the spatial reference along with the corners, unlike QueryWKSEnvelope,
  // which hands out the corners alone.
  return FillEnvelope(target, box_, z_, m_, reference_.get());
}

void EnvelopeGeometry::CopyState(const EnvelopeGeometry& other) {
  box_ = other.box_;
  z_ = other.z_;
  m_ = other.m_;
  // Hold takes a reference of this object's own, because the pointer from get() is only borrowed
  // from `other`.
  reference_ = ole::Hold(other.reference_.get());
}

HRESULT EnvelopeGeometry::Envelope(IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  // When Create fails, the null is still stored in *envelope before the error is returned, so the
  // caller never keeps an old pointer.
  EnvelopeGeometry* copy = Create();
  *envelope = copy;
  if (!copy) return E_OUTOFMEMORY;
  copy->CopyState(*this);
  return S_OK;
}

// Projects points along the sides and not just the corners, since a straight side can become a
// curve whose extreme lies between two corners. The Z and M ranges are not touched, and an empty
// envelope only takes the new spatial reference.
HRESULT EnvelopeGeometry::Project(ISpatialReference* target) {
  if (!target) return E_POINTER;
  if (!box_.IsEmpty()) {
    try {
      std::vector<Vertex> boundary = Boundary(box_);
      HRESULT hr = ProjectCopy(reference_.get(), target, &boundary);
      if (FAILED(hr)) return hr;
      // Grow only extends, so the old corners must go first or they would be mixed with
      // coordinates of the new system. This happens after ProjectCopy has succeeded, so a failed
      // projection leaves both the corners and the reference as they were.
      box_.SetEmpty();
      for (const Vertex& v : boundary) box_.Grow(WKSPoint{v.x, v.y});
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  reference_ = ole::Hold(target);
  return S_OK;
}

HRESULT EnvelopeGeometry::SnapToSpatialReference() {
  XYGrid grid;
  HRESULT hr = XYGridOf(reference_.get(), &grid);
  // With no grid defined, or with an empty envelope, hr is a success code here and the call ends
  // with nothing changed.
  if (FAILED(hr) || !grid.defined || box_.IsEmpty()) return hr;
  // Both corners are snapped in a copy, because the second can fail after the first has already
  // moved.
  WKSEnvelope snapped = box_;
  if (!grid.Snap(&snapped.XMin, &snapped.YMin) || !grid.Snap(&snapped.XMax, &snapped.YMax))
    return GEOMETRY_E_OUTOFDOMAIN;
  box_ = snapped;
  return S_OK;
}

HRESULT EnvelopeGeometry::QueryWKSEnvelope(WKSEnvelope* envelope) {
  WKSEnvelope box = box_;
  // Inverted corners such as XMin = 10, XMax = 5 leave as the standard empty record. Only the
  // local copy is changed; the stored corners stay.
  if (box.IsEmpty()) box.SetEmpty();
  return HandOutValue(box, envelope);
}

// IImportedShape --------------------------------------------------------------------------------

HRESULT EnvelopeGeometry::PutCoords(double xMin, double yMin, double xMax, double yMax) {
  // Replaces the corners only: the Z and M ranges and the spatial reference stay.
  box_ = WKSEnvelope{xMin, yMin, xMax, yMax};
  return S_OK;
}

HRESULT EnvelopeGeometry::CornerPoint(double x, double y, IPointCoords** point) const {
  if (!point) return E_POINTER;
  *point = nullptr;
  IPointCoords* made = nullptr;
  HRESULT hr = WendleCreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER, IID_IPointCoords,
                                    reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  // Takes over the reference that the creation call returned, so each early return below frees the
  // point. Only release() at the end passes that reference to the caller, and until then *point is
  // null.
  ole::HeldRef<IPointCoords> held(made);
  IImportedGeometry* geometry = nullptr;
  hr = QueryInterfaceOf(made, &geometry);
  if (FAILED(hr)) return hr;
  ole::HeldRef<IImportedGeometry> heldGeometry(geometry);
  hr = geometry->SetSpatialReference(reference_.get());
  // For an empty envelope the coordinates are left unset, so the point stays as it was created but
  // still carries the spatial reference.
  if (SUCCEEDED(hr) && !box_.IsEmpty()) hr = made->PutCoords(x, y);
  if (SUCCEEDED(hr)) *point = held.release();
  return hr;
}

HRESULT EnvelopeGeometry::SetFromPoints(int32_t count, IPointCoords** points) {
  if (count < 0) return E_INVALIDARG;
  if (count > 0 && !points) return E_POINTER;
  // The box is built aside, so a null entry or a failing point halfway through the array leaves
  // the envelope unchanged.
  WKSEnvelope box;
  box.SetEmpty();
  for (int32_t i = 0; i < count; ++i) {
    if (!points[i]) return E_POINTER;
    double x = kNaN, y = kNaN;
    HRESULT hr = points[i]->QueryCoords(&x, &y);
    if (FAILED(hr)) return hr;
    if (std::isinf(x) || std::isinf(y)) return E_INVALIDARG;
    // One NaN coordinate is enough to skip a point. The points (1, 2), (NaN, 7) and (4, 0) give
    // the corners 1, 0, 4, 2.
    if (!std::isnan(x) && !std::isnan(y)) box.Grow(WKSPoint{x, y});
  }
  // Clears the Z and M ranges; the new corners must be stored after it, or it would wipe them.
  SetEmpty();
  box_ = box;
  return S_OK;
}

HRESULT EnvelopeGeometry::PutWKSEnvelope(WKSEnvelope envelope) {
  box_ = envelope;
  return S_OK;
}

HRESULT EnvelopeGeometry::Union(IImportedShape* other) {
  if (!other) return E_POINTER;
  WKSEnvelope box{};
  Range z{kNaN, kNaN}, m{kNaN, kNaN};
  // Everything is read from `other` before this envelope changes, so a failure in any of the five
  // calls leaves it as it was.
  HRESULT hr = other->QueryWKSEnvelope(&box);
  if (SUCCEEDED(hr)) hr = other->ZMin(&z.min);
  if (SUCCEEDED(hr)) hr = other->ZMax(&z.max);
  if (SUCCEEDED(hr)) hr = other->MMin(&m.min);
  if (SUCCEEDED(hr)) hr = other->MMax(&m.max);
  if (FAILED(hr) || box.IsEmpty()) return hr;
  // Ranges left on an empty envelope must not widen the result. With Z {0, 100} on an empty this,
  // a union with an `other` of Z {5, 6} gives {5, 6} and not {0, 100}.
  if (box_.IsEmpty()) z_ = m_ = Range{kNaN, kNaN};
  box_.Union(box);
  Widen(&z_.min, &z_.max, z.min, z.max);
  Widen(&m_.min, &m_.max, m.min, m.max);
  return S_OK;
}

HRESULT EnvelopeGeometry::Intersect(IImportedShape* other) {
  if (!other) return E_POINTER;
  WKSEnvelope box{};
  HRESULT hr = other->QueryWKSEnvelope(&box);
  if (FAILED(hr)) return hr;
  if (!box_.Intersects(box)) {
    // Empties the box alone, because the Z and M ranges have to survive an intersection.
    box_.SetEmpty();
    return S_OK;
  }
  // The larger of the minimums and the smaller of the maximums: corners 0, 0, 10, 10 and 5, -5,
  // 20, 5 give 5, 0, 10, 5. Boxes that only touch give zero width or height, which does not count
  // as empty.
  box_ = WKSEnvelope{std::max(box_.XMin, box.XMin), std::max(box_.YMin, box.YMin), std::min(box_.XMax, box.XMax),
                     std::min(box_.YMax, box.YMax)};
  return S_OK;
}

HRESULT EnvelopeGeometry::Expand(double dx, double dy, VARIANT_BOOL asRatio) {
  // Negative values are refused only as ratios. As distances they shrink the envelope, and more
  // than half the width empties it: X from 0 to 10 with dx = -6 gives XMin = 6, XMax = 4.
  if (!std::isfinite(dx) || !std::isfinite(dy) || (asRatio && (dx < 0 || dy < 0))) return E_INVALIDARG;
  // Without this return, growth could turn inverted corners into a real extent: XMin = 10, XMax =
  // 8 with dx = 2 would become 8 and 10.
  if (box_.IsEmpty()) return S_OK;
  if (asRatio) {
    // Turns the ratio into a margin for each side. A width of 10 with ratio 3 gives 10 * 2 / 2 =
    // 10 per side, so 30 in all; ratio 1 gives 0, and ratio 0 gives -5, which collapses the width
    // onto the centre.
    dx = (box_.XMax - box_.XMin) * (dx - 1) / 2;
    dy = (box_.YMax - box_.YMin) * (dy - 1) / 2;
  }
  box_ = WKSEnvelope{box_.XMin - dx, box_.YMin - dy, box_.XMax + dx, box_.YMax + dy};
  return S_OK;
}

HRESULT EnvelopeGeometry::CenterAt(IPointCoords* point) {
  if (!point) return E_POINTER;
  double x = kNaN, y = kNaN;
  HRESULT hr = point->QueryCoords(&x, &y);
  if (FAILED(hr)) return hr;
  // The point is checked before the envelope's own emptiness, so an unusable point is an error
  // even when there is nothing to move.
  if (!std::isfinite(x) || !std::isfinite(y)) return E_INVALIDARG;
  if (box_.IsEmpty()) return S_OK;
  // X from 0 to 10 has its centre at 5, so a point at x = 20 gives dx = 15 and the new range 15 to
  // 25.
  double dx = x - (box_.XMin + box_.XMax) / 2, dy = y - (box_.YMin + box_.YMax) / 2;
  box_ = WKSEnvelope{box_.XMin + dx, box_.YMin + dy, box_.XMax + dx, box_.YMax + dy};
  return S_OK;
}

// IShapeBuffer ----------------------------------------------------------------------------------

HRESULT EnvelopeGeometry::Size(int32_t* bytes) {
  try {
    // The shape is built from the corners alone, so Z and M ranges do not count in the size and
    // Export does not write them.
    return HandOutValue(int32_t(EncodedSize(RectangleShape(box_))), bytes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT EnvelopeGeometry::Import(const BYTE* buffer, int32_t size) {
  if (!buffer) return E_POINTER;
  if (size < 0) return E_INVALIDARG;
  try {
    Shape shape(kGeometryNull);
    // Decodes into a local shape, so a malformed buffer leaves the envelope unchanged.
    HRESULT hr = DecodeShape(buffer, size_t(size), &shape);
    if (FAILED(hr)) return hr;
    // Old Z and M ranges are cleared first, since a shape without Z or M would otherwise leave
    // them standing beside the new corners. The spatial reference stays.
    SetEmpty();
    box_ = shape.Bounds();
    if (shape.zAware) z_ = shape.ZRange();
    if (shape.mAware) m_ = shape.MRange();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT EnvelopeGeometry::Export(BYTE* buffer, int32_t* size) {
  if (!size) return E_POINTER;
  try {
    Shape rectangle = RectangleShape(box_);
    auto needed = int32_t(EncodedSize(rectangle));
    // *size holds the buffer's capacity on entry and the needed bytes on return. It is tested
    // before the buffer pointer, so a caller can pass null with too small a size to learn how much
    // to allocate.
    if (*size < needed) {
      *size = needed;
      return GEOMETRY_E_BUFFERTOOSMALL;
    }
    if (!buffer) return E_POINTER;
    EncodeShape(rectangle, buffer);
    *size = needed;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// IDuplicable -----------------------------------------------------------------------------------

HRESULT EnvelopeGeometry::TakeContentFrom(IUnknown* other) noexcept {
  // Null or an object of another class gives null here, and the call fails before anything is
  // changed.
  const auto* source = dynamic_cast<const EnvelopeGeometry*>(other);
  if (!source) return E_FAIL;
  CopyState(*source);
  return S_OK;
}

bool EnvelopeGeometry::SameContent(const EnvelopeGeometry& other) const {
  const WKSEnvelope& a = box_;
  const WKSEnvelope& b = other.box_;
  // Empty envelopes are matched by emptiness and not by corners, because NaN never equals NaN and
  // inverted corners can differ while meaning the same.
  bool sameBox = a.IsEmpty()
                     ? b.IsEmpty()
                     : !b.IsEmpty() && a.XMin == b.XMin && a.YMin == b.YMin && a.XMax == b.XMax && a.YMax == b.YMax;
  // The ranges and the spatial reference still count when both boxes are empty.
  return sameBox && SameValue(z_.min, other.z_.min) && SameValue(z_.max, other.z_.max) &&
         SameValue(m_.min, other.m_.min) && SameValue(m_.max, other.m_.max) &&
         SameReference(reference_.get(), other.reference_.get());
}

HRESULT EnvelopeGeometry::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  const auto* o = dynamic_cast<const EnvelopeGeometry*>(other);
  // Null or an object of another class is answered as not equal, not as a failure.
  return EqualityAnswer(o && SameContent(*o), equal);
}

// IPersistStream --------------------------------------------------------------------------------

HRESULT EnvelopeGeometry::Load(IStream* stream) {
  ole::HeldRef<ISpatialReference> reference;
  HRESULT hr = LoadStreamHead(stream, &reference);
  double values[8] = {};
  // After the first failure the remaining reads are skipped and hr keeps that first error. The
  // members are assigned only once all eight values have arrived.
  for (double& value : values)
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &value);
  if (FAILED(hr)) return hr;
  box_ = WKSEnvelope{values[0], values[1], values[2], values[3]};
  z_ = Range{values[4], values[5]};
  m_ = Range{values[6], values[7]};
  reference_ = std::move(reference);
  return S_OK;
}

HRESULT EnvelopeGeometry::Save(IStream* stream, BOOL) {
  HRESULT hr = SaveStreamHead(stream, reference_.get());
  // The order must match the indexes used in Load. The raw corners are written, so an empty
  // envelope comes back with the same stored corners.
  for (double value : {box_.XMin, box_.YMin, box_.XMax, box_.YMax, z_.min, z_.max, m_.min, m_.max})
    if (SUCCEEDED(hr)) hr = WriteValue(stream, value);
  return hr;
}

HRESULT EnvelopeGeometry::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  uint64_t head = 0;
  HRESULT hr = StreamHeadSize(reference_.get(), &head);
  // The eight doubles add 64 bytes to the head; a value added to Save and Load must be counted
  // here too. *size is not written on failure.
  if (SUCCEEDED(hr)) size->QuadPart = head + 8 * sizeof(double);
  return hr;
}

}  // namespace geometry
