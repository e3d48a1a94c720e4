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
  int32_t code = shape.zAware ? plain + 10 : shape.mAware ? plain + 20 : plain;
  return shape.arcs.empty() ? code : int32_t(uint32_t(code) | kShapeHasCurves);
}

// Bytes of one Z or M block of n values: the range, then the values.
uint64_t BlockBytes(uint64_t n) { return 16 + 8 * n; }

// Bytes of the curve section of `arcs` records: the count, then each record (README.md).
constexpr uint64_t kArcRecordBytes = 24;
uint64_t CurveBytes(uint64_t arcs) { return 4 + kArcRecordBytes * arcs; }
// The record's flags: bit 0 counter-clockwise; no other bit is defined.
constexpr int32_t kArcCounterClockwise = 1;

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
  if (!shape.arcs.empty()) {
    out.Int32(int32_t(shape.arcs.size()));
    for (const ShapeArc& arc : shape.arcs) {
      out.Int32(arc.vertex);
      out.Int32(arc.ccw ? kArcCounterClockwise : 0);
      out.Double(arc.centerX);
      out.Double(arc.centerY);
    }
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

// Checks the `arcs` records of the curve section at `at` (its size already checked): vertices
// rising, each starting a segment of its part, known flags, a finite center off the first vertex.
// One walk over the parts beside the records, as both rise.
bool ValidArcs(const Reader& in, size_t at, int32_t arcs, int32_t parts, int32_t points) {
  size_t pointsAt = kShapePartStartsAt + 4 * size_t(parts);
  auto partEnd = [&](int32_t part) { return part + 1 < parts ? in.Int32At(kShapePartStartsAt + 4 * size_t(part + 1)) : points; };
  int32_t previous = -1, part = 0;
  for (int32_t i = 0; i < arcs; ++i, at += kArcRecordBytes) {
    int32_t vertex = in.Int32At(at), flags = in.Int32At(at + 4);
    double cx = in.DoubleAt(at + 8), cy = in.DoubleAt(at + 16);
    if (vertex <= previous || vertex >= points) return false;
    while (vertex >= partEnd(part)) ++part;
    if (vertex + 1 >= partEnd(part)) return false;
    if ((flags & ~kArcCounterClockwise) != 0 || !std::isfinite(cx) || !std::isfinite(cy)) return false;
    size_t from = pointsAt + 16 * size_t(vertex);
    if (!(std::hypot(in.DoubleAt(from) - cx, in.DoubleAt(from + 8) - cy) > 0)) return false;
    previous = vertex;
  }
  return true;
}

// Reads the curve section of a polyline or polygon whose X/Y values end at `core`: its record count
// into layout->arcs, checked against `size`, and adds its bytes to *needed. False when malformed.
bool CheckCurveSection(const Reader& in, size_t size, uint64_t core, ShapeLayout* layout, uint64_t* needed) {
  if (layout->type != kGeometryPolyline && layout->type != kGeometryPolygon) return false;
  if (core + 4 > size) return false;
  int32_t arcs = in.Int32At(core);
  if (arcs < 0 || core + CurveBytes(uint64_t(arcs)) > size) return false;
  layout->arcs = arcs;
  *needed += CurveBytes(uint64_t(arcs));
  return true;
}

// Reads the counts of a multipoint, polyline or polygon and checks that everything they announce
// lies within `size`, the part starts, the coordinates and, with `curves`, the curve section; a Z
// shape is M-aware when the bytes hold the M values.
HRESULT CheckMultipart(const Reader& in, size_t size, bool curves, ShapeLayout* layout) {
  bool multipoint = layout->type == kGeometryMultipoint;
  if (size < (multipoint ? kShapeMultipointPointsAt : kShapePartStartsAt)) return E_INVALIDARG;
  int32_t parts = multipoint ? 0 : in.Int32At(kShapePartCountAt);
  int32_t points = in.Int32At(multipoint ? kShapeMultipointCountAt : kShapePointCountAt);
  if (parts < 0 || points < 0 || (!multipoint && (parts == 0) != (points == 0))) return E_INVALIDARG;
  uint64_t n = uint64_t(points);
  uint64_t core = CoreBytes(layout->type, uint64_t(parts), n);
  if (core > size) return E_INVALIDARG;
  uint64_t needed = core;
  if (curves && !CheckCurveSection(in, size, core, layout, &needed)) return E_INVALIDARG;
  if (layout->zAware) needed += BlockBytes(n);
  if (layout->mAware) needed += BlockBytes(n);
  if (needed > size) return E_INVALIDARG;
  if (layout->zAware) layout->mAware = needed + BlockBytes(n) <= size;
  if (!ValidPartStarts(in, kShapePartStartsAt, parts, points)) return E_INVALIDARG;
  if (!FiniteCoordinates(in, CoreBytes(layout->type, uint64_t(parts), 0), points)) return E_INVALIDARG;
  if (!ValidArcs(in, core + 4, layout->arcs, parts, points)) return E_INVALIDARG;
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
  if (layout.curves) {
    at += 4;
    for (int32_t i = 0; i < layout.arcs; ++i, at += kArcRecordBytes)
      shape->arcs.push_back(ShapeArc{in.Int32At(at), (in.Int32At(at + 4) & kArcCounterClockwise) != 0,
                                     in.DoubleAt(at + 8), in.DoubleAt(at + 16)});
  }
  if (layout.zAware) ReadBlock(in, &at, shape, &Vertex::z);
  if (layout.mAware) ReadBlock(in, &at, shape, &Vertex::m);
}

}  // namespace

bool ShapeTypeOfWord(int32_t word, int32_t* type, bool* zAware, bool* mAware) {
  Layout code{};
  if (!LayoutOf(uint32_t(word) & 0xFFu, &code) || code.type == kGeometryNull) return false;
  *type = code.type;
  *zAware = code.z;
  *mAware = code.m;
  return true;
}

uint64_t EncodedSize(const Shape& shape) {
  if (shape.type == kGeometryNull) return 4;
  uint64_t n = shape.points.size();
  uint64_t bytes = CoreBytes(shape.type, shape.parts.size(), n);
  if (!shape.arcs.empty()) bytes += CurveBytes(shape.arcs.size());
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
  bool curves = (word & kShapeHasCurves) != 0;
  word &= ~kShapeHasCurves;
  Layout code{};
  if ((word & ~0xFFu) || !LayoutOf(word, &code)) return E_INVALIDARG;
  *layout = ShapeLayout{code.type, code.z, code.m, 0, 0, 0, curves};
  if (code.type == kGeometryNull) return curves ? E_INVALIDARG : S_OK;
  if (code.type == kGeometryPoint) return curves ? E_INVALIDARG : CheckPoint(in, size, layout);
  return CheckMultipart(in, size, curves, layout);
}

void FillShape(const uint8_t* buffer, const ShapeLayout& layout, Shape* shape) {
  // Room first: a failure leaves the values as they were.
  shape->points.reserve(layout.type == kGeometryPoint ? 1 : size_t(layout.points));
  shape->parts.reserve(size_t(layout.parts));
  shape->arcs.reserve(size_t(layout.arcs));
  shape->type = layout.type;
  shape->zAware = layout.zAware;
  shape->mAware = layout.mAware;
  shape->points.clear();
  shape->parts.clear();
  shape->arcs.clear();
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
