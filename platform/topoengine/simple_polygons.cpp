// Integrated polygons made simple: GEOS's verdict; the places inside an odd number of the rings,
// from the faces GEOS finds among them; the crossings put in rounded onto the grid; the integrated
// vertices' Z and M and segments' sources carried over to what is kept.
#include "topoengine/simple_polygons.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "geometry/geos_bridge.h"
#include "geometry/geos_overlay.h"
#include "geometry/shape_measure.h"
#include "topoengine/segment_sides.h"

namespace simple_polygons_detail {

using topoengine::IntegratedFeature;
using topoengine::IntegrationVertex;
using Place = std::pair<double, double>;
using Ends = std::pair<Place, Place>;  // the lower first

Ends Ordered(const Place& a, const Place& b) { return a < b ? Ends{a, b} : Ends{b, a}; }

// How many times the crossings a simplify puts in are rounded onto the grid and the polygon
// simplified again, before a polygon whose rounded crossings keep it invalid is taken as simplified.
constexpr int kRoundings = 3;

geometry::Shape ShapeOf(const IntegratedFeature& polygon) {
  geometry::Shape shape(kGeometryPolygon);
  for (const std::vector<IntegrationVertex>& ring : polygon.parts) {
    shape.parts.push_back(int32_t(shape.points.size()));
    for (const IntegrationVertex& v : ring) shape.points.push_back({v.x, v.y, v.z, v.m});
  }
  return shape;
}

// The GEOS ring of part `part` of `shape`; null when GEOS forms none.
geometry::GeosPtr RingOf(GEOSContextHandle_t context, const geometry::Shape& shape, size_t part) {
  const size_t start = shape.PartStart(part), size = shape.PartEnd(part) - start;
  GEOSCoordSequence* sequence = size >= 4 ? GEOSCoordSeq_create_r(context, unsigned(size), 2) : nullptr;
  for (size_t i = 0; sequence && i < size; ++i)
    GEOSCoordSeq_setXY_r(context, sequence, unsigned(i), shape.points[start + i].x, shape.points[start + i].y);
  return geometry::GeosPtr(sequence ? GEOSGeom_createLinearRing_r(context, sequence) : nullptr, geometry::GeosDeleter{context});
}

// Twice the area of part `part` of `shape`, negative when it runs clockwise.
double TwiceSignedArea(const geometry::Shape& shape, size_t part) {
  double twice = 0;
  for (size_t i = shape.PartStart(part); i + 1 < shape.PartEnd(part); ++i)
    twice += shape.points[i].x * shape.points[i + 1].y - shape.points[i + 1].x * shape.points[i].y;
  return twice;
}

// Whether the rings of `shape`, which neither meet nor cross, turn as a stored polygon's do: outer
// rings clockwise, holes counter-clockwise (a ring of a thin part the integration turned over does
// not). Only then is the area of its clockwise rings less that of the others its area.
bool TurnsAsStored(GEOSContextHandle_t context, const geometry::Shape& shape) {
  double twice = 0;
  for (size_t part = 0; part < shape.parts.size(); ++part) twice += TwiceSignedArea(shape, part);
  if (shape.parts.size() == 1) return twice < 0;
  const geometry::GeosPtr polygon(geometry::ShapeToGeos(context, shape), geometry::GeosDeleter{context});
  double area = 0;
  return polygon && GEOSArea_r(context, polygon.get(), &area) && std::fabs(area + twice / 2) <= 1e-9 * area;
}

// Whether polygon `shape` is simple as it stands: each ring alone a valid polygon (no spike, not
// touching or crossing itself), no two rings meeting, each turning as stored rings do. (The GEOS
// form of a shape of several rings is built from them noded, geometry::ShapeToGeos, which would hide
// rings that meet.) False when GEOS cannot tell.
bool IsSimple(const geometry::Shape& shape) {
  const GEOSContextHandle_t context = geometry::ThreadContext();
  if (!context) return false;
  std::vector<GEOSGeometry*> rings;
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    geometry::GeosPtr ring = RingOf(context, shape, part);
    if (!ring) break;
    const geometry::GeosPtr alone(GEOSGeom_createPolygon_r(context, GEOSGeom_clone_r(context, ring.get()), nullptr, 0),
                                  geometry::GeosDeleter{context});
    if (!alone || GEOSisValid_r(context, alone.get()) != 1) break;
    rings.push_back(ring.release());
  }
  const bool each_valid = rings.size() == shape.parts.size();
  const geometry::GeosPtr all(
      GEOSGeom_createCollection_r(context, GEOS_MULTILINESTRING, rings.data(), unsigned(rings.size())),
      geometry::GeosDeleter{context});
  if (!all)
    for (GEOSGeometry* ring : rings) GEOSGeom_destroy_r(context, ring);
  return each_valid && all && (rings.size() == 1 || GEOSisSimple_r(context, all.get()) == 1) &&
         TurnsAsStored(context, shape);
}

// The integrated polygon: its vertices by place, its segments' sources by their ends.
class Integrated {
 public:
  explicit Integrated(const IntegratedFeature& polygon) : shape_(ShapeOf(polygon)), sources_(polygon.sourceSegments) {
    for (size_t part = 0; part < shape_.parts.size(); ++part)
      for (size_t i = shape_.PartStart(part); i < shape_.PartEnd(part); ++i) {
        const geometry::Vertex& v = shape_.points[i];
        vertices_.emplace(Place{v.x, v.y}, IntegrationVertex{v.x, v.y, v.z, v.m});
        if (i + 1 < shape_.PartEnd(part)) by_ends_.emplace(Ordered({v.x, v.y}, PlaceAfter(i)), SourceAt(part, i));
      }
  }

  // The integrated polygon.
  const geometry::Shape& Shape() const { return shape_; }

  // The integrated vertex at `place`; null for a place the simplify put in.
  const IntegrationVertex* VertexAt(const Place& place) const {
    const auto found = vertices_.find(place);
    return found == vertices_.end() ? nullptr : &found->second;
  }

  // The source of the integrated segment that the segment from `a` to `b` lies on: the one with
  // these ends, else (a piece of one cut at a crossing) the one nearest its middle.
  int32_t SourceOf(const Place& a, const Place& b) const {
    const auto found = by_ends_.find(Ordered(a, b));
    if (found != by_ends_.end()) return found->second;
    geometry::Nearest nearest;
    if (!geometry::LocateNearest(shape_, (a.first + b.first) / 2, (a.second + b.second) / 2, &nearest)) return -1;
    return SourceAt(nearest.at.part, nearest.at.vertex);
  }

  // Whether the closed `ring` runs through the vertices of an integrated ring, from any of them, one
  // way or the other: a ring the simplify left whole.
  bool HasRing(std::vector<Place> ring) const {
    if (ring.size() < 4) return false;
    ring.pop_back();
    for (int way = 0; way < 2; ++way, std::reverse(ring.begin(), ring.end()))
      for (size_t part = 0; part < shape_.parts.size(); ++part) {
        const size_t start = shape_.PartStart(part), n = shape_.PartEnd(part) - start - 1;
        for (size_t from = 0; n == ring.size() && from < n; ++from) {
          size_t i = 0;
          while (i < n && PlaceAt(start + (from + i) % n) == ring[i]) ++i;
          if (i == n) return true;
        }
      }
    return false;
  }

  // A vertex put in at `place`, its Z and M from the nearest integrated segment.
  IntegrationVertex PutIn(const Place& place) const {
    geometry::Nearest nearest;
    if (!geometry::LocateNearest(shape_, place.first, place.second, &nearest))
      return {place.first, place.second, geometry::kNaN, geometry::kNaN};
    const geometry::Vertex on = geometry::VertexAt(shape_, nearest.at);
    return {place.first, place.second, on.z, on.m};
  }

 private:
  Place PlaceAt(size_t i) const { return {shape_.points[i].x, shape_.points[i].y}; }
  Place PlaceAfter(size_t i) const { return PlaceAt(i + 1); }
  int32_t SourceAt(size_t part, size_t vertex) const {
    const size_t segment = vertex - shape_.PartStart(part);
    return part < sources_.size() && segment < sources_[part].size() ? sources_[part][segment] : -1;
  }

  geometry::Shape shape_;
  std::vector<std::vector<int32_t>> sources_;
  std::map<Place, IntegrationVertex> vertices_;
  std::map<Ends, int32_t> by_ends_;
};

// The segments of the rings of `shape`, each cut at the vertices of the shape lying exactly on it
// (GEOS's orientation test), with the number of times the rings run along each piece.
std::map<Ends, int> RunsAlong(GEOSContextHandle_t context, const geometry::Shape& shape) {
  std::vector<Place> places;
  for (const geometry::Vertex& v : shape.points) places.emplace_back(v.x, v.y);
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  std::map<Ends, int> runs;
  for (size_t part = 0; part < shape.parts.size(); ++part)
    for (size_t i = shape.PartStart(part); i + 1 < shape.PartEnd(part); ++i) {
      const Place a{shape.points[i].x, shape.points[i].y}, b{shape.points[i + 1].x, shape.points[i + 1].y};
      if (a == b) continue;
      std::vector<Place> on{a, b};
      const auto [low, high] = std::minmax(a, b);
      const double bottom = std::min(a.second, b.second), top = std::max(a.second, b.second);
      for (auto p = std::upper_bound(places.begin(), places.end(), low); p != places.end() && *p < high; ++p)
        if (p->second >= bottom && p->second <= top &&
            GEOSOrientationIndex_r(context, a.first, a.second, b.first, b.second, p->first, p->second) == 0)
          on.push_back(*p);
      std::sort(on.begin(), on.end());
      for (size_t k = 0; k + 1 < on.size(); ++k) ++runs[{on[k], on[k + 1]}];
    }
  return runs;
}

// Whether `p` lies inside an odd number of the rings the segments `odd` form: the ray from it to the
// right crosses an odd number of them (GEOS's orientation test; ends counted half-open).
bool OddlyInside(GEOSContextHandle_t context, const std::vector<Ends>& odd, const Place& p) {
  bool inside = false;
  for (const auto& [a, b] : odd) {
    if ((a.second > p.second) == (b.second > p.second)) continue;
    const int side = GEOSOrientationIndex_r(context, a.first, a.second, b.first, b.second, p.first, p.second);
    if (side == (b.second > a.second ? 1 : -1)) inside = !inside;
  }
  return inside;
}

// `segments` as GEOS lines; null when GEOS fails.
geometry::GeosPtr LinesOf(GEOSContextHandle_t context, const std::vector<Ends>& segments) {
  std::vector<GEOSGeometry*> lines;
  for (const auto& [a, b] : segments) {
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, 2, 2);
    if (sequence) {
      GEOSCoordSeq_setXY_r(context, sequence, 0, a.first, a.second);
      GEOSCoordSeq_setXY_r(context, sequence, 1, b.first, b.second);
    }
    GEOSGeometry* line = sequence ? GEOSGeom_createLineString_r(context, sequence) : nullptr;
    if (!line) break;
    lines.push_back(line);
  }
  GEOSGeometry* all = lines.size() == segments.size()
                          ? GEOSGeom_createCollection_r(context, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()))
                          : nullptr;
  if (!all)
    for (GEOSGeometry* line : lines) GEOSGeom_destroy_r(context, line);
  return geometry::GeosPtr(all, geometry::GeosDeleter{context});
}

// The polygon as first given: whether a simplify that takes vertices away leaves one of its places
// without a vertex within MoveBound (the integration's bound) where its ring is wider than the
// tolerance.
class Given {
 public:
  Given(const std::vector<std::vector<IntegrationVertex>>& rings, double tolerance, double bound)
      : tolerance_(tolerance), bound_(bound), rings_(rings) {}

  // Whether every place that keeps a vertex of `before` within the bound but none of `after` lies
  // where its ring is narrower than the tolerance (GivenRingNarrowAt).
  bool LosesOnlyNarrowPlaces(const geometry::Shape& before, const geometry::Shape& after) const {
    for (const std::vector<IntegrationVertex>& ring : rings_)
      for (size_t i = 0; i + 1 < ring.size(); ++i)
        if (Keeps(before, ring[i]) && !Keeps(after, ring[i]) && !topoengine::GivenRingNarrowAt(ring, i, tolerance_))
          return false;
    return true;
  }

 private:
  bool Keeps(const geometry::Shape& shape, const IntegrationVertex& place) const {
    return std::any_of(shape.points.begin(), shape.points.end(), [&](const geometry::Vertex& v) {
      return std::hypot(v.x - place.x, v.y - place.y) <= bound_;
    });
  }

  double tolerance_, bound_;
  const std::vector<std::vector<IntegrationVertex>>& rings_;
};

// The places of the outer ring of polygon `face`, closed.
std::vector<Place> OuterRingOf(GEOSContextHandle_t context, const GEOSGeometry* face) {
  std::vector<Place> ring;
  const GEOSGeometry* outer = GEOSGetExteriorRing_r(context, face);
  const GEOSCoordSequence* sequence = outer ? GEOSGeom_getCoordSeq_r(context, outer) : nullptr;
  unsigned size = 0;
  if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size)) return ring;
  ring.resize(size);
  for (unsigned i = 0; i < size; ++i) GEOSCoordSeq_getXY_r(context, sequence, i, &ring[i].first, &ring[i].second);
  return ring;
}

// `faces` (polygons) but those `gone`.
geometry::Shape FacesLeft(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& faces,
                          const std::vector<bool>& gone) {
  geometry::Shape shape(kGeometryPolygon);
  for (size_t i = 0; i < faces.size(); ++i)
    if (!gone[i]) geometry::AppendGeosMembers(context, faces[i], &shape);
  return shape;
}

// Takes away from `faces` (the pieces a simplify keeps) each loop it parts off from a ring narrower
// than `tolerance`: a face that is no ring of the integrated polygon whole, that no disc `tolerance`
// across fits in, and that meets a face with width at a vertex. Run again, the integration would
// join it to what it meets, folding it again; it goes as a collapse, as a spike does, where every
// place of the polygon as given that it alone kept a vertex for lies where its ring is narrower than
// the tolerance too (the loop stands for a tip or a neck of no width at that scale). False when GEOS
// fails.
bool PartOffNarrowLoops(GEOSContextHandle_t context, double tolerance, const Integrated& integrated, const Given& given,
                        std::vector<const GEOSGeometry*>& faces) {
  std::vector<bool> narrow(faces.size(), false), gone(faces.size(), false);
  std::vector<Place> wide;  // the places of the faces with width
  for (size_t i = 0; i < faces.size(); ++i) {
    const std::vector<Place> ring = OuterRingOf(context, faces[i]);
    if (!integrated.HasRing(ring)) {
      const geometry::GeosPtr core(GEOSBuffer_r(context, faces[i], -tolerance / 2, 8), geometry::GeosDeleter{context});
      const char empty = core ? GEOSisEmpty_r(context, core.get()) : 2;
      if (empty == 2) return false;
      narrow[i] = empty == 1;
    }
    if (!narrow[i]) wide.insert(wide.end(), ring.begin(), ring.end());
  }
  std::sort(wide.begin(), wide.end());
  geometry::Shape left = FacesLeft(context, faces, gone);
  for (size_t i = 0; i < faces.size(); ++i) {
    const std::vector<Place> ring = OuterRingOf(context, faces[i]);
    if (!narrow[i] || std::none_of(ring.begin(), ring.end(),
                                   [&](const Place& p) { return std::binary_search(wide.begin(), wide.end(), p); }))
      continue;
    gone[i] = true;
    geometry::Shape without = FacesLeft(context, faces, gone);
    if (given.LosesOnlyNarrowPlaces(left, without))
      left = std::move(without);
    else
      gone[i] = false;
  }
  for (size_t i = faces.size(); i-- > 0;)
    if (gone[i]) faces.erase(faces.begin() + ptrdiff_t(i));
  return true;
}

// The polygon the rings of `shape` bound, the places inside an odd number of them: the pieces of
// segments they run along an odd number of times (where the integration laid a ring along itself or
// another ring, back and forth, nothing stays), noded by GEOS, the faces they bound kept where a
// point inside lies inside an odd number of rings; outer rings clockwise, holes counter-clockwise.
// (GEOS's own way from linework to an area, GEOSBuildArea, unites faces side by side that do not
// nest, such as a hole laid along its shell.) A face of no more than `smallest` area has no width
// and goes, and so does a loop parted off narrower than `tolerance` (PartOffNarrowLoops; none
// where it is 0). False when GEOS fails.
bool OddArea(const geometry::Shape& shape, double smallest, double tolerance, const Integrated& integrated,
             const Given& given, geometry::Shape& built) {
  const GEOSContextHandle_t context = geometry::ThreadContext();
  if (!context) return false;
  std::vector<Ends> odd;
  for (const auto& [ends, count] : RunsAlong(context, shape))
    if (count % 2) odd.push_back(ends);
  const geometry::GeosDeleter deleter{context};
  const geometry::GeosPtr lines = LinesOf(context, odd);
  const geometry::GeosPtr noded(lines ? GEOSNode_r(context, lines.get()) : nullptr, deleter);
  const GEOSGeometry* edges = noded.get();
  const geometry::GeosPtr faces(noded ? GEOSPolygonize_r(context, &edges, 1) : nullptr, deleter);
  if (!faces) return false;
  std::vector<const GEOSGeometry*> kept;
  for (int i = 0; i < GEOSGetNumGeometries_r(context, faces.get()); ++i) {
    const GEOSGeometry* face = GEOSGetGeometryN_r(context, faces.get(), i);
    double area = 0;
    if (!GEOSArea_r(context, face, &area)) return false;
    if (area <= smallest) continue;
    const geometry::GeosPtr inside(GEOSPointOnSurface_r(context, face), deleter);
    Place p;
    if (!inside || !GEOSGeomGetX_r(context, inside.get(), &p.first) || !GEOSGeomGetY_r(context, inside.get(), &p.second))
      return false;
    if (OddlyInside(context, odd, p)) kept.push_back(face);
  }
  if (tolerance > 0 && !PartOffNarrowLoops(context, tolerance, integrated, given, kept)) return false;
  built = FacesLeft(context, kept, std::vector<bool>(kept.size(), false));
  return true;
}

// Rounds onto `grid` the vertices of `shape` that are not integrated vertices; whether any moved.
bool RoundNewVertices(const Integrated& integrated, const topoengine::XYGrid& grid, geometry::Shape& shape) {
  bool moved = false;
  for (geometry::Vertex& v : shape.points) {
    if (integrated.VertexAt({v.x, v.y})) continue;
    const double x = grid.SnapX(v.x), y = grid.SnapY(v.y);
    moved = moved || x != v.x || y != v.y;
    v.x = x, v.y = y;
  }
  return moved;
}

// Puts each vertex of `shape` that is not an integrated vertex (a crossing, rounded onto the grid)
// at the nearest vertex of the integrated polygon within `tolerance` of it, which the next
// integration would otherwise merge it with (one of a loop `shape` left out too: the other features
// through it keep it), and drops the repeats that leaves. Whether any moved (false, and
// `shape` partly moved, when a ring is left with fewer than three corners).
bool OntoNearVertices(const Integrated& integrated, double tolerance, geometry::Shape& shape) {
  std::vector<Place> kept;
  for (const geometry::Vertex& v : integrated.Shape().points) kept.emplace_back(v.x, v.y);
  bool moved = false;
  for (geometry::Vertex& v : shape.points) {
    if (integrated.VertexAt({v.x, v.y})) continue;
    const Place* nearest = nullptr;
    double best = tolerance;
    for (const Place& k : kept)
      if (const double d = std::hypot(k.first - v.x, k.second - v.y); d < best) best = d, nearest = &k;
    if (!nearest) continue;
    v.x = nearest->first, v.y = nearest->second;
    moved = true;
  }
  if (!moved) return false;
  geometry::Shape merged(shape.type);
  merged.zAware = shape.zAware, merged.mAware = shape.mAware;
  for (size_t part = 0; part < shape.parts.size(); ++part) {
    const size_t start = merged.points.size();
    merged.parts.push_back(int32_t(start));
    for (size_t i = shape.PartStart(part); i < shape.PartEnd(part); ++i) {
      const geometry::Vertex& v = shape.points[i];
      if (merged.points.size() == start || merged.points.back().x != v.x || merged.points.back().y != v.y)
        merged.points.push_back(v);
    }
    if (merged.points.size() - start < 4) return false;
  }
  shape = std::move(merged);
  return true;
}

// `simple` as the parts of `polygon`, with the integrated vertices' Z and M and segments' sources.
void TakeSimplified(const geometry::Shape& simple, const Integrated& integrated, IntegratedFeature& polygon) {
  polygon.parts.clear();
  polygon.sourceSegments.clear();
  for (size_t p = 0; p < simple.parts.size(); ++p) {
    std::vector<IntegrationVertex>& ring = polygon.parts.emplace_back();
    std::vector<int32_t>& sources = polygon.sourceSegments.emplace_back();
    for (size_t i = simple.PartStart(p); i < simple.PartEnd(p); ++i) {
      const geometry::Vertex& v = simple.points[i];
      const IntegrationVertex* kept = integrated.VertexAt({v.x, v.y});
      ring.push_back(kept ? *kept : integrated.PutIn({v.x, v.y}));
      if (ring.size() > 1) sources.push_back(integrated.SourceOf({ring[ring.size() - 2].x, ring[ring.size() - 2].y}, {v.x, v.y}));
    }
  }
  polygon.collapsed = polygon.parts.empty();
}

}  // namespace simple_polygons_detail

namespace topoengine {

bool GivenRingNarrowAt(const std::vector<IntegrationVertex>& ring, size_t i, double tolerance) {
  const size_t n = ring.size() - 1;
  const auto apart = [&](size_t k) { return std::hypot(ring[i].x - ring[k].x, ring[i].y - ring[k].y); };
  size_t ahead = 0, behind = 0;
  while (ahead < n && apart((i + ahead + 1) % n) <= tolerance) ++ahead;
  if (ahead == n) return true;
  while (apart((i + 2 * n - behind - 1) % n) <= tolerance) ++behind;
  for (size_t k = ahead + 1; k + behind + 1 < n; ++k) {
    const IntegrationVertex &a = ring[(i + k) % n], &b = ring[(i + k) % n + 1];
    if (DistanceToSegment(a.x, a.y, b.x, b.y, ring[i].x, ring[i].y) <= tolerance) return true;
  }
  return false;
}

bool GivenSidesWithin(const std::vector<IntegrationVertex>& ring, size_t i, double reach, double tolerance) {
  const size_t n = ring.size() - 1;
  if (n < 3) return false;
  const IntegrationVertex &corner = ring[i], &before = ring[(i + n - 1) % n], &after = ring[(i + 1) % n];
  const double ahead = std::hypot(after.x - corner.x, after.y - corner.y);
  const double behind = std::hypot(before.x - corner.x, before.y - corner.y);
  if (ahead < reach || behind < reach) return false;
  return std::hypot((after.x - corner.x) * reach / ahead - (before.x - corner.x) * reach / behind,
                    (after.y - corner.y) * reach / ahead - (before.y - corner.y) * reach / behind) <= tolerance;
}

IntegrationResult SimplifyIntegratedPolygon(const IntegrationSettings& settings,
                                            const std::vector<std::vector<IntegrationVertex>>& given,
                                            IntegratedFeature& polygon) {
  using namespace simple_polygons_detail;
  const XYGrid& grid = settings.grid;
  try {
    if (polygon.collapsed) return IntegrationResult::kOk;
    if (IsSimpleIntegratedPolygon(polygon)) return IntegrationResult::kOk;
    geometry::Shape shape = ShapeOf(polygon);
    const Integrated integrated(polygon);
    const Given as_given(given, settings.tolerance, MoveBound(settings));
    // A face whose vertices lie on the grid bounds at least half a cell when it has width at all.
    const double smallest = grid.units > 0 ? 0.25 / (grid.units * grid.units) : 0;
    geometry::Shape simple(kGeometryPolygon);
    for (int rounding = 0;; ++rounding) {
      if (!OddArea(shape, smallest, settings.tolerance, integrated, as_given, simple))
        return IntegrationResult::kGeosFailure;
      geometry::Shape rounded = simple;
      const bool moved = RoundNewVertices(integrated, grid, rounded);
      geometry::Shape merged = rounded;
      if (OntoNearVertices(integrated, settings.tolerance, merged) && IsSimple(merged)) {
        simple = std::move(merged);
        break;
      }
      if (rounding == kRoundings || !moved) break;
      if (IsSimple(rounded)) {
        simple = std::move(rounded);
        break;
      }
      shape = std::move(rounded);
    }
    TakeSimplified(simple, integrated, polygon);
    return IntegrationResult::kOk;
  } catch (const std::bad_alloc&) {
    return IntegrationResult::kOutOfMemory;
  }
}

bool IsSimpleIntegratedPolygon(const IntegratedFeature& polygon) {
  return simple_polygons_detail::IsSimple(simple_polygons_detail::ShapeOf(polygon));
}

}  // namespace topoengine
