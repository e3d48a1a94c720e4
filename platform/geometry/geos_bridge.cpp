#include "geometry/geos_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/orientation.h"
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

// How the rings of a polygon lie: per ring whether it stands alone (its envelope meets no other
// ring's, touching counts as meeting, and it encloses an area: such a ring can neither nest in
// another ring nor touch one, so it is a shell of its own whatever the other rings form), and the
// pairs of rings whose envelopes meet, each once. A sweep over the envelopes sorted by X.
struct RingLayout {
  std::vector<bool> alone;
  std::vector<std::pair<size_t, size_t>> near;
};

RingLayout LayOutRings(const Shape& shape) {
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
  RingLayout layout{std::vector<bool>(shape.parts.size(), true), {}};
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (std::isnan(boxes[i].xMin)) layout.alone[boxes[i].part] = false;
    for (size_t j = i + 1; j < boxes.size() && boxes[j].xMin <= boxes[i].xMax; ++j) {
      if (boxes[j].yMin > boxes[i].yMax || boxes[i].yMin > boxes[j].yMax) continue;
      layout.alone[boxes[i].part] = layout.alone[boxes[j].part] = false;
      layout.near.emplace_back(boxes[i].part, boxes[j].part);
    }
  }
  for (size_t part = 0; part < layout.alone.size(); ++part)
    if (layout.alone[part] && RingArea2(shape, part) == 0) layout.alone[part] = false;
  return layout;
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

// Groups of rings, each named by one of its rings: rings are joined one pair at a time.
class RingGroups {
 public:
  explicit RingGroups(size_t rings) : parent_(rings) {
    for (size_t i = 0; i < rings; ++i) parent_[i] = i;
  }
  size_t Of(size_t ring) {
    while (parent_[ring] != ring) ring = parent_[ring] = parent_[parent_[ring]];
    return ring;
  }
  void Join(size_t a, size_t b) {
    a = Of(a), b = Of(b);
    parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<size_t> parent_;
};

struct PreparedDeleter {
  GEOSContextHandle_t context;
  void operator()(const GEOSPreparedGeometry* g) const { GEOSPreparedGeom_destroy_r(context, g); }
};
using PreparedPtr = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

// Whether the insides of rings `a` and `b` of `shape`, which meet, overlap with neither holding the
// other (they cross, or one runs in and out of the other) or are the same: then nesting cannot
// tell a hole from a shell. Rings GEOS cannot relate (a ring crossing itself may be one) are taken
// to overlap.
bool InsidesOverlap(GEOSContextHandle_t h, const Shape& shape, size_t a, size_t b) {
  GeosPtr ringA(RingPolygon(h, shape, a), GeosDeleter{h}), ringB(RingPolygon(h, shape, b), GeosDeleter{h});
  char* relation = ringA && ringB ? GEOSRelate_r(h, ringA.get(), ringB.get()) : nullptr;
  const std::string m = relation ? relation : "";  // rows: inside, boundary, outside of a; columns: of b
  if (relation) GEOSFree_r(h, relation);
  if (m.size() != 9) return true;
  const bool aInB = m[2] == 'F' && m[5] == 'F', bInA = m[6] == 'F' && m[7] == 'F';
  return m[0] == '2' && aInB == bInA;
}

// The rings `parts` of `shape` (their lines, in that order, the members of `lines`), of which `near`
// pairs the parts whose envelopes meet: whether any two meet, at a point or along a stretch, and
// `groups` joining those whose insides overlap (InsidesOverlap). False when GEOS fails.
bool GroupRings(GEOSContextHandle_t h, const Shape& shape, const std::vector<size_t>& parts, const GEOSGeometry* lines,
                const std::vector<std::pair<size_t, size_t>>& near, bool& meet, RingGroups& groups) {
  std::vector<size_t> ringOf(shape.parts.size(), 0);
  for (size_t k = 0; k < parts.size(); ++k) ringOf[parts[k]] = k;
  std::vector<PreparedPtr> prepared;
  prepared.reserve(parts.size());
  for (size_t k = 0; k < parts.size(); ++k) prepared.emplace_back(nullptr, PreparedDeleter{h});
  meet = false;
  for (const auto& [partA, partB] : near) {
    const size_t a = ringOf[partA], b = ringOf[partB];
    if (!prepared[a]) prepared[a].reset(GEOSPrepare_r(h, GEOSGetGeometryN_r(h, lines, int(a))));
    if (!prepared[a]) return false;
    const char meets = GEOSPreparedIntersects_r(h, prepared[a].get(), GEOSGetGeometryN_r(h, lines, int(b)));
    if (meets == 2) return false;
    if (meets == 0) continue;
    meet = true;
    if (groups.Of(a) != groups.Of(b) && InsidesOverlap(h, shape, partA, partB)) groups.Join(a, b);
  }
  return true;
}

// Whether (x, y), on none of its edges, lies inside ring `part` of `shape`: a ray to the right
// crosses an odd number of its edges (the ring closed by its first vertex). The turns are decided
// on doubles where they can be, else by GEOS.
bool InsideRing(GEOSContextHandle_t h, const Shape& shape, size_t part, double x, double y) {
  const size_t first = shape.PartStart(part), last = shape.PartEnd(part);
  bool inside = false;
  for (size_t i = first; i < last; ++i) {
    const Vertex& a = shape.points[i];
    const Vertex& b = shape.points[i + 1 < last ? i + 1 : first];
    if ((a.y > y) == (b.y > y)) continue;
    int turn = TurnSign(a.x, a.y, b.x, b.y, x, y);
    if (turn == 2) turn = GEOSOrientationIndex_r(h, a.x, a.y, b.x, b.y, x, y);
    if (turn == (b.y > a.y ? 1 : -1)) inside = !inside;
  }
  return inside;
}

// Reads rings that meet. Rings whose insides overlap (InsidesOverlap), directly or through other
// rings, form a group read by winding: each ring counts +1 inside it when it runs clockwise (an outer
// ring) and -1 when it runs counter-clockwise (a hole), and the group covers the places where its
// count is positive; a group whose signed areas add up to less than nothing was written the other
// way round, and counts turned round. The places groups cover lie side by side or one inside another,
// so they nest: a place is in the polygon when it lies in an odd number of them. A ring that only
// touches others or runs along them is a group of its own, a shell or a hole by nesting whichever way
// it runs. The faces of the noded rings are kept or left by a point inside each, and united.
class WindingReader {
 public:
  WindingReader(GEOSContextHandle_t h, const Shape& shape, const std::vector<size_t>& parts, RingGroups& groups)
      : h_(h), shape_(shape), parts_(parts), sign_(parts.size()), group_(parts.size()) {
    counts_.reserve(parts.size());  // filled inside GEOS's callback, which must not throw
    std::vector<double> net(parts.size(), 0);  // clockwise positive, by group
    for (size_t k = 0; k < parts.size(); ++k) {
      const double area2 = RingArea2(shape, parts[k]);
      sign_[k] = area2 > 0 ? -1 : 1;
      group_[k] = groups.Of(k);
      net[group_[k]] -= area2;
    }
    for (size_t k = 0; k < parts.size(); ++k)
      if (net[group_[k]] < 0) sign_[k] = -sign_[k];
  }

  // The area of the rings, `rings` their lines (in the order of the parts) and `noded` those noded:
  // polygonal, or null when GEOS fails.
  GEOSGeometry* Read(const GEOSGeometry* rings, const GEOSGeometry* noded) {
    GeosPtr faces(GEOSPolygonize_r(h_, &noded, 1), GeosDeleter{h_});
    std::unique_ptr<GEOSSTRtree, TreeDeleter> tree(GEOSSTRtree_create_r(h_, 10), TreeDeleter{h_});
    if (!faces || !tree) return nullptr;
    std::vector<size_t> items(parts_.size());
    for (size_t k = 0; k < parts_.size(); ++k) {
      items[k] = k;
      GEOSSTRtree_insert_r(h_, tree.get(), GEOSGetGeometryN_r(h_, rings, int(k)), &items[k]);
    }
    std::vector<GeosPtr> kept;
    for (int i = 0; i < GEOSGetNumGeometries_r(h_, faces.get()); ++i) {
      const GEOSGeometry* face = GEOSGetGeometryN_r(h_, faces.get(), i);
      GeosPtr point(GEOSPointOnSurface_r(h_, face), GeosDeleter{h_});
      if (!point) return nullptr;
      const int in = Inside(tree.get(), point.get());
      if (in < 0) return nullptr;
      if (in == 1) kept.emplace_back(GEOSGeom_clone_r(h_, face), GeosDeleter{h_});
    }
    if (kept.empty()) return GEOSGeom_createEmptyPolygon_r(h_);
    // The faces share their edges exactly: their union is a coverage union.
    GeosPtr coverage(Collection(h_, GEOS_GEOMETRYCOLLECTION, kept), GeosDeleter{h_});
    return coverage ? GEOSCoverageUnion_r(h_, coverage.get()) : nullptr;
  }

 private:
  struct TreeDeleter {
    GEOSContextHandle_t context;
    void operator()(GEOSSTRtree* tree) const { GEOSSTRtree_destroy_r(context, tree); }
  };

  // 1 when `point` (inside a face) lies in an odd number of groups, 0 when not, -1 when GEOS fails.
  int Inside(GEOSSTRtree* tree, const GEOSGeometry* point) {
    double x = 0, y = 0;
    if (!GEOSGeomGetX_r(h_, point, &x) || !GEOSGeomGetY_r(h_, point, &y)) return -1;
    counts_.clear();  // the count of each group with a ring around the point
    struct Query {
      WindingReader* reader;
      double x, y;
    } query{this, x, y};
    GEOSSTRtree_query_r(
        h_, tree, point,
        [](void* item, void* data) {
          auto& q = *static_cast<Query*>(data);
          q.reader->Count(*static_cast<size_t*>(item), q.x, q.y);
        },
        &query);
    size_t positive = 0;
    for (const auto& [group, count] : counts_) positive += count > 0;
    return int(positive % 2);
  }

  void Count(size_t ring, double x, double y) {
    if (!InsideRing(h_, shape_, parts_[ring], x, y)) return;
    const auto found = std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.first == group_[ring]; });
    if (found == counts_.end()) counts_.emplace_back(group_[ring], sign_[ring]);
    else found->second += sign_[ring];
  }

  GEOSContextHandle_t h_;
  const Shape& shape_;
  const std::vector<size_t>& parts_;
  std::vector<int> sign_;
  std::vector<size_t> group_;
  std::vector<std::pair<size_t, int>> counts_;
};

// The area of the rings `parts` of `shape`, none standing alone; `near` holds the pairs of rings
// whose envelopes meet. GEOS nodes them: a ring crossing itself (a bow tie, whose signed area may be
// nothing) gives its crossings as nodes, and the pieces they bound are kept. Where no two rings meet,
// the area is that of the rings nested, which GEOS builds from the noded rings; where some meet,
// building it would unite pieces side by side that do not nest (a hole laid along its shell, the
// notch two outer rings close between them), so WindingReader reads them, by the same rule.
GEOSGeometry* RingsToGeos(GEOSContextHandle_t h, const Shape& shape, const std::vector<size_t>& parts,
                          const std::vector<std::pair<size_t, size_t>>& near) {
  std::vector<GeosPtr> lines;
  for (size_t part : parts) lines.emplace_back(PartToGeos(h, shape, part, true, false), GeosDeleter{h});
  GeosPtr rings(Collection(h, GEOS_MULTILINESTRING, lines), GeosDeleter{h});
  GeosPtr noded(rings ? GEOSNode_r(h, rings.get()) : nullptr, GeosDeleter{h});
  if (!noded) return nullptr;
  RingGroups groups(parts.size());
  bool meet = false;
  if (!GroupRings(h, shape, parts, rings.get(), near, meet, groups)) return nullptr;
  if (!meet) return GEOSBuildArea_r(h, noded.get());
  return WindingReader(h, shape, parts, groups).Read(rings.get(), noded.get());
}

// One ring is the shell; with more, rings standing alone are shells as they are, and GEOS reads the
// others (RingsToGeos; noding and polygonising them is what costs: a dirty region of many scattered
// parts would pay it for every ring).
GEOSGeometry* PolygonToGeos(GEOSContextHandle_t h, const Shape& shape) {
  if (shape.parts.size() == 1) return RingPolygon(h, shape, 0);
  const RingLayout layout = LayOutRings(shape);
  std::vector<GeosPtr> shells;
  std::vector<size_t> others;
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    if (!layout.alone[part]) {
      others.push_back(part);
      continue;
    }
    shells.emplace_back(RingPolygon(h, shape, part), GeosDeleter{h});
    if (!shells.back()) return nullptr;
  }
  if (!others.empty()) {
    GeosPtr built(RingsToGeos(h, shape, others, layout.near), GeosDeleter{h});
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
