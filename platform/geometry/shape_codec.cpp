#include "geometry/shape_codec.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "geometry/shape_buffer.h"

namespace geometry {

namespace {

static_assert(std::endian::native == std::endian::little, "shape buffers are little-endian");

// What a shape type code holds: the geometry type, Z values, and M values that are always there.
struct Layout {
  int32_t type;
  bool z;
  bool m;
};

bool LayoutOf(uint32_t code, Layout* layout) {
  switch (code) {
    case kShapeNull: *layout = {kGeometryNull, false, false}; return true;
    case kShapePoint: *layout = {kGeometryPoint, false, false}; return true;
    case kShapePointZ: *layout = {kGeometryPoint, true, false}; return true;
    case kShapePointM: *layout = {kGeometryPoint, false, true}; return true;
    case kShapeMultipoint: *layout = {kGeometryMultipoint, false, false}; return true;
    case kShapeMultipointZ: *layout = {kGeometryMultipoint, true, false}; return true;
    case kShapeMultipointM: *layout = {kGeometryMultipoint, false, true}; return true;
    case kShapePolyline: *layout = {kGeometryPolyline, false, false}; return true;
    case kShapePolylineZ: *layout = {kGeometryPolyline, true, false}; return true;
    case kShapePolylineM: *layout = {kGeometryPolyline, false, true}; return true;
    case kShapePolygon: *layout = {kGeometryPolygon, false, false}; return true;
    case kShapePolygonZ: *layout = {kGeometryPolygon, true, false}; return true;
    case kShapePolygonM: *layout = {kGeometryPolygon, false, true}; return true;
    default: return false;
  }
}

// The type code of a shape: the Z variant when Z-aware (M values follow when M-aware too), else the
// M variant when M-aware, else the plain one.
int32_t TypeCodeOf(const Shape& shape) {
  int32_t plain = shape.type == kGeometryPoint        ? kShapePoint
                  : shape.type == kGeometryMultipoint ? kShapeMultipoint
                  : shape.type == kGeometryPolyline   ? kShapePolyline
                  : shape.type == kGeometryPolygon    ? kShapePolygon
                                                      : kShapeNull;
  if (plain == kShapeNull) return plain;
  return shape.zAware ? plain + 10 : shape.mAware ? plain + 20 : plain;
}

// Bytes of one Z or M block of n values: the range, then the values.
uint64_t BlockBytes(uint64_t n) { return 16 + 8 * n; }

// Bytes up to the end of the X/Y values (and part starts).
uint64_t CoreBytes(int32_t type, uint64_t parts, uint64_t points) {
  if (type == kGeometryPoint) return 20;
  if (type == kGeometryMultipoint) return kShapeMultipointPointsAt + 16 * points;
  return kShapePartStartsAt + 4 * parts + 16 * points;
}

double OrZero(double value) { return std::isnan(value) ? 0.0 : value; }

class Writer {
 public:
  explicit Writer(uint8_t* out) : out_(out) {}
  void Int32(int32_t value) { Put(&value, 4); }
  void Double(double value) { Put(&value, 8); }

 private:
  void Put(const void* value, size_t bytes) {
    std::memcpy(out_, value, bytes);
    out_ += bytes;
  }
  uint8_t* out_;
};

// One Z or M block: the range (0 when there is no value), then one value per vertex.
void WriteBlock(Writer& out, const Shape& shape, double Vertex::*field, Range range) {
  out.Double(OrZero(range.min));
  out.Double(OrZero(range.max));
  for (const Vertex& v : shape.points) out.Double(v.*field);
}

void WriteBox(Writer& out, const Shape& shape) {
  WKSEnvelope box = shape.Bounds();
  if (box.IsEmpty()) box = WKSEnvelope{0, 0, 0, 0};
  out.Double(box.XMin);
  out.Double(box.YMin);
  out.Double(box.XMax);
  out.Double(box.YMax);
}

void EncodePoint(Writer& out, const Shape& shape) {
  const Vertex& v = shape.points[0];
  bool empty = shape.IsEmpty();
  out.Double(empty ? std::nan("") : v.x);
  out.Double(empty ? std::nan("") : v.y);
  if (shape.zAware) out.Double(v.z);
  if (shape.mAware) out.Double(v.m);
}

void EncodeMultipart(Writer& out, const Shape& shape) {
  WriteBox(out, shape);
  if (shape.HasParts()) out.Int32(int32_t(shape.parts.size()));
  out.Int32(int32_t(shape.points.size()));
  for (int32_t start : shape.parts) out.Int32(start);
  for (const Vertex& v : shape.points) {
    out.Double(v.x);
    out.Double(v.y);
  }
  if (shape.zAware) WriteBlock(out, shape, &Vertex::z, shape.ZRange());
  if (shape.mAware) WriteBlock(out, shape, &Vertex::m, shape.MRange());
}

// Reads at offsets the caller has checked against the size.
class Reader {
 public:
  explicit Reader(const uint8_t* data) : data_(data) {}
  int32_t Int32At(size_t offset) const { return Get<int32_t>(offset); }
  double DoubleAt(size_t offset) const { return Get<double>(offset); }

 private:
  template <class T>
  T Get(size_t offset) const {
    T value;
    std::memcpy(&value, data_ + offset, sizeof value);
    return value;
  }
  const uint8_t* data_;
};

// Checks a point: the bytes its layout needs and finite X and Y (NaN makes the empty point); a Z
// point is M-aware when the bytes hold the optional M value.
HRESULT CheckPoint(const Reader& in, size_t size, ShapeLayout* layout) {
  if (size < CoreBytes(kGeometryPoint, 0, 1) + (layout->zAware || layout->mAware ? 8 : 0)) return E_INVALIDARG;
  if (std::isinf(in.DoubleAt(4)) || std::isinf(in.DoubleAt(12))) return E_INVALIDARG;
  if (layout->zAware) layout->mAware = size >= 36;
  layout->points = 1;
  return S_OK;
}

// Checks the part starts at `at`: the first is 0, each rises, all lie below the point count.
bool ValidPartStarts(const Reader& in, size_t at, int32_t parts, int32_t points) {
  int32_t previous = -1;
  for (int32_t i = 0; i < parts; ++i) {
    int32_t start = in.Int32At(at + 4 * size_t(i));
    if ((i == 0 && start != 0) || start <= previous || start >= points) return false;
    previous = start;
  }
  return true;
}

// Whether every X and Y of the `points` points from `at` is finite.
bool FiniteCoordinates(const Reader& in, size_t at, int32_t points) {
  for (int32_t i = 0; i < points; ++i, at += 16)
    if (!std::isfinite(in.DoubleAt(at)) || !std::isfinite(in.DoubleAt(at + 8))) return false;
  return true;
}

// Reads the counts of a multipoint, polyline or polygon and checks that everything they announce
// lies within `size`, the part starts and the coordinates; a Z shape is M-aware when the bytes hold
// the M values.
HRESULT CheckMultipart(const Reader& in, size_t size, ShapeLayout* layout) {
  bool multipoint = layout->type == kGeometryMultipoint;
  if (size < (multipoint ? kShapeMultipointPointsAt : kShapePartStartsAt)) return E_INVALIDARG;
  int32_t parts = multipoint ? 0 : in.Int32At(kShapePartCountAt);
  int32_t points = in.Int32At(multipoint ? kShapeMultipointCountAt : kShapePointCountAt);
  if (parts < 0 || points < 0 || (!multipoint && (parts == 0) != (points == 0))) return E_INVALIDARG;
  uint64_t n = uint64_t(points);
  uint64_t needed = CoreBytes(layout->type, uint64_t(parts), n);
  if (layout->zAware) needed += BlockBytes(n);
  if (layout->mAware) needed += BlockBytes(n);
  if (needed > size) return E_INVALIDARG;
  if (layout->zAware) layout->mAware = needed + BlockBytes(n) <= size;
  if (!ValidPartStarts(in, kShapePartStartsAt, parts, points)) return E_INVALIDARG;
  if (!FiniteCoordinates(in, CoreBytes(layout->type, uint64_t(parts), 0), points)) return E_INVALIDARG;
  layout->parts = parts;
  layout->points = points;
  return S_OK;
}

// The point of a checked buffer into the empty *shape (the empty point for a count of 0).
void FillPoint(const Reader& in, const ShapeLayout& layout, Shape* shape) {
  Vertex v = MakeVertex(kNaN, kNaN);
  if (layout.points > 0) {
    v.x = in.DoubleAt(4);
    v.y = in.DoubleAt(12);
    if (std::isnan(v.x) || std::isnan(v.y)) v.x = v.y = kNaN;
    if (layout.zAware) v.z = in.DoubleAt(20);
    if (layout.mAware) v.m = in.DoubleAt(layout.zAware ? 28 : 20);
  }
  shape->points.push_back(v);
}

// One Z or M block at *at; the range is skipped, as it follows from the values.
void ReadBlock(const Reader& in, size_t* at, Shape* shape, double Vertex::*field) {
  *at += 16;
  for (Vertex& v : shape->points) {
    v.*field = in.DoubleAt(*at);
    *at += 8;
  }
}

// The parts and points of a checked buffer into the empty *shape, whose storage has room for them.
void FillMultipart(const Reader& in, const ShapeLayout& layout, Shape* shape) {
  size_t at = CoreBytes(layout.type, size_t(layout.parts), 0);
  for (int32_t i = 0; i < layout.parts; ++i) shape->parts.push_back(in.Int32At(kShapePartStartsAt + 4 * size_t(i)));
  for (int32_t i = 0; i < layout.points; ++i, at += 16)
    shape->points.push_back(MakeVertex(in.DoubleAt(at), in.DoubleAt(at + 8)));
  if (layout.zAware) ReadBlock(in, &at, shape, &Vertex::z);
  if (layout.mAware) ReadBlock(in, &at, shape, &Vertex::m);
}

}  // namespace

uint64_t EncodedSize(const Shape& shape) {
  if (shape.type == kGeometryNull) return 4;
  uint64_t n = shape.points.size();
  uint64_t bytes = CoreBytes(shape.type, shape.parts.size(), n);
  uint64_t extra = shape.type == kGeometryPoint ? 8 : BlockBytes(n);
  if (shape.zAware) bytes += extra;
  if (shape.mAware) bytes += extra;
  return bytes;
}

void EncodeShape(const Shape& shape, uint8_t* out) {
  Writer writer(out);
  writer.Int32(TypeCodeOf(shape));
  if (shape.type == kGeometryNull) return;
  if (shape.type == kGeometryPoint) return EncodePoint(writer, shape);
  EncodeMultipart(writer, shape);
}

HRESULT ReadShapeLayout(const uint8_t* buffer, size_t size, ShapeLayout* layout) {
  if (size < 4) return E_INVALIDARG;
  Reader in(buffer);
  auto word = uint32_t(in.Int32At(0));
  if (word & kShapeHasCurves) return E_NOTIMPL;
  Layout code{};
  if ((word & ~0xFFu) || !LayoutOf(word, &code)) return E_INVALIDARG;
  *layout = ShapeLayout{code.type, code.z, code.m, 0, 0};
  if (code.type == kGeometryNull) return S_OK;
  return code.type == kGeometryPoint ? CheckPoint(in, size, layout) : CheckMultipart(in, size, layout);
}

void FillShape(const uint8_t* buffer, const ShapeLayout& layout, Shape* shape) {
  // Room first: a failure leaves the values as they were.
  shape->points.reserve(layout.type == kGeometryPoint ? 1 : size_t(layout.points));
  shape->parts.reserve(size_t(layout.parts));
  shape->type = layout.type;
  shape->zAware = layout.zAware;
  shape->mAware = layout.mAware;
  shape->points.clear();
  shape->parts.clear();
  Reader in(buffer);
  if (layout.type == kGeometryPoint) return FillPoint(in, layout, shape);
  if (layout.type != kGeometryNull) FillMultipart(in, layout, shape);
}

HRESULT DecodeShape(const uint8_t* buffer, size_t size, Shape* shape) {
  ShapeLayout layout{};
  HRESULT hr = ReadShapeLayout(buffer, size, &layout);
  if (FAILED(hr)) return hr;
  try {
    FillShape(buffer, layout, shape);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace geometry
