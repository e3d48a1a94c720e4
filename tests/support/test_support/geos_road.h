// GEOS's general road over plain coordinates, for the tests to compare the engine's answers with:
// where a line meets itself, a boundary off target lines, lines on and off others and where they
// meet on a grid, distances to linework, near misses, polygons read as stored and where a ring
// collapses within a reach. It owns the geometries it makes.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class GeosRoad {
 public:
  using Point = std::pair<double, double>;
  using Part = std::vector<Point>;

  // On `context`, or on a context of its own when none is given.
  explicit GeosRoad(GEOSContextHandle_t context = nullptr) : own_(!context), context_(context ? context : GEOS_init_r()) {}
  ~GeosRoad() {
    owned_.clear();
    if (own_) GEOS_finish_r(context_);
  }
  GeosRoad(const GeosRoad&) = delete;
  GeosRoad& operator=(const GeosRoad&) = delete;

  // Where a line of `parts` meets itself as GEOS's general road finds it: every pair of its segments
  // intersected; the overlap pieces united (`united`) and merged (`merged`); the points of pairs that
  // neither follow each other nor are two parts' ends. `shape` is the line itself. With a `step`
  // above 0, each pair is intersected and the pieces united on the grid of that step from `origin`
  // (OverlayOnGrid).
  struct SelfMeetings {
    const GEOSGeometry *shape, *united, *merged;
    std::vector<Point> points;
  };
  SelfMeetings EveryPairTriedByGeos(const std::vector<Part>& parts, double step = 0, const Point& origin = {0, 0}) {
    SelfMeetings road{Lines(parts), nullptr, nullptr, {}};
    const std::vector<Part> moved = Moved(parts, origin, -1);
    struct Segment {
      size_t part, index;
      const GEOSGeometry* line;
    };
    std::vector<Segment> segments;
    for (size_t p = 0; p < parts.size(); ++p)
      for (size_t i = 0; i + 1 < parts[p].size(); ++i) segments.push_back({p, i, Line({moved[p][i], moved[p][i + 1]})});
    const auto follow = [&](const Segment& a, const Segment& b) {
      const size_t low = std::min(a.index, b.index), high = std::max(a.index, b.index);
      const Part& part = parts[a.part];
      return a.part == b.part && (high - low == 1 || (part.front() == part.back() && low == 0 && high + 2 == part.size()));
    };
    const auto openEnd = [&](const Segment& s, const Point& at) {
      const Part& part = parts[s.part];
      return part.front() != part.back() &&
             ((s.index == 0 && at == part.front()) || (s.index + 2 == part.size() && at == part.back()));
    };
    std::vector<GEOSGeometry*> pieces;
    for (size_t i = 0; i < segments.size(); ++i)
      for (size_t j = i + 1; j < segments.size(); ++j) {
        const GEOSGeometry* meeting =
            Own(step > 0 ? GEOSIntersectionPrec_r(context_, segments[i].line, segments[j].line, step)
                         : GEOSIntersection_r(context_, segments[i].line, segments[j].line));
        for (int k = 0; k < GEOSGetNumGeometries_r(context_, meeting); ++k) {
          const GEOSGeometry* member = GEOSGetGeometryN_r(context_, meeting, k);
          if (GEOSisEmpty_r(context_, member)) continue;
          if (GEOSGeomTypeId_r(context_, member) == GEOS_LINESTRING) pieces.push_back(GEOSGeom_clone_r(context_, member));
          if (GEOSGeomTypeId_r(context_, member) != GEOS_POINT || follow(segments[i], segments[j])) continue;
          Point at;
          GEOSGeomGetX_r(context_, member, &at.first);
          GEOSGeomGetY_r(context_, member, &at.second);
          at = {at.first + origin.first, at.second + origin.second};
          if (!(openEnd(segments[i], at) && openEnd(segments[j], at))) road.points.push_back(at);
        }
      }
    const GEOSGeometry* collected =
        Own(GEOSGeom_createCollection_r(context_, GEOS_GEOMETRYCOLLECTION, pieces.data(), unsigned(pieces.size())));
    road.united = Lines(Moved(LinesOf(Own(step > 0 ? GEOSUnaryUnionPrec_r(context_, collected, step)
                                                   : GEOSUnaryUnion_r(context_, collected))),
                              origin, 1));
    road.merged = Own(GEOSLineMerge_r(context_, road.united));
    return road;
  }

  // `points` less those within `within` of `overlaps`, sorted, those within `within` of the one
  // before left out: a crossing is worked out apart for each pair of segments through it, in either
  // order, and the same crossing may come out a rounding apart, on an overlap or just beside it.
  void Settle(std::vector<Point>& points, const GEOSGeometry* overlaps, double within) {
    std::erase_if(points, [&](const Point& at) {
      return GEOSDistanceWithin_r(context_, Own(GEOSGeom_createPointFromXY_r(context_, at.first, at.second)), overlaps,
                                  within) == 1;
    });
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end(),
                             [&](const Point& a, const Point& b) {
                               return std::fabs(a.first - b.first) < within && std::fabs(a.second - b.second) < within;
                             }),
                 points.end());
  }

  // The boundary of the valid form of the polygons of `rings` off the lines of `targets` (their
  // exact difference), merged into maximal lines, less those lying wholly within `tolerance` of the
  // targets: a line partly beyond it is kept whole.
  std::vector<Part> BoundaryOff(const std::vector<Part>& rings, const std::vector<Part>& targets, double tolerance) {
    std::vector<GEOSGeometry*> polygons;
    for (const Part& ring : rings)
      polygons.push_back(GEOSGeom_createPolygon_r(context_, GEOSGeom_createLinearRing_r(context_, Sequence(ring)), nullptr, 0));
    const GEOSGeometry* area = Areal(Own(GEOSMakeValid_r(
        context_, Own(GEOSGeom_createCollection_r(context_, GEOS_MULTIPOLYGON, polygons.data(), unsigned(polygons.size()))))));
    const GEOSGeometry* lines = Lines(targets);
    const GEOSGeometry* near = Own(GEOSBuffer_r(context_, lines, tolerance, 8));
    const GEOSGeometry* off = Own(GEOSDifference_r(context_, Own(GEOSBoundary_r(context_, area)), lines));
    std::vector<Part> kept;
    for (Part& line : LinesOf(Own(GEOSLineMerge_r(context_, off))))
      if (GEOSCovers_r(context_, near, Line(line)) != 1) kept.push_back(std::move(line));
    return kept;
  }

  // The linework of `lines` off the lines of `targets` (`on` false) or on them (true) as GEOS's
  // overlay finds it on the grid of `step` from `origin`: every coordinate rounded onto the grid and
  // the lines noded by snap rounding, so that linework through the square of a grid step about a
  // vertex passes through the vertex. Merged into maximal lines; off, less those lying wholly within
  // `tolerance` of the targets.
  std::vector<Part> OverlayOnGrid(const std::vector<Part>& lines, const std::vector<Part>& targets, bool on,
                                  const Point& origin, double step, double tolerance = 0) {
    const GEOSGeometry *a = Lines(Moved(lines, origin, -1)), *b = Lines(Moved(targets, origin, -1));
    const GEOSGeometry* overlay =
        Own(on ? GEOSIntersectionPrec_r(context_, a, b, step) : GEOSDifferencePrec_r(context_, a, b, step));
    std::vector<Part> kept;
    const GEOSGeometry* near = on || targets.empty() ? nullptr : Own(GEOSBuffer_r(context_, b, tolerance, 8));
    for (Part& line : LinesOf(Own(GEOSLineMerge_r(context_, overlay))))
      if (!near || GEOSCovers_r(context_, near, Line(line)) != 1) kept.push_back(std::move(line));
    return Moved(kept, origin, 1);
  }

  // Where `lines` and `targets` meet as GEOS's overlay finds it on the grid of `step` from `origin`
  // (OverlayOnGrid: snap rounding, so that a vertex within the square of a step about a segment
  // cuts it there): the linework they share, merged, and the points where they meet off it.
  struct Meetings {
    std::vector<Part> lines;
    std::vector<Point> points;
  };
  Meetings MeetingsOnGrid(const std::vector<Part>& lines, const std::vector<Part>& targets, const Point& origin,
                          double step) {
    const GEOSGeometry* overlay =
        Own(GEOSIntersectionPrec_r(context_, Lines(Moved(lines, origin, -1)), Lines(Moved(targets, origin, -1)), step));
    Meetings meetings{Moved(LinesOf(Own(GEOSLineMerge_r(context_, overlay))), origin, 1), {}};
    for (int k = 0; k < GEOSGetNumGeometries_r(context_, overlay); ++k) {
      const GEOSGeometry* member = GEOSGetGeometryN_r(context_, overlay, k);
      for (int j = 0; j < GEOSGetNumGeometries_r(context_, member); ++j) {
        const GEOSGeometry* point = GEOSGetGeometryN_r(context_, member, j);
        if (GEOSGeomTypeId_r(context_, point) != GEOS_POINT || GEOSisEmpty_r(context_, point)) continue;
        Point& at = meetings.points.emplace_back();
        GEOSGeomGetX_r(context_, point, &at.first);
        GEOSGeomGetY_r(context_, point, &at.second);
        at = {at.first + origin.first, at.second + origin.second};
      }
    }
    return meetings;
  }

  // The greatest distance from any of `a` to the nearest of `b` and back.
  double Apart(const std::vector<Part>& a, const std::vector<Part>& b) {
    double distance = 0;
    GEOSHausdorffDistance_r(context_, Lines(a), Lines(b), &distance);
    return distance;
  }

  // GEOS's reading of a polygon of `rings` as stored: clockwise rings outer, counter-clockwise ones
  // holes, each hole in the smallest outer ring covering it. Whether it is valid (a ring without
  // area, or a hole in no outer ring, is not), its area and the polygon (null when no ring has area
  // or a hole lies in no outer ring).
  struct PolygonReading {
    bool valid;
    double area;
    const GEOSGeometry* polygon;
  };
  PolygonReading StoredPolygon(const std::vector<Part>& rings) {
    struct Outer {
      const Part* ring;
      const GEOSGeometry* alone;
      double area;
      std::vector<const Part*> holes;
    };
    std::vector<Outer> outers;
    std::vector<const Part*> holes;
    for (const Part& ring : rings) {
      double twice = 0;
      for (size_t i = 0; i + 1 < ring.size(); ++i) twice += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
      if (twice == 0 || ring.size() < 4) return {false, 0, nullptr};
      if (twice > 0) holes.push_back(&ring);
      else outers.push_back({&ring, Own(GEOSGeom_createPolygon_r(context_, LinearRing(ring), nullptr, 0)), -twice / 2, {}});
    }
    for (const Part* hole : holes) {
      Outer* in = nullptr;
      for (Outer& outer : outers)
        if (GEOSCovers_r(context_, outer.alone, Line(*hole)) == 1 && (!in || outer.area < in->area)) in = &outer;
      if (!in) return {false, 0, nullptr};
      in->holes.push_back(hole);
    }
    std::vector<GEOSGeometry*> polygons;
    for (const Outer& outer : outers) {
      std::vector<GEOSGeometry*> inner;
      for (const Part* hole : outer.holes) inner.push_back(LinearRing(*hole));
      polygons.push_back(GEOSGeom_createPolygon_r(context_, LinearRing(*outer.ring), inner.data(), unsigned(inner.size())));
    }
    const GEOSGeometry* polygon =
        Own(GEOSGeom_createCollection_r(context_, GEOS_MULTIPOLYGON, polygons.data(), unsigned(polygons.size())));
    double area = 0;
    GEOSArea_r(context_, polygon, &area);
    return {GEOSisValid_r(context_, polygon) == 1, area, polygon};
  }

  // Per vertex of the closed ring `ring` (its last vertex repeats its first), whether the stretch of
  // the ring it lies in folds onto one line or gathers into one place within `reach`, by GEOS's
  // distances, where the integration may take it away with what collapses. The vertex lies in such
  // a stretch when
  //  - the ring comes back within `reach` of it: a segment lies within `reach` of the vertex apart
  //    from the stretch through the vertex whose vertices all lie within `reach` of it (the side of
  //    a tooth or a notch narrower than `reach`, or a vertex where a ring nearly touches itself);
  //  - or its two sides, taken out from the vertex to two places within `reach` of each other, lie
  //    within `reach` of each other (every vertex of each within `reach` of the other), each side
  //    leaving the vertex and ending at a vertex of the ring or at the foot of a place within
  //    `reach` of it (SideEnds): the tip of a tooth, a notch or a sliver; or a tip where other
  //    linework (`crossing`) crosses or nears it where it is narrower than `reach`, whose cracks,
  //    merged, close it into a spike (SidesCloseWithin; where they lie within `reach` of the vertex,
  //    which joins them, only where the tip stays that narrow out to twice `reach`);
  //  - or the whole ring lies within `reach` of one of its segments (every vertex within `reach` of
  //    it): a sliver narrower than `reach` folds onto that segment whole, its corners beside a side
  //    shorter than `reach`, which are no tips, too.
  std::vector<bool> FoldingVertices(const Part& ring, const std::vector<Part>& crossing, double reach) {
    const size_t n = ring.size() - 1;
    if (WithinOneSegment(ring, reach)) return std::vector<bool>(n, true);
    std::vector<bool> folding(n, false);
    const auto length = [&](size_t a, size_t b) {
      return std::hypot(ring[a].first - ring[b].first, ring[a].second - ring[b].second);
    };
    const auto within = [&](size_t a, size_t b) { return length(a, b) <= reach; };
    const std::vector<std::vector<SideEnd>> ends = SideEnds(ring, crossing, reach);
    std::vector<bool> apart(n, true);
    for (size_t v = 0; v < n; ++v)
      for (size_t s = 0; s < n && apart[v]; ++s)
        apart[v] = s == v || StepRound(s, 1, n) == v || RoughDistance(ring[v], ring[s], ring[s + 1]) > 2 * reach;
    double distance = 0;
    for (size_t i = 0; i < n; ++i) {
      // The stretch through the vertex within `reach` of it: `ahead` vertices after it, `behind` before.
      size_t ahead = 0, behind = 0;
      while (ahead < n && within(i, StepRound(i, std::ptrdiff_t(ahead) + 1, n))) ++ahead;
      if (ahead == n) {
        folding[i] = true;
        continue;
      }
      while (within(i, StepRound(i, -std::ptrdiff_t(behind) - 1, n))) ++behind;
      const GEOSGeometry* vertex = Vertex(ring[i]);
      for (size_t k = ahead + 1; k + behind + 1 < n && !folding[i]; ++k) {
        const size_t s = StepRound(i, std::ptrdiff_t(k), n);
        folding[i] = GEOSDistance_r(context_, vertex, Line({ring[s], ring[s + 1]}), &distance) == 1 && distance <= reach;
      }
      if (!folding[i]) folding[i] = SidesCloseWithin(ring, i, ends, apart, reach);
    }
    return folding;
  }

  // The distance from `point` to `parts`: lines, and parts of one vertex as points.
  double DistanceTo(const Point& point, const std::vector<Part>& parts) {
    std::vector<GEOSGeometry*> members;
    for (const Part& part : parts)
      members.push_back(part.size() == 1 ? GEOSGeom_createPointFromXY_r(context_, part[0].first, part[0].second)
                                         : GEOSGeom_clone_r(context_, Line(part)));
    const GEOSGeometry* linework =
        Own(GEOSGeom_createCollection_r(context_, GEOS_GEOMETRYCOLLECTION, members.data(), unsigned(members.size())));
    double distance = HUGE_VAL;
    if (!parts.empty()) GEOSDistance_r(context_, Vertex(point), linework, &distance);
    return distance;
  }

  // What keeps the vertices of `parts` from being integrated within `tolerance`, by GEOS's
  // distances: two vertices at two places within it, or a vertex within it of a segment it is not
  // an end of; "" when nothing does. The parts from `rings` on are rings: what lies between vertices
  // and segments of rings alone is passed over, and so is a ring's own vertex (whatever else stands
  // there) near a segment of that ring, a tip or a neck of the ring, which keeps its sides apart.
  // With `betweenRings`, what lies between rings is looked at too, of one polygon or of two, and a
  // ring's own vertices and segments: only a tip of a ring narrower than the tolerance is passed
  // over (OwnTip), where the ring folds and its two sides may stay within the tolerance of each other.
  std::string NearMiss(const std::vector<Part>& parts, double tolerance, size_t rings = SIZE_MAX,
                       bool betweenRings = false) {
    const std::vector<std::string> misses = NearMisses(parts, tolerance, rings, betweenRings, 1);
    return misses.empty() ? "" : misses[0];
  }

  // The near misses NearMiss finds, at most `limit` of them.
  std::vector<std::string> NearMisses(const std::vector<Part>& parts, double tolerance, size_t rings,
                                      bool betweenRings, size_t limit) {
    struct Placed {
      Point at;
      size_t part, index;
    };
    std::vector<Placed> placed;  // each vertex (a ring's closing vertex as its first)
    for (size_t p = 0; p < parts.size(); ++p)
      for (size_t k = 0; k < parts[p].size(); ++k)
        if (p < rings || k + 1 < parts[p].size()) placed.push_back({parts[p][k], p, k});
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      return a.at != b.at ? a.at < b.at : a.part < b.part;
    });
    // Per place: its vertices as (part, index), off rings where a part before `rings` has one.
    std::vector<Point> vertices;
    std::vector<std::vector<std::pair<size_t, size_t>>> held;
    std::vector<bool> offRings;
    for (const Placed& v : placed) {
      if (vertices.empty() || vertices.back() != v.at) vertices.push_back(v.at), held.emplace_back(), offRings.push_back(false);
      held.back().emplace_back(v.part, v.index);
      if (v.part < rings) offRings.back() = true;
    }
    std::vector<const GEOSGeometry*> points;
    for (const Point& v : vertices) points.push_back(Vertex(v));
    const auto at = [](const Point& p) { return std::to_string(p.first) + " " + std::to_string(p.second); };
    // The index of place i in ring p; SIZE_MAX where p has no vertex there.
    const auto indexIn = [&](size_t i, size_t p) {
      for (const auto& [part, index] : held[i])
        if (part == p) return index;
      return SIZE_MAX;
    };
    std::vector<std::string> misses;
    double distance = 0;
    for (size_t i = 0; i < vertices.size() && misses.size() < limit; ++i)
      for (size_t j = i + 1; j < vertices.size() && vertices[j].first - vertices[i].first <= tolerance; ++j) {
        if ((!offRings[i] && !offRings[j] && !betweenRings) ||
            GEOSDistance_r(context_, points[i], points[j], &distance) != 1 || distance > tolerance)
          continue;
        const bool tip = !offRings[i] && !offRings[j] && std::any_of(held[i].begin(), held[i].end(), [&](const auto& v) {
          const size_t k = indexIn(j, v.first);
          return k != SIZE_MAX && OwnTip(parts[v.first], v.second, k, k, tolerance);
        });
        if (!tip && misses.size() < limit)
          misses.push_back("vertices " + at(vertices[i]) + " and " + at(vertices[j]) + " within the tolerance");
      }
    for (size_t p = 0; p < parts.size(); ++p)
      for (size_t s = 0; s + 1 < parts[p].size() && misses.size() < limit; ++s) {
        const Part& part = parts[p];
        const GEOSGeometry* segment = Line({part[s], part[s + 1]});
        const auto [xmin, xmax] = std::minmax(part[s].first, part[s + 1].first);
        const auto [ymin, ymax] = std::minmax(part[s].second, part[s + 1].second);
        for (size_t i = 0; i < vertices.size() && misses.size() < limit; ++i) {
          if (vertices[i] == part[s] || vertices[i] == part[s + 1] || vertices[i].first < xmin - tolerance ||
              vertices[i].first > xmax + tolerance || vertices[i].second < ymin - tolerance ||
              vertices[i].second > ymax + tolerance)
            continue;
          const size_t own = p < rings ? SIZE_MAX : indexIn(i, p);
          if ((p >= rings && !betweenRings && (!offRings[i] || own != SIZE_MAX)) ||
              GEOSDistance_r(context_, points[i], segment, &distance) != 1 || distance > tolerance ||
              (p >= rings && own != SIZE_MAX && OwnTip(part, own, s, s + 1, tolerance)))
            continue;
          misses.push_back("vertex " + at(vertices[i]) + " within the tolerance of the segment from " + at(part[s]));
        }
      }
    return misses;
  }

  // Whether vertex k of `ring` (closed) lies within `tolerance` of its vertices from a to b (a == b:
  // a vertex; b == a + 1: a segment) at a tip of the ring: one way round from k to them, every vertex
  // between lies within the tolerance of vertex k, of the vertices from a to b, or of a segment of that
  // stretch it is not an end of, or is where the ring folds (a neighbour within the tolerance of the
  // segment to the other). A neck, where the ring comes back within the tolerance of itself round a
  // stretch with width, is no tip.
  static bool OwnTip(const Part& ring, size_t k, size_t a, size_t b, double tolerance) {
    const size_t n = ring.size() - 1;
    const auto near = [&](size_t w, size_t from, size_t to) {
      return RoughDistance(ring[w % n], ring[from % n], ring[to % n]) <= tolerance;
    };
    // The stretch from k to `end` (excluded) by `step` (1 or -1).
    const auto tipOnto = [&](size_t end, std::ptrdiff_t step) {
      std::vector<size_t> stretch{k};
      for (size_t w = StepRound(k, step, n); w != end % n && stretch.size() <= n; w = StepRound(w, step, n))
        stretch.push_back(w);
      stretch.push_back(end % n);
      for (size_t m = 1; m + 1 < stretch.size(); ++m) {
        const size_t w = stretch[m], previous = stretch[m - 1], next = stretch[m + 1];
        bool onTip = near(w, k, k) || near(w, a, b) || near(previous, w, next) || near(next, previous, w);
        for (size_t q = 0; q + 1 < stretch.size() && !onTip; ++q)
          onTip = q + 1 != m && q != m && near(w, stretch[q], stretch[q + 1]);
        if (!onTip) return false;
      }
      return true;
    };
    return tipOnto(a, 1) || tipOnto(b, -1);
  }

  // The line members of `geometry` as parts.
  std::vector<Part> LinesOf(const GEOSGeometry* geometry) {
    std::vector<Part> parts;
    for (int k = 0; k < GEOSGetNumGeometries_r(context_, geometry); ++k) {
      const GEOSGeometry* member = GEOSGetGeometryN_r(context_, geometry, k);
      if (GEOSGeomTypeId_r(context_, member) != GEOS_LINESTRING || GEOSisEmpty_r(context_, member)) continue;
      const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context_, member);
      unsigned size = 0;
      GEOSCoordSeq_getSize_r(context_, sequence, &size);
      Part& part = parts.emplace_back(size);
      for (unsigned i = 0; i < size; ++i) GEOSCoordSeq_getXY_r(context_, sequence, i, &part[i].first, &part[i].second);
    }
    return parts;
  }

 private:
  struct Deleter {
    GEOSContextHandle_t context;
    void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(context, geometry); }
  };

  // A GEOS operation that failed ends the test as a failure (GoogleTest catches the throw) rather
  // than handing on a null geometry.
  const GEOSGeometry* Own(GEOSGeometry* geometry) {
    if (!geometry) throw std::runtime_error("a GEOS operation of the general road failed");
    owned_.emplace_back(geometry, Deleter{context_});
    return geometry;
  }
  GEOSCoordSequence* Sequence(const Part& part) {
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, unsigned(part.size()), 2);
    for (size_t i = 0; i < part.size(); ++i) GEOSCoordSeq_setXY_r(context_, sequence, unsigned(i), part[i].first, part[i].second);
    return sequence;
  }
  GEOSGeometry* LinearRing(const Part& ring) { return GEOSGeom_createLinearRing_r(context_, Sequence(ring)); }
  // Per segment of the closed ring `ring`, the places where a side of the ring along it may end
  // (FoldingVertices): its end, and the feet on it of the places within `reach` of it: the ring's
  // other vertices, and, as crossings, the vertices of the lines of `crossing` and where they meet
  // the ring (points, and the ends of stretches they share with it), each on its own segment too.
  struct SideEnd {
    Point at;
    bool crossed;  // the foot of a place of other linework
  };
  std::vector<std::vector<SideEnd>> SideEnds(const Part& ring, const std::vector<Part>& crossing, double reach) {
    const size_t n = ring.size() - 1;
    std::vector<SideEnd> places;
    for (size_t v = 0; v < n; ++v) places.push_back({ring[v], false});
    Point low = ring[0], high = ring[0];
    for (const Point& v : ring) {
      low = {std::min(low.first, v.first - reach), std::min(low.second, v.second - reach)};
      high = {std::max(high.first, v.first + reach), std::max(high.second, v.second + reach)};
    }
    const auto inside = [&](const Point& v) {
      return v.first >= low.first && v.first <= high.first && v.second >= low.second && v.second <= high.second;
    };
    std::vector<Part> near;  // the lines of `crossing` whose bounds meet the ring's, grown by `reach`
    for (const Part& line : crossing) {
      Point line_low = line[0], line_high = line[0];
      for (const Point& v : line) {
        if (inside(v)) places.push_back({v, true});
        line_low = {std::min(line_low.first, v.first), std::min(line_low.second, v.second)};
        line_high = {std::max(line_high.first, v.first), std::max(line_high.second, v.second)};
      }
      if (line_low.first <= high.first && line_high.first >= low.first && line_low.second <= high.second &&
          line_high.second >= low.second)
        near.push_back(line);
    }
    if (!near.empty()) {
      const GEOSGeometry* points =
          Own(GEOSGeom_extractUniquePoints_r(context_, Own(GEOSIntersection_r(context_, Line(ring), Lines(near)))));
      for (int k = 0; k < GEOSGetNumGeometries_r(context_, points); ++k)
        places.push_back({PointOf(GEOSGetGeometryN_r(context_, points, k)), true});
    }
    std::vector<std::vector<SideEnd>> ends(n);
    double distance = 0;
    for (size_t s = 0; s < n; ++s) {
      const Point &a = ring[s], &b = ring[s + 1];
      const GEOSGeometry* segment = Line({a, b});
      ends[s].push_back({b, false});
      for (const SideEnd& place : places) {
        const Point& v = place.at;
        if (v == a || v == b || RoughDistance(v, a, b) > 2 * reach) continue;
        const GEOSGeometry* vertex = Vertex(v);
        if (GEOSDistance_r(context_, vertex, segment, &distance) == 1 && distance <= reach)
          ends[s].push_back(
              {PointOf(Own(GEOSInterpolate_r(context_, segment, GEOSProject_r(context_, segment, vertex)))), place.crossed});
      }
    }
    return ends;
  }
  // The index `steps` places on from `i` round a closed ring of `n` places (back for negative steps).
  static size_t StepRound(size_t i, std::ptrdiff_t steps, size_t n) {
    const auto places = std::ptrdiff_t(n);
    return size_t(((std::ptrdiff_t(i) + steps) % places + places) % places);
  }
  // The distance from `v` to the segment from `a` to `b` in plain doubles, to pass over what lies far
  // beyond a reach before GEOS is asked.
  static double RoughDistance(const Point& v, const Point& a, const Point& b) {
    const double dx = b.first - a.first, dy = b.second - a.second, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((v.first - a.first) * dx + (v.second - a.second) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(v.first - a.first - t * dx, v.second - a.second - t * dy);
  }
  Point PointOf(const GEOSGeometry* point) {
    Point at;
    GEOSGeomGetX_r(context_, point, &at.first);
    GEOSGeomGetY_r(context_, point, &at.second);
    return at;
  }
  // The side of the closed ring `ring` from its vertex `i` over `count` more vertices, forward
  // (`way` 1) or backward (-1), then out to `end`.
  static Part Side(const Part& ring, size_t i, size_t count, int way, const Point& end) {
    const size_t n = ring.size() - 1;
    Part side;
    for (size_t k = 0; k <= count; ++k) side.push_back(ring[StepRound(i, way * std::ptrdiff_t(k), n)]);
    side.push_back(end);
    return side;
  }
  bool SidesWithin(const Part& one, const Part& other, double reach) {
    return AllWithin(one, other, reach) && AllWithin(other, one, reach);
  }
  // Whether every vertex of the closed ring `ring` lies within `reach` of one of its segments.
  bool WithinOneSegment(const Part& ring, double reach) {
    for (size_t s = 0; s + 1 < ring.size(); ++s)
      if (AllWithin(ring, Part{ring[s], ring[s + 1]}, reach)) return true;
    return false;
  }
  // Whether every vertex of `path` lies within `reach` of the line `other`.
  bool AllWithin(const Part& path, const Part& other, double reach) {
    const GEOSGeometry* line = Line(other);
    double distance = 0;
    return std::all_of(path.begin(), path.end(), [&](const Point& v) {
      return GEOSDistance_r(context_, Vertex(v), line, &distance) == 1 && distance <= reach;
    });
  }
  // Whether the sides of the closed ring `ring` out from its vertex `i` reach places of `ends` (per
  // segment) within `reach` of each other, lying within `reach` of each other all the way; where
  // one of those places is a crossing, the vertex lies beyond `reach` of the line between them (a
  // vertex within it joins the crossings where they merge, and its feature keeps it there).
  bool SidesCloseWithin(const Part& ring, size_t i, const std::vector<std::vector<SideEnd>>& ends,
                        const std::vector<bool>& apart, double reach) {
    const size_t n = ring.size() - 1;
    double distance = 0;
    bool crossedNear = false;  // a crossing closes the two segments through the vertex within `reach`
    for (const auto& [p, p_crossed] : ends[i])
      for (const auto& [q, q_crossed] : ends[StepRound(i, -1, n)])
        crossedNear = crossedNear || ((p_crossed || q_crossed) && p != ring[i] && q != ring[i] &&
                                      std::hypot(p.first - q.first, p.second - q.second) <= reach);
    // A side reaching past a vertex `apart` (beyond `reach` of every segment of the ring it does not
    // end) does not lie within `reach` of the other side.
    for (size_t a = 0; a + 2 <= n && (a == 0 || !apart[StepRound(i, std::ptrdiff_t(a), n)]); ++a)
      for (const auto& [p, p_crossed] : ends[StepRound(i, std::ptrdiff_t(a), n)])
        for (size_t b = 0; a + b + 2 <= n && (b == 0 || !apart[StepRound(i, -std::ptrdiff_t(b), n)]); ++b)
          for (const auto& [q, q_crossed] : ends[StepRound(i, -1 - std::ptrdiff_t(b), n)])
            if (p != ring[i] && q != ring[i] && std::hypot(p.first - q.first, p.second - q.second) <= reach &&
                SidesWithin(Side(ring, i, a, 1, p), Side(ring, i, b, -1, q), reach) &&
                !((p_crossed || q_crossed) && GEOSDistance_r(context_, Vertex(ring[i]), Line({p, q}), &distance) == 1 &&
                  distance <= reach))
              return true;
    // Crossed within `reach` of the vertex where its two sides lie within `reach` of each other, the
    // tip still folds when it stays that narrow out to twice `reach` from the vertex: the place the
    // crossings merge into, within `reach` of the vertex, cannot keep its sides apart beyond it.
    return crossedNear && TipNarrowPastReach(ring, i, reach);
  }
  // Whether the two segments through vertex i of `ring`, each at least twice `reach` long, lie within
  // `reach` of each other out to twice `reach` from the vertex.
  bool TipNarrowPastReach(const Part& ring, size_t i, double reach) {
    const size_t n = ring.size() - 1;
    const Point &v = ring[i], &a = ring[StepRound(i, 1, n)], &b = ring[StepRound(i, -1, n)];
    const double la = std::hypot(a.first - v.first, a.second - v.second);
    const double lb = std::hypot(b.first - v.first, b.second - v.second);
    if (la < 2 * reach || lb < 2 * reach) return false;
    const Point p{v.first + (a.first - v.first) * 2 * reach / la, v.second + (a.second - v.second) * 2 * reach / la};
    const Point q{v.first + (b.first - v.first) * 2 * reach / lb, v.second + (b.second - v.second) * 2 * reach / lb};
    return std::hypot(p.first - q.first, p.second - q.second) <= reach && SidesWithin(Part{v, p}, Part{v, q}, reach);
  }
  // The polygons of `valid` (GEOS's valid form of rings that run back over themselves holds the
  // lines they leave as well, which bound no area).
  const GEOSGeometry* Areal(const GEOSGeometry* valid) {
    if (GEOSGeomTypeId_r(context_, valid) != GEOS_GEOMETRYCOLLECTION) return valid;
    std::vector<GEOSGeometry*> polygons;
    for (int k = 0; k < GEOSGetNumGeometries_r(context_, valid); ++k) {
      const GEOSGeometry* member = GEOSGetGeometryN_r(context_, valid, k);
      for (int j = 0; j < GEOSGetNumGeometries_r(context_, member); ++j) {
        const GEOSGeometry* polygon = GEOSGetGeometryN_r(context_, member, j);
        if (GEOSGeomTypeId_r(context_, polygon) == GEOS_POLYGON) polygons.push_back(GEOSGeom_clone_r(context_, polygon));
      }
    }
    return Own(GEOSGeom_createCollection_r(context_, GEOS_MULTIPOLYGON, polygons.data(), unsigned(polygons.size())));
  }
  const GEOSGeometry* Vertex(const Point& point) {
    return Own(GEOSGeom_createPointFromXY_r(context_, point.first, point.second));
  }
  // `parts` moved by `by` times `origin`.
  static std::vector<Part> Moved(std::vector<Part> parts, const Point& origin, double by) {
    for (Part& part : parts)
      for (Point& point : part) point = {point.first + by * origin.first, point.second + by * origin.second};
    return parts;
  }
  const GEOSGeometry* Line(const Part& part) { return Own(GEOSGeom_createLineString_r(context_, Sequence(part))); }
  const GEOSGeometry* Lines(const std::vector<Part>& parts) {
    std::vector<GEOSGeometry*> lines;
    for (const Part& part : parts) lines.push_back(GEOSGeom_clone_r(context_, Line(part)));
    return Own(GEOSGeom_createCollection_r(context_, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size())));
  }

  bool own_;
  GEOSContextHandle_t context_;
  std::vector<std::unique_ptr<GEOSGeometry, Deleter>> owned_;
};

}  // namespace test_support
