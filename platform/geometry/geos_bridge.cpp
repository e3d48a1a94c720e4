#include "geometry/geos_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/proximity.h"
#include "geometry/relations.h"
#include "geometry/shape_arcs.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "ole/held_ref.h"

namespace geometry {

namespace {

// Vertices [first, last) as a coordinate sequence, closed by repeating the first vertex when
// `close` is set and the last one differs from it.
GEOSCoordSequence* Sequence(GEOSContextHandle_t h, const Shape& shape, size_t first, size_t last, bool close) {
  const Vertex& a = shape.points[first];
  const Vertex& b = shape.points[last - 1];
  bool repeat = close && (a.x != b.x || a.y != b.y);
  size_t n = last - first + (repeat ? 1 : 0);
  GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h, unsigned(n), 2);
  if (!sequence) return nullptr;
  for (size_t i = first; i < last; ++i)
    GEOSCoordSeq_setXY_r(h, sequence, unsigned(i - first), shape.points[i].x, shape.points[i].y);
  if (repeat) GEOSCoordSeq_setXY_r(h, sequence, unsigned(n - 1), a.x, a.y);
  return sequence;
}

// A collection of `type` over `members`, which it takes over; null when a member is missing.
GEOSGeometry* Collection(GEOSContextHandle_t h, int type, std::vector<GeosPtr>& members) {
  std::vector<GEOSGeometry*> raw;
  raw.reserve(members.size());
  for (GeosPtr& member : members)
    if (!member) return nullptr;
  for (GeosPtr& member : members) raw.push_back(member.release());
  return GEOSGeom_createCollection_r(h, type, raw.data(), unsigned(raw.size()));
}

GEOSGeometry* MultipointToGeos(GEOSContextHandle_t h, const Shape& shape) {
  std::vector<GeosPtr> points;
  for (const Vertex& v : shape.points) points.emplace_back(GEOSGeom_createPointFromXY_r(h, v.x, v.y), GeosDeleter{h});
  return Collection(h, GEOS_MULTIPOINT, points);
}

// Part `part` as a line string, or as a closed one for a ring (a linear ring when `linearRing`);
// null for a part too short: a line needs two vertices, a ring four once closed.
GEOSGeometry* PartToGeos(GEOSContextHandle_t h, const Shape& shape, size_t part, bool ring, bool linearRing) {
  size_t first = shape.PartStart(part), last = shape.PartEnd(part);
  const Vertex& a = shape.points[first];
  const Vertex& b = shape.points[last - 1];
  size_t closed = last - first + (a.x != b.x || a.y != b.y ? 1 : 0);
  if (ring ? closed < 4 : last - first < 2) return nullptr;
  GEOSCoordSequence* sequence = Sequence(h, shape, first, last, ring);
  if (!sequence) return nullptr;
  return linearRing ? GEOSGeom_createLinearRing_r(h, sequence) : GEOSGeom_createLineString_r(h, sequence);
}

// Every part as a line string (closed for rings), for a collection.
std::vector<GeosPtr> PartsToLines(GEOSContextHandle_t h, const Shape& shape, bool rings) {
  std::vector<GeosPtr> lines;
  for (size_t part = 0; part < shape.parts.size(); ++part)
    lines.emplace_back(PartToGeos(h, shape, part, rings, false), GeosDeleter{h});
  return lines;
}

GEOSGeometry* PolylineToGeos(GEOSContextHandle_t h, const Shape& shape) {
  if (shape.parts.size() == 1) return PartToGeos(h, shape, 0, false, false);
  std::vector<GeosPtr> lines = PartsToLines(h, shape, false);
  return Collection(h, GEOS_MULTILINESTRING, lines);
}

// Ring `part` as a polygon of its own (the ring its shell); null as PartToGeos.
GEOSGeometry* RingPolygon(GEOSContextHandle_t h, const Shape& shape, size_t part) {
  GEOSGeometry* shell = PartToGeos(h, shape, part, true, true);
  return shell ? GEOSGeom_createPolygon_r(h, shell, nullptr, 0) : nullptr;
}

// Twice the signed area of ring `part` (its closing segment included).
double RingArea2(const Shape& shape, size_t part) {
  const size_t first = shape.PartStart(part), last = shape.PartEnd(part);
  double sum = 0;
  for (size_t i = first; i < last; ++i) {
    const Vertex& a = shape.points[i];
    const Vertex& b = shape.points[i + 1 < last ? i + 1 : first];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// Per ring, whether it stands alone: its envelope meets no other ring's envelope (touching counts as
// meeting) and it encloses an area. Such a ring can neither nest in another ring nor touch one, so it
// is a shell of its own whatever the other rings form. A sweep over the envelopes sorted by X.
std::vector<bool> RingsStandingAlone(const Shape& shape) {
  struct Box {
    double xMin, yMin, xMax, yMax;
    size_t part;
  };
  std::vector<Box> boxes;
  boxes.reserve(shape.parts.size());
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, part};
    for (size_t i = shape.PartStart(part); i < shape.PartEnd(part); ++i) {
      const Vertex& v = shape.points[i];
      if (std::isnan(v.x) || std::isnan(v.y)) box.xMin = box.yMin = box.xMax = box.yMax = NAN;
      if (std::isnan(box.xMin)) continue;
      box.xMin = std::min(box.xMin, v.x);
      box.yMin = std::min(box.yMin, v.y);
      box.xMax = std::max(box.xMax, v.x);
      box.yMax = std::max(box.yMax, v.y);
    }
    boxes.push_back(box);
  }
  // Boxes with a NaN coordinate go last (a NaN never orders) and are never taken alone.
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
    return std::isnan(a.xMin) ? false : std::isnan(b.xMin) || a.xMin < b.xMin;
  });
  std::vector<bool> alone(shape.parts.size(), true);
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (std::isnan(boxes[i].xMin)) alone[boxes[i].part] = false;
    for (size_t j = i + 1; j < boxes.size() && boxes[j].xMin <= boxes[i].xMax; ++j) {
      if (boxes[j].yMin <= boxes[i].yMax && boxes[i].yMin <= boxes[j].yMax) alone[boxes[i].part] = alone[boxes[j].part] = false;
    }
  }
  for (size_t part = 0; part < alone.size(); ++part)
    if (alone[part] && RingArea2(shape, part) == 0) alone[part] = false;
  return alone;
}

// Appends the polygons of `area` (a polygon, or a collection of them) to `polygons` as copies.
bool AppendPolygons(GEOSContextHandle_t h, const GEOSGeometry* area, std::vector<GeosPtr>& polygons) {
  if (GEOSGeomTypeId_r(h, area) == GEOS_POLYGON) {
    if (GEOSisEmpty_r(h, area) == 0) polygons.emplace_back(GEOSGeom_clone_r(h, area), GeosDeleter{h});
    return polygons.empty() || polygons.back();
  }
  for (int i = 0; i < GEOSGetNumGeometries_r(h, area); ++i)
    if (!AppendPolygons(h, GEOSGetGeometryN_r(h, area, i), polygons)) return false;
  return true;
}

// One ring is the shell; with more, holes are assigned to shells by nesting. Rings standing alone
// are shells as they are; GEOS nodes the others and builds their area (noding and polygonising
// them is what costs: a dirty region of many scattered parts would pay it for every ring).
GEOSGeometry* PolygonToGeos(GEOSContextHandle_t h, const Shape& shape) {
  if (shape.parts.size() == 1) return RingPolygon(h, shape, 0);
  const std::vector<bool> alone = RingsStandingAlone(shape);
  std::vector<GeosPtr> shells, rings;
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    if (alone[part]) {
      shells.emplace_back(RingPolygon(h, shape, part), GeosDeleter{h});
      if (!shells.back()) return nullptr;
    } else {
      rings.emplace_back(PartToGeos(h, shape, part, true, false), GeosDeleter{h});
    }
  }
  if (!rings.empty()) {
    GeosPtr all(Collection(h, GEOS_MULTILINESTRING, rings), GeosDeleter{h});
    // The area is built of noded lines: a ring crossing itself (a bow tie, whose signed area may be
    // nothing) or another ring gives its crossings as nodes, and keeps the pieces they bound.
    GeosPtr noded(all ? GEOSNode_r(h, all.get()) : nullptr, GeosDeleter{h});
    GeosPtr built(noded ? GEOSBuildArea_r(h, noded.get()) : nullptr, GeosDeleter{h});
    if (!built) return nullptr;
    if (shells.empty()) return built.release();
    if (!AppendPolygons(h, built.get(), shells)) return nullptr;
  }
  if (shells.size() == 1) return shells.front().release();
  return Collection(h, GEOS_MULTIPOLYGON, shells);
}

GEOSGeometry* EmptyOf(GEOSContextHandle_t h, int32_t type) {
  switch (type) {
    case kGeometryPoint: return GEOSGeom_createEmptyPoint_r(h);
    case kGeometryMultipoint: return GEOSGeom_createEmptyCollection_r(h, GEOS_MULTIPOINT);
    case kGeometryPolyline: return GEOSGeom_createEmptyLineString_r(h);
    default: return GEOSGeom_createEmptyPolygon_r(h);
  }
}

}  // namespace

bool WithinGeosRange(GEOSContextHandle_t h, const GEOSGeometry* g) {
  if (GEOSisEmpty_r(h, g) != 0) return true;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  // A NaN bound fails every comparison, so it is refused too.
  return GEOSGeom_getExtent_r(h, g, &xMin, &yMin, &xMax, &yMax) == 1 && std::fabs(xMin) <= kGeosCoordinateLimit &&
         std::fabs(yMin) <= kGeosCoordinateLimit && std::fabs(xMax) <= kGeosCoordinateLimit &&
         std::fabs(yMax) <= kGeosCoordinateLimit;
}

namespace {

bool IsPatternUnit(char16_t c) { return c == u'T' || c == u'F' || c == u'*' || c == u'0' || c == u'1' || c == u'2'; }

// Reads the relation text "RELATE(G1, G2, 'pattern')" left to right, ignoring case and blanks.
class RelationText {
 public:
  explicit RelationText(std::u16string_view text) : rest_(text) {}

  // The pattern (upper case) and whether G2 comes first; false for any other text.
  bool Parse(std::string* pattern, bool* swapped) {
    int first = 0, second = 0;
    if (!Word(u"RELATE") || !Take(u'(') || !Operand(&first) || !Take(u',') || !Operand(&second) || first == second ||
        !Take(u',') || !Take(u'\''))
      return false;
    for (int i = 0; i < 9; ++i) {
      char16_t c = rest_.empty() ? 0 : Upper(rest_.front());
      if (!IsPatternUnit(c)) return false;
      pattern->push_back(char(c));
      rest_.remove_prefix(1);
    }
    if (!Take(u'\'') || !Take(u')')) return false;
    SkipBlanks();
    *swapped = first == 2;
    return rest_.empty();
  }

 private:
  static char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }
  void SkipBlanks() {
    while (!rest_.empty() && (rest_.front() == u' ' || rest_.front() == u'\t')) rest_.remove_prefix(1);
  }
  // The unit `c` (either case) right here.
  bool Follow(char16_t c) {
    if (rest_.empty() || Upper(rest_.front()) != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  // The unit `c` after any blanks.
  bool Take(char16_t c) {
    SkipBlanks();
    return Follow(c);
  }
  // `word` after any blanks, with none inside it.
  bool Word(std::u16string_view word) {
    SkipBlanks();
    for (char16_t c : word)
      if (!Follow(c)) return false;
    return true;
  }
  // "G1" or "G2"; *which becomes 1 or 2.
  bool Operand(int* which) {
    if (!Take(u'G')) return false;
    *which = Follow(u'1') ? 1 : Follow(u'2') ? 2 : 0;
    return *which != 0;
  }

  std::u16string_view rest_;
};

char Evaluate(GEOSContextHandle_t h, Predicate predicate, const GEOSGeometry* a, const GEOSGeometry* b,
              const std::string& pattern) {
  switch (predicate) {
    case Predicate::kEquals: return GEOSEquals_r(h, a, b);
    case Predicate::kTouches: return GEOSTouches_r(h, a, b);
    case Predicate::kContains: return GEOSContains_r(h, a, b);
    case Predicate::kWithin: return GEOSWithin_r(h, a, b);
    case Predicate::kDisjoint: return GEOSDisjoint_r(h, a, b);
    case Predicate::kCrosses: return GEOSCrosses_r(h, a, b);
    case Predicate::kOverlaps: return GEOSOverlaps_r(h, a, b);
    case Predicate::kPattern: return GEOSRelatePattern_r(h, a, b, pattern.c_str());
  }
  return 2;
}

HRESULT Test(const ShapeSource& self, const ShapeSource& other, Predicate predicate, BSTR text, VARIANT_BOOL* result) {
  std::string pattern;
  bool swapped = false;
  if (predicate == Predicate::kPattern) {
    if (SysStringLen(text) == 0) {
      *result = VARIANT_TRUE;
      return S_OK;
    }
    if (!RelationText(std::u16string_view(text, SysStringLen(text))).Parse(&pattern, &swapped)) return E_INVALIDARG;
  }
  GEOSContextHandle_t h = ThreadContext();
  if (!h) return E_OUTOFMEMORY;
  // Arcs on a circle both shapes have arcs on are split together first: a stretch both run along is
  // then one straight run in each.
  const Shape* const shapes[] = {self.Coordinates(), other.Coordinates()};
  std::vector<Shape> split;
  const bool splitUp = SplitArcsOnSharedCircles(shapes, &split);
  GeosPtr a(splitUp ? ShapeToGeos(h, split[0]) : self.MakeGeos(h), GeosDeleter{h});
  GeosPtr b(splitUp ? ShapeToGeos(h, split[1]) : other.MakeGeos(h), GeosDeleter{h});
  if (!a || !b) return E_FAIL;
  if (HRESULT hr = CheckGeosRange(h, a.get(), b.get(), IID_IShapeRelations); FAILED(hr)) return hr;
  if (swapped) std::swap(a, b);
  char answer = Evaluate(h, predicate, a.get(), b.get(), pattern);
  if (answer != 0 && answer != 1) {
    GeosPtr validA = ValidPolygonal(h, a.get()), validB = ValidPolygonal(h, b.get());
    if (validA || validB)
      answer = Evaluate(h, predicate, validA ? validA.get() : a.get(), validB ? validB.get() : b.get(), pattern);
  }
  if (answer != 0 && answer != 1) return ReportGeosFailure(IID_IShapeRelations, u"The shapes cannot be related.");
  *result = answer ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The distance of point p to the segment ab as GEOS measures it (the same operations in the same
// order, so that the same double comes out).
double PointToSegment(const Vertex& p, const Vertex& a, const Vertex& b) {
  const auto between = [](const Vertex& u, const Vertex& v) {
    const double dx = u.x - v.x, dy = u.y - v.y;
    return std::sqrt(dx * dx + dy * dy);
  };
  if (a.x == b.x && a.y == b.y) return between(p, a);
  const double length2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
  const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / length2;
  if (r <= 0.0) return between(p, a);
  if (r >= 1.0) return between(p, b);
  const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / length2;
  return std::fabs(s) * std::sqrt(length2);
}

// The distance of the point `point` to the polyline `line` of straight segments, measured here as
// GEOS measures it (the least distance to a segment) without building GEOS's shapes. False, nothing
// measured, for any other pair: a null, empty or other shape, a curve, a part of one vertex, a
// coordinate beyond kGeosCoordinateLimit (GEOS's own answer, or refusal, then stands).
bool PointLineDistance(const Shape* point, const Shape* line, double* distance) {
  if (!point || !line || point->type != kGeometryPoint || line->type != kGeometryPolyline || point->IsEmpty() ||
      line->IsEmpty() || !line->arcs.empty())
    return false;
  const auto inRange = [](const Vertex& v) {
    return std::fabs(v.x) <= kGeosCoordinateLimit && std::fabs(v.y) <= kGeosCoordinateLimit;
  };
  const Vertex& p = point->points[0];
  if (!inRange(p)) return false;
  double least = std::numeric_limits<double>::infinity();
  for (size_t part = 0; part < line->parts.size(); ++part) {
    const size_t first = line->PartStart(part), last = line->PartEnd(part);
    if (last - first < 2) return false;
    for (size_t i = first; i < last; ++i) {
      if (!inRange(line->points[i])) return false;
      if (i > first) least = std::min(least, PointToSegment(p, line->points[i - 1], line->points[i]));
    }
  }
  *distance = least;
  return true;
}

}  // namespace

GEOSContextHandle_t ThreadContext() {
  struct Holder {
    GEOSContextHandle_t handle = GEOS_init_r();
    ~Holder() {
      if (handle) GEOS_finish_r(handle);
    }
  };
  thread_local Holder holder;
  return holder.handle;
}

HRESULT ReportGeosFailure(const IID& failingInterface, const char16_t* description) {
  ICreateErrorInfo* raw = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&raw))) {
    ole::HeldRef<ICreateErrorInfo> created(raw);
    created->SetGUID(failingInterface);
    created->SetSource(u"Geometry");
    created->SetDescription(description);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
  }
  return E_FAIL;
}

HRESULT CheckGeosRange(GEOSContextHandle_t h, const GEOSGeometry* a, const GEOSGeometry* b,
                       const IID& failingInterface) {
  if (WithinGeosRange(h, a) && WithinGeosRange(h, b)) return S_OK;
  return ReportGeosFailure(failingInterface,
                           u"A coordinate lies beyond the magnitude the geometry engine can evaluate (1e100).");
}

GeosPtr ValidPolygonal(GEOSContextHandle_t h, const GEOSGeometry* g) {
  GeosPtr none(nullptr, GeosDeleter{h});
  const int type = g ? GEOSGeomTypeId_r(h, g) : -1;
  if (type != GEOS_POLYGON && type != GEOS_MULTIPOLYGON && type != GEOS_GEOMETRYCOLLECTION) return none;
  if (GEOSisValid_r(h, g) != 0) return none;  // valid, or GEOS cannot tell
  return GeosPtr(GEOSMakeValid_r(h, g), GeosDeleter{h});
}

GEOSGeometry* ShapeToGeos(GEOSContextHandle_t h, const Shape& shape) {
  try {
    if (shape.IsEmpty()) return EmptyOf(h, shape.type);
    if (!shape.arcs.empty()) return ShapeToGeos(h, Densified(shape, kGeosArcDeviationShare, true));
    switch (shape.type) {
      case kGeometryPoint: return GEOSGeom_createPointFromXY_r(h, shape.points[0].x, shape.points[0].y);
      case kGeometryMultipoint: return MultipointToGeos(h, shape);
      case kGeometryPolyline: return PolylineToGeos(h, shape);
      case kGeometryPolygon: return PolygonToGeos(h, shape);
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

GEOSGeometry* RectangleToGeos(GEOSContextHandle_t h, const WKSEnvelope& r) {
  try {
    bool flatX = r.XMin == r.XMax, flatY = r.YMin == r.YMax;
    if (r.IsEmpty() || !(flatX || flatY)) return ShapeToGeos(h, RectangleShape(r));
    if (flatX && flatY) return GEOSGeom_createPointFromXY_r(h, r.XMin, r.YMin);
    Shape line(kGeometryPolyline);
    line.parts = {0};
    line.points = {MakeVertex(r.XMin, r.YMin), MakeVertex(r.XMax, r.YMax)};
    return ShapeToGeos(h, line);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const ShapeSource* SourceOf(IImportedGeometry* geometry) {
  struct Kept {
    const void* vtable = nullptr;
    std::ptrdiff_t offset = 0;  // from the geometry's pointer to its ShapeSource
  };
  constexpr size_t kKept = 8;
  thread_local Kept kept[kKept];
  thread_local size_t next = 0;
  if (!geometry) return nullptr;
  const void* vtable = *reinterpret_cast<const void* const*>(geometry);
  const auto* at = reinterpret_cast<const char*>(geometry);
  for (const Kept& entry : kept)
    if (entry.vtable == vtable) return reinterpret_cast<const ShapeSource*>(at + entry.offset);
  const auto* source = dynamic_cast<const ShapeSource*>(geometry);
  if (source) {
    kept[next] = {vtable, reinterpret_cast<const char*>(source) - at};
    next = (next + 1) % kKept;
  }
  return source;
}

HRESULT TestRelation(const ShapeSource& self, IImportedGeometry* other, Predicate predicate, BSTR text,
                     VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!other) return E_POINTER;
  const ShapeSource* source = SourceOf(other);
  if (!source) return E_INVALIDARG;
  try {
    return Test(self, *source, predicate, text, result);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT MeasureDistance(const ShapeSource& self, IImportedGeometry* other, double* distance) {
  if (!distance || !other) return E_POINTER;
  const ShapeSource* source = SourceOf(other);
  if (!source) return E_INVALIDARG;
  if (PointLineDistance(self.Coordinates(), source->Coordinates(), distance) ||
      PointLineDistance(source->Coordinates(), self.Coordinates(), distance))
    return S_OK;
  GEOSContextHandle_t h = ThreadContext();
  if (!h) return E_OUTOFMEMORY;
  GeosPtr a(self.MakeGeos(h), GeosDeleter{h});
  GeosPtr b(source->MakeGeos(h), GeosDeleter{h});
  // MakeGeos answers null for broken coordinates and when memory runs out alike: both are E_FAIL.
  if (!a || !b || GEOSisEmpty_r(h, a.get()) != 0 || GEOSisEmpty_r(h, b.get()) != 0) return E_FAIL;
  if (HRESULT hr = CheckGeosRange(h, a.get(), b.get(), IID_IShapeProximity); FAILED(hr)) return hr;
  double measured = 0;
  if (GEOSDistance_r(h, a.get(), b.get(), &measured) != 1) return E_FAIL;
  *distance = measured;
  return S_OK;
}

}  // namespace geometry
