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

HRESULT DecodePoint(const Reader& in, size_t size, Shape* shape) {
  if (size < CoreBytes(kGeometryPoint, 0, 1) + (shape->zAware || shape->mAware ? 8 : 0)) return E_INVALIDARG;
  Vertex& v = shape->points[0];
  v.x = in.DoubleAt(4);
  v.y = in.DoubleAt(12);
  if (std::isinf(v.x) || std::isinf(v.y)) return E_INVALIDARG;
  if (std::isnan(v.x) || std::isnan(v.y)) v.x = v.y = std::nan("");
  if (shape->zAware) {
    v.z = in.DoubleAt(20);
    shape->mAware = size >= 36;  // the optional M value of a Z point
    if (shape->mAware) v.m = in.DoubleAt(28);
  } else if (shape->mAware) {
    v.m = in.DoubleAt(20);
  }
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

// Reads the counts of a multipoint, polyline or polygon and checks that everything they announce
// lies within `size`; the M values of a Z shape are read when the bytes hold them.
HRESULT CheckMultipartCounts(const Reader& in, size_t size, Shape* shape, int32_t* parts, int32_t* points) {
  bool multipoint = shape->type == kGeometryMultipoint;
  if (size < (multipoint ? kShapeMultipointPointsAt : kShapePartStartsAt)) return E_INVALIDARG;
  *parts = multipoint ? 0 : in.Int32At(kShapePartCountAt);
  *points = in.Int32At(multipoint ? kShapeMultipointCountAt : kShapePointCountAt);
  if (*parts < 0 || *points < 0 || (!multipoint && (*parts == 0) != (*points == 0))) return E_INVALIDARG;
  uint64_t n = uint64_t(*points);
  uint64_t needed = CoreBytes(shape->type, uint64_t(*parts), n);
  if (shape->zAware) needed += BlockBytes(n);
  if (shape->mAware) needed += BlockBytes(n);
  if (needed > size) return E_INVALIDARG;
  if (shape->zAware) shape->mAware = needed + BlockBytes(n) <= size;
  if (!ValidPartStarts(in, kShapePartStartsAt, *parts, *points)) return E_INVALIDARG;
  return S_OK;
}

// One Z or M block at *at; the range is skipped, as it follows from the values.
void ReadBlock(const Reader& in, size_t* at, Shape* shape, double Vertex::*field) {
  *at += 16;
  for (Vertex& v : shape->points) {
    v.*field = in.DoubleAt(*at);
    *at += 8;
  }
}

HRESULT DecodeMultipart(const Reader& in, size_t size, Shape* shape) {
  int32_t parts = 0, points = 0;
  HRESULT hr = CheckMultipartCounts(in, size, shape, &parts, &points);
  if (FAILED(hr)) return hr;
  size_t at = CoreBytes(shape->type, size_t(parts), 0);
  for (int32_t i = 0; i < parts; ++i) shape->parts.push_back(in.Int32At(kShapePartStartsAt + 4 * size_t(i)));
  shape->points.reserve(size_t(points));
  for (int32_t i = 0; i < points; ++i, at += 16) {
    Vertex v = MakeVertex(in.DoubleAt(at), in.DoubleAt(at + 8));
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return E_INVALIDARG;
    shape->points.push_back(v);
  }
  if (shape->zAware) ReadBlock(in, &at, shape, &Vertex::z);
  if (shape->mAware) ReadBlock(in, &at, shape, &Vertex::m);
  return S_OK;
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

HRESULT DecodeShape(const uint8_t* buffer, size_t size, Shape* shape) {
  if (size < 4) return E_INVALIDARG;
  Reader in(buffer);
  auto word = uint32_t(in.Int32At(0));
  if (word & kShapeHasCurves) return E_NOTIMPL;
  Layout layout{};
  if ((word & ~0xFFu) || !LayoutOf(word, &layout)) return E_INVALIDARG;
  try {
    Shape read(layout.type);
    read.zAware = layout.z;
    read.mAware = layout.m;
    HRESULT hr = layout.type == kGeometryNull    ? S_OK
                 : layout.type == kGeometryPoint ? DecodePoint(in, size, &read)
                                                 : DecodeMultipart(in, size, &read);
    if (SUCCEEDED(hr)) *shape = std::move(read);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace geometry
