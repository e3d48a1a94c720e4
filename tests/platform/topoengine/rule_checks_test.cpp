#include "topoengine/rule_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support/geos_road.h"
#include "topoengine/error_matching.h"
#include "topoengine/line_self_intersections.h"
#include "topoengine/lines_on_targets.h"

namespace {

using topoengine::rules::CheckRule;
using topoengine::rules::ErrorMatches;
using topoengine::rules::ErrorShapeKind;
using topoengine::rules::ExistingError;
using topoengine::rules::FoundError;
using topoengine::rules::MatchErrors;
using topoengine::rules::RuleCheckInput;
using topoengine::rules::RuleCheckStatus;
using topoengine::rules::RuleFeature;
using topoengine::rules::RuleViolation;

constexpr ErrorShapeKind kPoint = ErrorShapeKind::kPoint;
constexpr ErrorShapeKind kLine = ErrorShapeKind::kLine;
constexpr ErrorShapeKind kPolygon = ErrorShapeKind::kPolygon;

struct FeatureText {
  int32_t id;
  const char* wkt;
};

struct ExpectedViolation {
  ErrorShapeKind kind;
  int32_t originId, destinationId;
  const char* wkt;
};

struct RuleCase {
  const char* what;
  int32_t ruleType;
  std::vector<FeatureText> origin, destination;
  std::vector<ExpectedViolation> expected;  // empty: a clean fixture
  double tolerance = 0.0;
  double gridStep = 0.0;
};

class RuleChecks : public ::testing::Test {
 protected:
  void SetUp() override { context_ = GEOS_init_r(); reader_ = GEOSWKTReader_create_r(context_); }
  void TearDown() override {
    owned_.clear();
    GEOSWKTReader_destroy_r(context_, reader_);
    GEOS_finish_r(context_);
  }

  const GEOSGeometry* Read(const char* wkt) {
    GEOSGeometry* geometry = GEOSWKTReader_read_r(context_, reader_, wkt);
    EXPECT_NE(geometry, nullptr) << wkt;
    owned_.emplace_back(geometry, geometry::GeosDeleter{context_});
    return geometry;
  }

  std::vector<RuleFeature> Features(const std::vector<FeatureText>& texts) {
    std::vector<RuleFeature> features;
    for (const FeatureText& text : texts) features.push_back({text.id, Read(text.wkt)});
    return features;
  }

  std::string Text(const GEOSGeometry* geometry) {
    GEOSWKTWriter* writer = GEOSWKTWriter_create_r(context_);
    GEOSWKTWriter_setTrim_r(context_, writer, 1);
    char* text = GEOSWKTWriter_write_r(context_, writer, geometry);
    std::string result = text ? text : "(null)";
    GEOSFree_r(context_, text);
    GEOSWKTWriter_destroy_r(context_, writer);
    return result;
  }

  // Every expected violation found once (same kind, IDs and point set), and nothing more.
  void ExpectViolations(const RuleCase& c, const std::vector<RuleViolation>& found) {
    std::vector<bool> used(found.size(), false);
    for (const ExpectedViolation& expected : c.expected) {
      const GEOSGeometry* shape = Read(expected.wkt);
      bool matched = false;
      for (size_t i = 0; i < found.size() && !matched; ++i) {
        if (used[i] || found[i].kind != expected.kind || found[i].originId != expected.originId ||
            found[i].destinationId != expected.destinationId)
          continue;
        if (GEOSEquals_r(context_, found[i].shape.get(), shape) == 1) used[i] = matched = true;
      }
      EXPECT_TRUE(matched) << c.what << ": missing " << expected.wkt << " (" << expected.originId << ", "
                           << expected.destinationId << ")";
    }
    for (size_t i = 0; i < found.size(); ++i)
      EXPECT_TRUE(used[i]) << c.what << ": unexpected " << Text(found[i].shape.get()) << " ("
                           << found[i].originId << ", " << found[i].destinationId << ")";
  }

  void RunCases(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
      const std::vector<RuleFeature> origin = Features(c.origin);
      const std::vector<RuleFeature> destination = Features(c.destination);
      RuleCheckInput input{c.ruleType, origin, destination, c.tolerance, nullptr, c.gridStep};
      std::vector<RuleViolation> found;
      ASSERT_EQ(CheckRule(context_, input, &found), RuleCheckStatus::kOk) << c.what;
      ExpectViolations(c, found);
    }
  }

  using Point = std::pair<double, double>;
  using Part = std::vector<Point>;

  std::vector<Point> Coordinates(const std::vector<geometry::GeosPtr>& points) {
    std::vector<Point> coordinates;
    for (const geometry::GeosPtr& point : points) {
      Point& at = coordinates.emplace_back();
      GEOSGeomGetX_r(context_, point.get(), &at.first);
      GEOSGeomGetY_r(context_, point.get(), &at.second);
    }
    return coordinates;
  }

  // The lines as one multi line string (copies).
  const GEOSGeometry* CollectLines(const std::vector<geometry::GeosPtr>& lines) {
    std::vector<GEOSGeometry*> copies;
    for (const geometry::GeosPtr& line : lines) copies.push_back(GEOSGeom_clone_r(context_, line.get()));
    return Collect(GEOS_MULTILINESTRING, copies);
  }

  const GEOSGeometry* Own(GEOSGeometry* geometry) {
    EXPECT_NE(geometry, nullptr);
    owned_.emplace_back(geometry, geometry::GeosDeleter{context_});
    return geometry;
  }
  const GEOSGeometry* Collect(int type, std::vector<GEOSGeometry*> members) {
    return Own(GEOSGeom_createCollection_r(context_, type, members.data(), unsigned(members.size())));
  }

  // A polygon as the rules read it: its valid form when its ring crosses itself.
  const GEOSGeometry* Polygon(const std::string& wkt) {
    const GEOSGeometry* polygon = Read(wkt.c_str());
    return GEOSisValid_r(context_, polygon) ? polygon : Own(GEOSMakeValid_r(context_, polygon));
  }

  // The line members of `geometry` merged where exactly two meet.
  std::vector<const GEOSGeometry*> Merged(const GEOSGeometry* geometry) {
    std::vector<GEOSGeometry*> lines;
    for (int k = 0; k < GEOSGetNumGeometries_r(context_, geometry); ++k) {
      const GEOSGeometry* member = GEOSGetGeometryN_r(context_, geometry, k);
      if (GEOSGeomTypeId_r(context_, member) == GEOS_LINESTRING && !GEOSisEmpty_r(context_, member))
        lines.push_back(GEOSGeom_clone_r(context_, member));
    }
    const GEOSGeometry* joined = Own(GEOSLineMerge_r(
        context_, Own(GEOSGeom_createCollection_r(context_, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size())))));
    std::vector<const GEOSGeometry*> pieces;
    for (int k = 0; k < GEOSGetNumGeometries_r(context_, joined); ++k)
      if (!GEOSisEmpty_r(context_, GEOSGetGeometryN_r(context_, joined, k))) pieces.push_back(GEOSGetGeometryN_r(context_, joined, k));
    return pieces;
  }

  // What keeps `got` from being `expected`, each shape once within `within` (Hausdorff distance):
  // the shapes missing and those left over; "" when none.
  std::string UnmatchedShapes(const std::vector<const GEOSGeometry*>& expected, const std::vector<const GEOSGeometry*>& got,
                             double within) {
    std::string unmatched;
    std::vector<bool> used(got.size(), false);
    for (const GEOSGeometry* shape : expected) {
      bool matched = false;
      for (size_t i = 0; i < got.size() && !matched; ++i) {
        double distance = HUGE_VAL;
        if (!used[i] && GEOSHausdorffDistance_r(context_, got[i], shape, &distance) && distance <= within)
          used[i] = matched = true;
      }
      if (!matched) unmatched += " missing " + Text(shape);
    }
    for (size_t i = 0; i < got.size(); ++i)
      if (!used[i]) unmatched += " unexpected " + Text(got[i]);
    return unmatched;
  }

  // The lines found of destination `destinationId`: each of `expected` once within `within`
  // (Hausdorff distance), and nothing more.
  void ExpectLines(const std::vector<const GEOSGeometry*>& expected, const std::vector<RuleViolation>& found,
                   int32_t destinationId, double within, const std::string& what) {
    std::vector<const GEOSGeometry*> got;
    for (const RuleViolation& violation : found)
      if (violation.destinationId == destinationId) got.push_back(violation.shape.get());
    EXPECT_EQ(UnmatchedShapes(expected, got, within), "") << what;
  }

  // The violations of rule `rule` of one origin feature (ID 1) against one target (ID 2).
  std::vector<RuleViolation> Found(int32_t rule, const GEOSGeometry* origin, const GEOSGeometry* target,
                                   double tolerance) {
    const std::vector<RuleFeature> origins{{1, origin}}, targets{{2, target}};
    std::vector<RuleViolation> found;
    EXPECT_EQ(CheckRule(context_, {rule, origins, targets, tolerance, nullptr}, &found), RuleCheckStatus::kOk);
    return found;
  }

  // The parts as one multi line string (owned).
  const GEOSGeometry* Lines(const std::vector<Part>& parts) {
    std::vector<GEOSGeometry*> members;
    for (const Part& part : parts) {
      GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, unsigned(part.size()), 2);
      for (size_t i = 0; i < part.size(); ++i) GEOSCoordSeq_setXY_r(context_, sequence, unsigned(i), part[i].first, part[i].second);
      members.push_back(GEOSGeom_createLineString_r(context_, sequence));
    }
    return Collect(GEOS_MULTILINESTRING, members);
  }

  // Random linework on a grid of 1024 steps a side, far from the origin or near it, at extents from
  // 1e-3 to 1e7, made in steps and placed on the grid (Place); the distance of a point from a
  // segment in steps (OffBy) tells what lies within the grid's rounding of a segment.
  struct GridScene {
    double step;
    Point origin;
    Point Place(const Point& p) const { return {origin.first + step * p.first, origin.second + step * p.second}; }
    std::vector<Part> Place(std::vector<Part> parts) const {
      for (Part& part : parts)
        for (Point& p : part) p = Place(p);
      return parts;
    }
  };
  GridScene RandomGrid(std::mt19937& random, int scene) {
    const double extent = std::pow(10.0, -3 + scene % 11);
    const double far = random() % 2 ? extent * (double(random() % 21) - 10) : 0;
    return {extent / 1024, {far, -far / 2}};
  }
  static double OffBy(const Point& p, const Point& a, const Point& b) {
    const double dx = b.first - a.first, dy = b.second - a.second, squared = dx * dx + dy * dy;
    const double t = squared > 0 ? std::clamp(((p.first - a.first) * dx + (p.second - a.second) * dy) / squared, 0.0, 1.0) : 0;
    return std::hypot(p.first - a.first - t * dx, p.second - a.second - t * dy);
  }
  // A stretch in steps along the segment from `a` to `b` (`along` false: three steps off it), its
  // ends rounded onto the grid (within 0.45 steps of the segment's line, or the scene is made
  // again) from `from` to `to` of the segment's length, and the line going on off it both ways
  // (when `before` and `after`), leaving it at a steep angle on the side of the end's rounding, so
  // that it crosses the segment nowhere near. With the segment leaving `a` steeply for a vertex
  // before it, the target. Empty when some vertex lies within 1.5 steps of a segment of the other
  // line other than the stretch's ends and the segment's along each other: GEOS's snap rounding
  // nodes a segment wherever it passes through a step's square about a vertex or a crossing.
  struct Along {
    Part target, line;
  };
  static Along AlongASegment(std::mt19937& random, bool along, double from, double to, bool before, bool after) {
    std::uniform_real_distribution<double> unit(0, 1);
    const auto turn = [&](double x, double y, double angle) {
      return Point{x * std::cos(angle) - y * std::sin(angle), x * std::sin(angle) + y * std::cos(angle)};
    };
    const auto rounded = [](double x, double y) { return Point{std::round(x), std::round(y)}; };
    const Point a{200 + double(random() % 600), 200 + double(random() % 600)};
    const double heading = 2 * M_PI * unit(random), length = 100 + double(random() % 300);
    const Point u{std::cos(heading), std::sin(heading)}, n{-u.second, u.first};
    const Point b = rounded(a.first + length * u.first, a.second + length * u.second);
    const Point steep = turn(u.first, u.second, (random() % 2 ? 1 : -1) * (M_PI / 3 + M_PI / 3 * unit(random)));
    const Point c = rounded(a.first + 200 * steep.first, a.second + 200 * steep.second);
    const double apart = along ? 0 : 3;
    const auto at = [&](double t) {
      return rounded(a.first + t * (b.first - a.first) + apart * n.first, a.second + t * (b.second - a.second) + apart * n.second);
    };
    const Point p0 = at(from), p1 = at(to);
    // Off the stretch's end `p` toward the side it lies off the segment, back along it (-1) or on (1).
    const auto leaving = [&](const Point& p, double way) {
      const double side = (p.first - a.first) * n.first + (p.second - a.second) * n.second;
      const Point d = turn(way * u.first, way * u.second, (side > 0 ? 1 : side < 0 ? -1 : random() % 2 ? 1 : -1) * way *
                                                              (M_PI / 3 + M_PI / 3 * unit(random)));
      const double r = 50 + double(random() % 200);
      return rounded(p.first + r * d.first, p.second + r * d.second);
    };
    Along made{{c, a, b}, {p0, p1}};
    if (before) made.line.insert(made.line.begin(), leaving(p0, -1));
    if (after) made.line.push_back(leaving(p1, 1));
    const auto clear = [&](const Part& vertices, const Part& path, const Part& designed, const Point& s0, const Point& s1) {
      for (const Point& p : vertices)
        for (size_t i = 0; i + 1 < path.size(); ++i) {
          const double off = OffBy(p, path[i], path[i + 1]);
          if (off == 0 && (p == path[i] || p == path[i + 1])) continue;
          const bool pair = std::count(designed.begin(), designed.end(), p) && path[i] == s0 && path[i + 1] == s1;
          if (off <= 1.5 && !(pair && (apart > 0 || off <= 0.45))) return false;
        }
      return true;
    };
    if (a == b || a == c || p0 == p1 || !clear(made.line, made.target, {p0, p1}, a, b) ||
        !clear(made.target, made.line, {a, b}, p0, p1))
      return {};
    return made;
  }

  // A line meeting the segment from `a` to `b` (the target) at a point: its end, or with `vertex`
  // a vertex between two of its segments, rounded onto the grid within 0.45 steps of the segment's
  // interior (`near`; or 5 steps off it or more), each of its segments leaving that point steeply
  // toward either side of the segment, so that it crosses the segment there or touches it. Empty
  // when, but for that point and that segment, a vertex lies within 1.5 steps of a segment it does
  // not end or two segments cross within 1.5 steps of a vertex: snap rounding meets them there.
  static Along Touching(std::mt19937& random, bool vertex, bool near) {
    std::uniform_real_distribution<double> unit(0, 1);
    const auto rounded = [](double x, double y) { return Point{std::round(x), std::round(y)}; };
    const Point a{200 + double(random() % 600), 200 + double(random() % 600)};
    const double heading = 2 * M_PI * unit(random), length = 100 + double(random() % 300);
    const Point u{std::cos(heading), std::sin(heading)}, n{-u.second, u.first};
    const Point b = rounded(a.first + length * u.first, a.second + length * u.second);
    const double t = 0.15 + 0.7 * unit(random), apart = near ? 0 : random() % 2 ? 6 : -6;
    const Point v = rounded(a.first + t * (b.first - a.first) + apart * n.first, a.second + t * (b.second - a.second) + apart * n.second);
    const double off = OffBy(v, a, b);
    if (near ? off > 0.45 : off < 5) return {};
    // Off `v` at 60 to 120 degrees from the segment, to its left (1) or right (-1).
    const auto leg = [&](double side) {
      const double angle = side * (M_PI / 3 + M_PI / 3 * unit(random)), r = 30 + double(random() % 170);
      return rounded(v.first + r * (u.first * std::cos(angle) - u.second * std::sin(angle)),
                     v.second + r * (u.first * std::sin(angle) + u.second * std::cos(angle)));
    };
    const auto side = [&] { return random() % 2 ? 1.0 : -1.0; };
    Along made{{a, b}, {leg(side()), v}};
    if (vertex) made.line.push_back(leg(side()));
    return Clear({made.target, made.line}, v, {a, b}) ? made : Along{};
  }
  // Whether, but for `v` within 0.45 steps of `segment` and crossings of `segment` within 1.5 steps
  // of it, every vertex of `parts` lies 1.5 steps or more from each segment it does not end, and two
  // segments sharing no end cross (if at all) 1.5 steps or more from every vertex and 3 steps or
  // more from other crossings (points within two steps compare as one); no segment without length.
  static bool Clear(const std::vector<Part>& parts, const Point& v, const std::pair<Point, Point>& segment) {
    std::vector<std::pair<Point, Point>> segments;
    std::vector<Point> vertices;
    for (const Part& part : parts)
      for (size_t i = 0; i < part.size(); ++i) {
        vertices.push_back(part[i]);
        if (i + 1 < part.size()) segments.emplace_back(part[i], part[i + 1]);
      }
    const auto designed = [&](const Point& p, const std::pair<Point, Point>& s) {
      return s == segment && std::hypot(p.first - v.first, p.second - v.second) < 1.5;
    };
    for (const auto& s : segments) {
      if (s.first == s.second) return false;
      for (const Point& p : vertices)
        if (p != s.first && p != s.second && OffBy(p, s.first, s.second) < 1.5 && !(p == v && s == segment)) return false;
    }
    std::vector<Point> crossings;
    for (size_t i = 0; i < segments.size(); ++i)
      for (size_t j = i + 1; j < segments.size(); ++j) {
        const auto& [p, q] = segments[i];
        const auto& [r, w] = segments[j];
        if (p == r || p == w || q == r || q == w) continue;
        const double dx = q.first - p.first, dy = q.second - p.second, ex = w.first - r.first, ey = w.second - r.second;
        const double d = dx * ey - dy * ex;
        if (d == 0) continue;
        const double s = ((r.first - p.first) * ey - (r.second - p.second) * ex) / d;
        const double t = ((r.first - p.first) * dy - (r.second - p.second) * dx) / d;
        if (s < 0 || s > 1 || t < 0 || t > 1) continue;
        const Point at{p.first + s * dx, p.second + s * dy};
        if (designed(at, segments[i]) || designed(at, segments[j])) continue;
        for (const Point& vertex : vertices)
          if (std::hypot(at.first - vertex.first, at.second - vertex.second) < 1.5) return false;
        for (const Point& other : crossings)
          if (std::hypot(at.first - other.first, at.second - other.second) < 3) return false;
        crossings.push_back(at);
      }
    return true;
  }

  GEOSContextHandle_t context_ = nullptr;
  test_support::GeosRoad geos_;  // the general road, on a context of its own
  GEOSWKTReader* reader_ = nullptr;
  std::vector<geometry::GeosPtr> owned_;
};

constexpr const char* kSquare = "POLYGON((0 0,2 0,2 2,0 2,0 0))";

TEST_F(RuleChecks, PolygonRules) {
  RunCases({
      {"0 finds nothing", 0, {{1, kSquare}, {2, kSquare}}, {}, {}},
      {"1 a hole in the union", 1,
       {{1, "POLYGON((0 0,3 0,3 1,0 1,0 0))"}, {2, "POLYGON((0 2,3 2,3 3,0 3,0 2))"},
        {3, "POLYGON((0 1,1 1,1 2,0 2,0 1))"}, {4, "POLYGON((2 1,3 1,3 2,2 2,2 1))"}},
       {},
       {{kLine, 0, 0, "LINESTRING(1 1,2 1,2 2,1 2,1 1)"}}},
      {"1 a hole within a grid step of its edges is none", 1,
       {{1, "POLYGON((-50 -50,150 -50,150 150,-50 150,-50 -50),(0 0,0 100,100 100,100 37,0 0))"},
        {2, "POLYGON((0 0,27 10,100 37,100 100,0 100,0 0))"}},
       {}, {}, 0, 1},
      {"1 neighbours without a hole", 1, {{1, "POLYGON((0 0,1 0,1 1,0 1,0 0))"}, {2, "POLYGON((1 0,2 0,2 1,1 1,1 0))"}}, {}, {}},
      {"3 overlap: origin the lower ID", 3, {{5, kSquare}, {2, "POLYGON((1 1,3 1,3 3,1 3,1 1))"}}, {},
       {{kPolygon, 2, 5, "POLYGON((1 1,2 1,2 2,1 2,1 1))"}}},
      {"3 a vertex within a grid step inside the other's edge is no overlap", 3,
       {{1, "POLYGON((0 0,100 0,100 37,0 0))"}, {2, "POLYGON((46 17,100 80,0 50,46 17))"}}, {}, {}, 2, 1},
      {"3 a shared edge is no overlap", 3, {{1, kSquare}, {2, "POLYGON((2 0,4 0,4 2,2 2,2 0))"}}, {}, {}},
      {"4 the uncovered part", 4, {{1, kSquare}}, {{9, "POLYGON((0 0,1 0,1 2,0 2,0 0))"}},
       {{kPolygon, 1, 0, "POLYGON((1 0,2 0,2 2,1 2,1 0))"}}},
      {"4 the uncovered part keeps its exact edge under a tolerance", 4, {{1, kSquare}},
       {{9, "POLYGON((0 0,1 0,1 2,0 2,0 0))"}}, {{kPolygon, 1, 0, "POLYGON((1 0,2 0,2 2,1 2,1 0))"}}, 0.05},
      {"4 covered within the tolerance", 4, {{1, kSquare}}, {{9, "POLYGON((0 0,1.99 0,1.99 2,0 2,0 0))"}}, {}, 0.05},
      {"5 both ways", 5, {{1, kSquare}}, {{7, "POLYGON((1 0,3 0,3 2,1 2,1 0))"}},
       {{kPolygon, 1, 0, "POLYGON((0 0,1 0,1 2,0 2,0 0))"}, {kPolygon, 0, 7, "POLYGON((2 0,3 0,3 2,2 2,2 0))"}}},
      {"7 covered by two, within none", 7, {{1, kSquare}},
       {{2, "POLYGON((0 0,1 0,1 2,0 2,0 0))"}, {3, "POLYGON((1 0,2 0,2 2,1 2,1 0))"}},
       {{kPolygon, 1, 0, kSquare}}},
      {"7 within one", 7, {{1, kSquare}}, {{2, "POLYGON((-1 -1,3 -1,3 3,-1 3,-1 -1))"}}, {}},
      {"8 overlap between classes", 8, {{4, kSquare}}, {{6, "POLYGON((1 0,3 0,3 2,1 2,1 0))"}},
       {{kPolygon, 4, 6, "POLYGON((1 0,2 0,2 2,1 2,1 0))"}}},
      {"8 touching only", 8, {{4, kSquare}}, {{6, "POLYGON((2 0,3 0,3 2,2 2,2 0))"}}, {}},
      {"38 boundary off the other boundary", 38, {{1, kSquare}}, {{5, "POLYGON((0 0,2 0,2 1,0 1,0 0))"}},
       {{kLine, 1, 0, "LINESTRING(2 1,2 2,0 2,0 1)"}}},
      {"38 the same boundary", 38, {{1, kSquare}}, {{5, kSquare}}, {}},
      {"37 boundary off the lines", 37, {{1, kSquare}}, {{5, "LINESTRING(0 0,2 0,2 2)"}},
       {{kLine, 1, 0, "LINESTRING(2 2,0 2,0 0)"}}},
      {"37 boundary on the lines", 37, {{1, kSquare}}, {{5, "LINESTRING(0 0,2 0,2 2,0 2,0 0)"}}, {}},
      {"43 a polygon holding no point", 43,
       {{1, "POLYGON((0 0,1 0,1 1,0 1,0 0))"}, {2, "POLYGON((5 5,6 5,6 6,5 6,5 5))"}}, {{3, "POINT(0.5 0.5)"}},
       {{kPolygon, 2, 0, "POLYGON((5 5,6 5,6 6,5 6,5 5))"}}},
  });
}

TEST_F(RuleChecks, LineRules) {
  RunCases({
      {"10 a line off the boundary", 10, {{3, "LINESTRING(0 0,4 0)"}}, {{1, kSquare}}, {{kLine, 3, 0, "LINESTRING(2 0,4 0)"}}},
      {"10 a line beside the boundary within the tolerance", 10, {{3, "LINESTRING(0 0.01,2 0.01)"}}, {{1, kSquare}}, {}, 0.05},
      {"10 a line on the boundary", 10, {{3, "LINESTRING(0 0,2 0)"}}, {{1, kSquare}}, {}},
      {"19 lines sharing linework", 19, {{3, "LINESTRING(0 0,2 0)"}, {1, "LINESTRING(1 0,3 0)"}}, {},
       {{kLine, 1, 3, "LINESTRING(1 0,2 0)"}}},
      {"19 a line within a grid step beside another, their envelopes apart", 19,
       {{1, "LINESTRING(0 0,10 0)"}, {2, "LINESTRING(2 0.4,5 0.4)"}}, {}, {{kLine, 1, 2, "LINESTRING(2 0.4,5 0.4)"}}, 2, 1},
      {"19 crossing lines share none", 19, {{1, "LINESTRING(0 0,2 2)"}, {2, "LINESTRING(0 2,2 0)"}}, {}, {}},
      {"20 crossing lines", 20, {{1, "LINESTRING(0 0,2 2)"}, {2, "LINESTRING(0 2,2 0)"}}, {},
       {{kPoint, 1, 2, "POINT(1 1)"}}},
      {"20 overlapping lines", 20, {{1, "LINESTRING(0 0,2 0)"}, {2, "LINESTRING(1 0,3 0)"}}, {},
       {{kLine, 1, 2, "LINESTRING(1 0,2 0)"}}},
      {"20 an end on an interior is allowed", 20, {{1, "LINESTRING(0 0,2 0)"}, {2, "LINESTRING(1 0,1 1)"}}, {}, {}},
      {"41 an end on an interior", 41, {{1, "LINESTRING(0 0,2 0)"}, {2, "LINESTRING(1 0,1 1)"}}, {},
       {{kPoint, 1, 2, "POINT(1 0)"}}},
      {"41 ends meeting", 41, {{1, "LINESTRING(0 0,1 0)"}, {2, "LINESTRING(1 0,2 0)"}}, {}, {}},
      {"21 dangling ends", 21, {{1, "LINESTRING(0 0,1 0)"}, {2, "LINESTRING(1 0,2 0)"}}, {},
       {{kPoint, 1, 0, "POINT(0 0)"}, {kPoint, 2, 0, "POINT(2 0)"}}},
      {"21 a closed line and an end within the tolerance", 21,
       {{1, "LINESTRING(0 0,1 0,1 1,0 0)"}, {2, "LINESTRING(0.5 -1,0.5 -0.01)"}}, {},
       {{kPoint, 2, 0, "POINT(0.5 -1)"}}, 0.05},
      {"22 two ends meeting", 22, {{2, "LINESTRING(1 0,2 0)"}, {1, "LINESTRING(0 0,1 0)"}}, {},
       {{kPoint, 1, 2, "POINT(1 0)"}}},
      {"22 three ends meeting", 22,
       {{1, "LINESTRING(0 0,1 0)"}, {2, "LINESTRING(1 0,2 0)"}, {3, "LINESTRING(1 0,1 1)"}}, {}, {}},
      {"39 a line going back on itself", 39, {{1, "LINESTRING(0 0,2 0,1 0,1 1)"}}, {},
       {{kLine, 1, 0, "LINESTRING(1 0,2 0)"}}},
      {"39 a crossing is no overlap", 39, {{1, "LINESTRING(0 0,2 2,2 0,0 2)"}}, {}, {}},
      {"40 a line crossing itself", 40, {{1, "LINESTRING(0 0,2 2,2 0,0 2)"}}, {}, {{kPoint, 1, 0, "POINT(1 1)"}}},
      {"40 an end within a grid step of its own segment", 40, {{1, "LINESTRING(0 0,100 0,50 50,50 0.4)"}}, {},
       {{kPoint, 1, 0, "POINT(50 0.4)"}}, 2, 1},
      {"40 a vertex within a grid step of its own segment, crossing it twice", 40,
       {{1, "LINESTRING(0 0,100 0,100 50,50 -0.4,0 50)"}}, {}, {{kPoint, 1, 0, "POINT(50 -0.4)"}}, 2, 1},
      {"20 a vertex within a grid step of another line", 20, {{1, "LINESTRING(0 0,100 0)"}, {2, "LINESTRING(0 50,50 0.4,100 50)"}},
       {}, {{kPoint, 1, 2, "POINT(50 0.4)"}}, 2, 1},
      {"20 an end within a grid step across another line", 20, {{1, "LINESTRING(0 0,100 0)"}, {2, "LINESTRING(50 50,50 -0.4)"}},
       {}, {}, 2, 1},
      {"41 an end within a grid step of another line", 41, {{1, "LINESTRING(0 0,100 0)"}, {2, "LINESTRING(50 50,50 0.4)"}},
       {}, {{kPoint, 1, 2, "POINT(50 0.4)"}}, 2, 1},
      {"40 a closed line and two parts meeting at their ends", 40,
       {{1, "LINESTRING(0 0,1 0,1 1,0 0)"}, {2, "MULTILINESTRING((5 0,6 0),(6 0,7 1))"}}, {}, {}},
      {"44 several parts", 44, {{1, "MULTILINESTRING((0 0,1 0),(2 0,3 0))"}, {2, "LINESTRING(0 1,1 1)"}}, {},
       {{kLine, 1, 0, "MULTILINESTRING((0 0,1 0),(2 0,3 0))"}}},
      {"26 a line off the lines", 26, {{1, "LINESTRING(0 0,3 0)"}}, {{4, "LINESTRING(0 0,2 0)"}},
       {{kLine, 1, 0, "LINESTRING(2 0,3 0)"}}},
      {"26 a line on a longer line", 26, {{1, "LINESTRING(0 0,3 0)"}}, {{4, "LINESTRING(-1 0,4 0)"}}, {}},
      {"28 linework shared between classes", 28, {{1, "LINESTRING(0 0,2 0)"}}, {{8, "LINESTRING(1 0,3 0)"}},
       {{kLine, 1, 8, "LINESTRING(1 0,2 0)"}}},
      {"28 parallel lines", 28, {{1, "LINESTRING(0 0,2 0)"}}, {{8, "LINESTRING(0 1,2 1)"}}, {}},
      {"42 a line end on no point", 42, {{1, "LINESTRING(0 0,2 0)"}}, {{5, "POINT(0 0)"}}, {{kPoint, 1, 0, "POINT(2 0)"}}},
      {"42 both ends on points", 42, {{1, "LINESTRING(0 0,2 0)"}}, {{5, "MULTIPOINT((0 0),(2 0))"}}, {}},
  });
}

// The points where a line crosses itself, against every pair of its segments tried by GEOS: random
// scribbles of many crossings, zigzags around a circle, whose segments' envelopes overlap by the
// dozen and cross nowhere, and petals whose spokes all meet at one point.
TEST_F(RuleChecks, SelfCrossingsMatchEveryPairTriedByGeos) {
  std::mt19937 random(72);
  std::uniform_real_distribution<double> coordinate(0, 10);
  std::vector<std::vector<std::pair<double, double>>> lines;
  for (int i = 0; i < 20; ++i) {
    lines.emplace_back();
    for (int v = 0; v < 40; ++v) lines.back().emplace_back(coordinate(random), coordinate(random));
  }
  for (const int n : {120, 240}) {
    lines.emplace_back();
    for (int v = 0; v < n; ++v) {
      const double angle = 2 * M_PI * v / n, r = 10 + (v % 2 ? 0.5 : 0);
      lines.back().emplace_back(r * std::cos(angle), r * std::sin(angle));
    }
  }
  // Petals: out from (1, 1) and back 100 times, each pair of its spokes meeting there alone.
  lines.push_back({{1, 1}});
  for (int petal = 0; petal < 100; ++petal) {
    for (const double angle : {2 * M_PI * petal / 100, 2 * M_PI * (petal + 0.5) / 100})
      lines.back().emplace_back(1 + 5 * std::cos(angle), 1 + 5 * std::sin(angle));
    lines.back().emplace_back(1, 1);
  }
  for (const auto& line : lines) {
    std::string wkt = "LINESTRING(";
    for (const auto& [x, y] : line) wkt += std::to_string(x) + " " + std::to_string(y) + ",";
    wkt.back() = ')';
    const GEOSGeometry* shape = Read(wkt.c_str());
    std::vector<std::pair<double, double>> expected;
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context_, shape);
    auto segment = [&](unsigned i) {
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      GEOSCoordSeq_getXY_r(context_, sequence, i, &x0, &y0);
      GEOSCoordSeq_getXY_r(context_, sequence, i + 1, &x1, &y1);
      return Read(("LINESTRING(" + std::to_string(x0) + " " + std::to_string(y0) + "," + std::to_string(x1) + " " +
                   std::to_string(y1) + ")").c_str());
    };
    for (unsigned i = 0; i + 1 < line.size(); ++i)
      for (unsigned j = i + 2; j + 1 < line.size(); ++j) {
        geometry::GeosPtr meeting(GEOSIntersection_r(context_, segment(i), segment(j)), geometry::GeosDeleter{context_});
        if (GEOSGeomTypeId_r(context_, meeting.get()) != GEOS_POINT || GEOSisEmpty_r(context_, meeting.get())) continue;
        double x = 0, y = 0;
        GEOSGeomGetX_r(context_, meeting.get(), &x);
        GEOSGeomGetY_r(context_, meeting.get(), &y);
        expected.emplace_back(x, y);
      }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    const auto found = topoengine::rules::FindLineSelfIntersections(context_, shape, 0);
    std::vector<std::pair<double, double>> points;
    for (const geometry::GeosPtr& point : found.points) {
      double x = 0, y = 0;
      GEOSGeomGetX_r(context_, point.get(), &x);
      GEOSGeomGetY_r(context_, point.get(), &y);
      points.emplace_back(x, y);
    }
    EXPECT_TRUE(found.overlaps.empty());
    EXPECT_EQ(points, expected) << line.size() << " vertices";
  }
}

// Where a line of many parts meets itself, against every pair of its segments tried by GEOS: the
// overlaps against the merged union of every pair's overlap, the points against every pair's points
// (but for followers and two parts' ends) off those overlaps. Lines of many parts on a small grid,
// whose segments share ends, lie on one another and run back over themselves by the dozen; stars of
// spokes meeting at one point, as parts or as one path out and back, some on one line in the same or
// opposite directions, some doubled, some only nearly on one line.
TEST_F(RuleChecks, SelfOverlapsMatchEveryPairTriedByGeos) {
  std::mt19937 random(39);
  std::vector<std::vector<Part>> shapes;
  for (int shape = 0; shape < 30; ++shape) {
    auto& parts = shapes.emplace_back();
    for (int p = 0; p < 8; ++p) {
      Part& part = parts.emplace_back(Part{{double(random() % 5), double(random() % 5)}});
      for (size_t size = 2 + random() % 4; part.size() < size;) {
        const Point next{double(random() % 5), double(random() % 5)};
        if (next != part.back()) part.push_back(next);
      }
      if (random() % 4 == 0 && part.size() > 2 && part.front() != part.back()) part.push_back(part.front());
    }
  }
  for (const bool path : {false, true}) {
    auto& star = shapes.emplace_back();
    const Point centre{3, 3};
    for (int spoke = 0; spoke < 200; ++spoke) {
      // 50 directions, four spokes each (one of them the opposite way), every seventh turned by 1e-13.
      const double angle = M_PI * (spoke % 50) / 25 + (spoke % 7 == 0 ? 1e-13 : 0);
      const double length = (spoke % 4 == 3 ? -1 : 1) * (1 + (spoke * 7919 % 5) / 2.0);
      const Point end{3 + length * std::cos(angle), 3 + length * std::sin(angle)};
      if (!path) star.push_back(spoke % 3 ? Part{centre, end} : Part{end, centre});
      else if (star.empty()) star.push_back({centre, end, centre});
      else star.back().insert(star.back().end(), {end, centre});
    }
  }
  for (const auto& parts : shapes) {
    test_support::GeosRoad::SelfMeetings road = geos_.EveryPairTriedByGeos(parts);
    const GEOSGeometry *shape = road.shape, *merged = road.merged;
    geos_.Settle(road.points, road.united, 1e-9);
    const auto found = topoengine::rules::FindLineSelfIntersections(context_, shape, 0);
    const GEOSGeometry* overlaps = CollectLines(found.overlaps);
    EXPECT_EQ(int(found.overlaps.size()), GEOSisEmpty_r(context_, merged) ? 0 : GEOSGetNumGeometries_r(context_, merged))
        << Text(shape);
    EXPECT_TRUE(GEOSisEmpty_r(context_, merged) ? found.overlaps.empty() : GEOSEquals_r(context_, overlaps, merged) == 1)
        << Text(overlaps) << " against " << Text(merged) << " for " << Text(shape);
    std::vector<Point> points = Coordinates(found.points);
    geos_.Settle(points, road.united, 1e-9);
    ASSERT_EQ(points.size(), road.points.size()) << Text(shape);
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].first, road.points[i].first, 1e-9) << Text(shape);
      EXPECT_NEAR(points[i].second, road.points[i].second, 1e-9) << Text(shape);
    }
  }
}

// Where random lines meet themselves, against every pair of their segments tried by GEOS, the
// overlaps within a billionth of the extent of the general road's (as many lines, none farther) and
// the points as its: fans of spokes from near one point, some doubled, reversed, carried on along
// their line or ending where another does; paths zig-zagging back and forth along one line;
// paths beside copies of themselves, whole, reversed, in part, moved by a rounding or a trillionth
// of the extent or with one vertex moved; parts lying on a few lines; dozens of parts along one
// line, or two crossing (onOneLine: copies, stretches and pieces end to end, some of no length, in
// directions doubles hold and in ones they round). Each over extents from 1e-3 to
// 1e7, on a grid that doubles hold exactly (overlaps of segments exactly on one line) and on one
// they round (segments nearly on one line).
TEST_F(RuleChecks, RandomSelfMeetingsMatchEveryPairTriedByGeos) {
  std::mt19937 random(40);
  const auto grid = [&](unsigned size) { return double(random() % size); };
  const auto fan = [&] {
    std::vector<Part> parts;
    for (unsigned k = 5 + random() % 20; parts.size() < k;) {
      const Point start{8 + (grid(5) - 2) / 4, 8 + (grid(5) - 2) / 4};
      Point end{grid(17), grid(17)};
      if (random() % 4 == 0 && !parts.empty()) end = parts[random() % parts.size()].back();
      if (end == start) continue;
      parts.push_back({start, end});
      if (random() % 4 == 0) parts.push_back(random() % 2 ? Part{start, end} : Part{end, start});
      if (random() % 4 == 0) parts.push_back({start, {2 * end.first - start.first, 2 * end.second - start.second}});
    }
    return parts;
  };
  const auto zigZag = [&] {
    const Point base{grid(9), grid(9)}, step{grid(5) - 2, grid(3) + 1};
    Part path;
    for (int i = 0; i < 12; ++i) {
      const double t = grid(9), off = random() % 5 == 0 ? 1 : 0;
      path.push_back({base.first + t * step.first - off * step.second, base.second + t * step.second + off * step.first});
    }
    return std::vector<Part>{path};
  };
  // A path with copies of itself: whole, reversed, in part and with one vertex moved by half a
  // step; or moved whole by a rounding (by 1e-16, relative to the grid) and by a trillionth of it.
  const auto copies = [&](bool moved) {
    Part path;
    while (path.size() < 4 + random() % 4) path.push_back({grid(9), grid(9)});
    std::vector<Part> parts{path};
    if (!moved) {
      parts.insert(parts.end(), {Part(path.rbegin(), path.rend()), Part(path.begin() + 1, path.end() - 1), path});
      parts.back()[random() % path.size()].first += 0.5;
    }
    for (const double by : moved ? std::vector<double>{1e-16 * 16, 1e-12 * 16} : std::vector<double>{}) {
      parts.push_back(path);
      for (Point& point : parts.back()) point.first += by, point.second -= by;
    }
    return parts;
  };
  const auto onFewLines = [&] {
    std::vector<Part> parts;
    std::array<std::pair<Point, Point>, 3> lines;
    for (auto& [base, step] : lines) base = {grid(9), grid(9)}, step = {grid(5) - 2, grid(3) + 1};
    for (int p = 0; p < 8; ++p) {
      const auto& [base, step] = lines[random() % lines.size()];
      Part& part = parts.emplace_back();
      while (part.size() < 2 + random() % 3) {
        const double t = grid(7);
        part.push_back({base.first + t * step.first, base.second + t * step.second});
      }
    }
    return parts;
  };
  // Many parts along one line, or two crossing between their places: the lines cut into pieces end
  // to end; or stretches between nine places, some copies of
  // others (reversed or not), some carrying on from where another ends, some of no length, paths
  // back and forth; in directions doubles hold and in ones they round (1/3, 0.1), so that some
  // parts lie exactly on one line and others a rounding off it. From a generator of its own.
  std::mt19937 alongLines(41);
  const auto onOneLine = [&] {
    const Point directions[] = {{1, 0}, {0, 1}, {3, 1}, {-1, 1}, {1, 1.0 / 3}, {0.1, 0.3}, {-1.0 / 3, 0.1}};
    const auto place = [&](unsigned size) { return double(alongLines() % size); };
    const Point base{place(5), place(5)}, along = directions[alongLines() % std::size(directions)];
    std::vector<std::pair<Point, Point>> lines{{base, along}};
    // The second crosses the first halfway between two places of each.
    const Point across{along.second, along.first};
    const Point crossing{base.first + 4.5 * along.first, base.second + 4.5 * along.second};
    const bool pieces = alongLines() % 4 == 0;  // both lines cut into pieces end to end, and nothing else
    if (pieces || alongLines() % 2)
      lines.push_back({{crossing.first - 4.5 * across.first, crossing.second - 4.5 * across.second}, across});
    std::vector<Part> parts;
    if (pieces) {
      for (const auto& [from, direction] : lines) {
        for (const double t : {0, 3, 6}) {
          parts.push_back({{from.first + t * direction.first, from.second + t * direction.second},
                           {from.first + (t + 3) * direction.first, from.second + (t + 3) * direction.second}});
          if (alongLines() % 2) std::reverse(parts.back().begin(), parts.back().end());
        }
      }
      return parts;
    }
    for (unsigned count = 4 + alongLines() % 20; parts.size() < count;) {
      const auto& [from, direction] = lines[alongLines() % lines.size()];
      const auto at = [&](double t) { return Point{from.first + t * direction.first, from.second + t * direction.second}; };
      switch (alongLines() % 8) {
        case 0:  // a copy, reversed or not
          if (!parts.empty()) parts.push_back(parts[alongLines() % parts.size()]);
          if (!parts.empty() && alongLines() % 2) std::reverse(parts.back().begin(), parts.back().end());
          break;
        case 1:  // on from where another ends
          if (!parts.empty()) parts.push_back({parts[alongLines() % parts.size()].back(), at(place(9))});
          break;
        case 2: {  // of no length, alone or before a stretch
          const Point point = at(place(9));
          parts.push_back(alongLines() % 2 ? Part{point, point} : Part{point, point, at(place(9))});
          break;
        }
        case 3:  // back and forth
          parts.push_back({at(place(9)), at(place(9)), at(place(9)), at(place(9))});
          break;
        default:
          parts.push_back({at(place(9)), at(place(9))});
      }
    }
    return parts;
  };
  for (const double extent : {1e-3, 1.0, 1e3, 1e7}) {
    for (const bool exact : {true, false}) {
      // Exact: a power of two a step, from a multiple of it; else a step and origin doubles round.
      const double step = exact ? std::exp2(std::floor(std::log2(extent / 16))) : extent / 16 * 1.0123456789;
      const Point origin{exact ? 3 * step : 3.7 * extent, exact ? 5 * step : 5.3 * extent};
      const double within = 1e-9 * extent;
      for (int scene = 0; scene < 52; ++scene) {
        const int family = scene < 40 ? scene % 5 : 5;
        std::vector<Part> parts = family == 0   ? fan()
                                  : family == 1 ? zigZag()
                                  : family == 4 ? onFewLines()
                                  : family == 5 ? onOneLine()
                                                : copies(family == 3);
        for (Part& part : parts) {
          for (Point& point : part) point = {origin.first + step * point.first, origin.second + step * point.second};
          if (family != 5) part.erase(std::unique(part.begin(), part.end()), part.end());
        }
        std::erase_if(parts, [](const Part& part) { return part.size() < 2; });
        test_support::GeosRoad::SelfMeetings road = geos_.EveryPairTriedByGeos(parts);
        const auto found = topoengine::rules::FindLineSelfIntersections(context_, road.shape, 0);
        const GEOSGeometry* overlaps = CollectLines(found.overlaps);
        const bool none = GEOSisEmpty_r(context_, road.merged);
        // Copies a rounding apart, and parts a rounding off one line, leave GEOS's union lines of no
        // length and lines twice, split where the copies' vertices are: only the linework compares.
        if (family != 3 && family != 5) {
          ASSERT_EQ(int(found.overlaps.size()), none ? 0 : GEOSGetNumGeometries_r(context_, road.merged))
              << Text(overlaps) << " against " << Text(road.merged) << " for " << Text(road.shape);
        }
        double distance = 0;
        if (!none) GEOSHausdorffDistance_r(context_, overlaps, road.merged, &distance);
        EXPECT_LE(distance, within) << Text(overlaps) << " against " << Text(road.merged) << " for " << Text(road.shape);
        std::vector<Point> points = Coordinates(found.points);
        geos_.Settle(points, road.united, within);
        geos_.Settle(road.points, road.united, within);
        ASSERT_EQ(points.size(), road.points.size()) << Text(road.shape);
        for (size_t i = 0; i < points.size(); ++i) {
          EXPECT_NEAR(points[i].first, road.points[i].first, within) << Text(road.shape);
          EXPECT_NEAR(points[i].second, road.points[i].second, within) << Text(road.shape);
        }
      }
    }
  }
}

// The linework one line lies on, and not on, other lines, against the overlay of the whole feature
// by GEOS (rules 26 and 28, whose checks overlay segment by segment) on a grid of 2^-36 (what lies
// within the rounding of computed coordinates, spokes of one direction, is on): the difference from
// the union of the targets near it, merged, less the pieces their buffer by the tolerance covers;
// the intersection with each target, merged. Lines of several parts on a small grid, which cross,
// touch, overlap themselves and lie on their targets' segments, the targets moved off them by
// nothing, well within, just within, just beyond and well beyond the tolerance; stars of spokes
// meeting at one point, some on one line, against a copy missing some spokes and a square across
// them; arcs as their densified segments against the same arc moved within the tolerance; parts
// of repeated points or of no length. Pieces compare within 1e-9 (the overlay puts a vertex where
// a target crosses a piece).
TEST_F(RuleChecks, LinesOnAndOffTargetsMatchTheOverlayOfTheWhole) {
  using Point = std::pair<double, double>;
  using Part = std::vector<Point>;
  struct Case {
    std::vector<Part> origin;
    std::vector<std::vector<Part>> targets;
  };
  constexpr double kTolerance = 0.125, kGrid = 0x1p-36;
  std::mt19937 random(26);
  // Steps of one along the axes and the diagonals of a grid of five by five: every crossing lies on
  // a grid of halves, which doubles hold exactly (the overlay of lines crossing elsewhere rounds its
  // crossings, and two roundings of one crossing leave pieces of no length, differently in a part
  // and in the whole).
  const auto walk = [&](size_t parts) {
    std::vector<Part> walked;
    for (size_t p = 0; p < parts; ++p) {
      Part& part = walked.emplace_back(Part{{double(random() % 5), double(random() % 5)}});
      for (size_t size = 2 + random() % 5; part.size() < size;) {
        const Point next{part.back().first + double(random() % 3) - 1, part.back().second + double(random() % 3) - 1};
        if (next != part.back() && next.first >= 0 && next.first <= 4 && next.second >= 0 && next.second <= 4)
          part.push_back(next);
      }
      const double dx = part.front().first - part.back().first, dy = part.front().second - part.back().second;
      if (part.size() > 2 && std::fabs(dx) <= 1 && std::fabs(dy) <= 1 && random() % 2) part.push_back(part.front());
    }
    return walked;
  };
  const auto moved = [](std::vector<Part> parts, double dx, double dy) {
    for (Part& part : parts)
      for (Point& point : part) point.first += dx, point.second += dy;
    return parts;
  };
  std::vector<Case> cases;
  // Binary fractions of the tolerance: well within, within 0.98 of it, just within and just beyond
  // (where the buffer's chords decide), beyond.
  const double shifts[] = {0, 0, kTolerance / 4, kTolerance * 15 / 16, kTolerance * 127 / 128, kTolerance * 129 / 128,
                           3 * kTolerance};
  for (int i = 0; i < 60; ++i) {
    const double shift = shifts[random() % std::size(shifts)];
    cases.push_back({walk(6), {moved(walk(4), random() % 2 ? shift : 0, random() % 2 ? 0 : shift), walk(5)}});
  }
  for (const bool crowded : {false, true}) {
    std::vector<Part> star, copy;
    for (int spoke = 0; spoke < 120; ++spoke) {
      // 40 directions (30 crowded within the tolerance), three spokes each, one of them the other way.
      const double angle = crowded ? 0.002 * (spoke % 40) : M_PI * (spoke % 40) / 20;
      const double length = (spoke % 3 == 2 ? -1 : 1) * (1 + (spoke * 7919 % 5) / 2.0);
      const Part part{{3, 3}, {3 + length * std::cos(angle), 3 + length * std::sin(angle)}};
      star.push_back(part);
      if (spoke % 7 != 0) copy.push_back(spoke % 2 ? part : Part{part[1], part[0]});
    }
    cases.push_back({star, {copy, {{{1.5, 1.5}, {1.5, 4.5}, {4.5, 4.5}, {4.5, 1.5}, {1.5, 1.5}}}}});
    cases.push_back({{{{1.5, 1.5}, {1.5, 4.5}, {4.5, 4.5}, {4.5, 1.5}, {1.5, 1.5}}}, {star}});
  }
  for (const double off : {0.0, 0.5 * kTolerance, 0.985 * kTolerance, 2 * kTolerance}) {
    const auto arc = [](double radius, double from, double to) {
      Part part;
      for (int i = 0; i <= 48; ++i) {
        const double angle = from + (to - from) * i / 48;
        part.emplace_back(10 + radius * std::cos(angle), 10 + radius * std::sin(angle));
      }
      return part;
    };
    cases.push_back({{arc(5, 0, M_PI)}, {{arc(5 + off, M_PI / 3, M_PI * 2)}}});
  }
  cases.push_back({{{{0, 0}, {0, 0}}, {{1, 1}, {1, 1}, {2, 1}, {2, 1}, {3, 2}}}, {{{{0, 0}, {3, 0}}, {{2, 1}, {3, 2}}}}});
  const auto lines = [&](const std::vector<Part>& parts) {
    std::vector<GEOSGeometry*> members;
    for (const Part& part : parts) {
      GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, unsigned(part.size()), 2);
      for (size_t i = 0; i < part.size(); ++i) GEOSCoordSeq_setXY_r(context_, sequence, unsigned(i), part[i].first, part[i].second);
      members.push_back(GEOSGeom_createLineString_r(context_, sequence));
    }
    GEOSGeometry* made = GEOSGeom_createCollection_r(context_, GEOS_MULTILINESTRING, members.data(), unsigned(members.size()));
    owned_.emplace_back(made, geometry::GeosDeleter{context_});
    return made;
  };
  const auto own = [&](GEOSGeometry* geometry) {
    owned_.emplace_back(geometry, geometry::GeosDeleter{context_});
    return geometry;
  };
  size_t off = 0, on = 0;
  for (const Case& c : cases) {
    const GEOSGeometry* origin = lines(c.origin);
    std::vector<RuleFeature> targets;
    for (const auto& target : c.targets) targets.push_back({int32_t(targets.size() + 2), lines(target)});
    double oxmin, oymin, oxmax, oymax;
    GEOSGeom_getXMin_r(context_, origin, &oxmin), GEOSGeom_getYMin_r(context_, origin, &oymin);
    GEOSGeom_getXMax_r(context_, origin, &oxmax), GEOSGeom_getYMax_r(context_, origin, &oymax);
    const auto near = [&](const GEOSGeometry* target, double tolerance) {
      double xmin, ymin, xmax, ymax;
      GEOSGeom_getXMin_r(context_, target, &xmin), GEOSGeom_getYMin_r(context_, target, &ymin);
      GEOSGeom_getXMax_r(context_, target, &xmax), GEOSGeom_getYMax_r(context_, target, &ymax);
      return xmin - tolerance <= oxmax && oxmin <= xmax + tolerance && ymin - tolerance <= oymax && oymin <= ymax + tolerance;
    };
    const std::vector<RuleFeature> originFeature{{1, origin}};

    // 26: the difference from the union of the targets near, less what their buffer covers.
    std::vector<GEOSGeometry*> reached;
    for (const RuleFeature& target : targets)
      if (near(target.shape, kTolerance)) reached.push_back(GEOSGeom_clone_r(context_, target.shape));
    const GEOSGeometry* reach = own(GEOSUnaryUnion_r(
        context_, own(GEOSGeom_createCollection_r(context_, GEOS_GEOMETRYCOLLECTION, reached.data(), unsigned(reached.size())))));
    std::vector<const GEOSGeometry*> expected = Merged(own(GEOSDifferencePrec_r(context_, origin, reach, kGrid)));
    if (!GEOSisEmpty_r(context_, reach)) {
      const GEOSGeometry* grown = own(GEOSBuffer_r(context_, reach, kTolerance, 8));
      std::erase_if(expected, [&](const GEOSGeometry* piece) { return GEOSCovers_r(context_, grown, piece) == 1; });
    }
    std::vector<RuleViolation> found;
    ASSERT_EQ(CheckRule(context_, {26, originFeature, targets, kTolerance, nullptr}, &found), RuleCheckStatus::kOk);
    ExpectLines(expected, found, 0, 1e-9, Text(origin));
    off += expected.size();

    // 28: the intersection with each target.
    found.clear();
    ASSERT_EQ(CheckRule(context_, {28, originFeature, targets, kTolerance, nullptr}, &found), RuleCheckStatus::kOk);
    for (const RuleFeature& target : targets) {
      expected.clear();
      if (near(target.shape, 0)) expected = Merged(own(GEOSIntersectionPrec_r(context_, origin, target.shape, kGrid)));
      ExpectLines(expected, found, target.id, 1e-9, Text(origin));
      on += expected.size();
    }
  }
  EXPECT_GT(off, 100u);
  EXPECT_GT(on, 100u);
}

// Users' scenes as their integration leaves them: a line cracked at a vertex of a ring crossing
// itself and running along the edge the ring's valid form splits at the crossing (rule 10); a ring
// crossing itself whose valid boundary runs along a line from a crossing on it (37) or along a
// sliver's edge from a crossing (38). The stretches along the targets are no error, and each error
// line is one maximal stretch off them.
TEST_F(RuleChecks, LinesAlongComputedCrossingsAreOnTheirTargets) {
  struct Scene {
    const char* what;
    int32_t rule;
    std::string origin, target;
    double tolerance;
    std::vector<std::string> errors;
  };
  const Scene scenes[] = {
      {"line along a crossing ring", 10,
       "LINESTRING (12.757904700349567 12.792367400349566, 12.778133500349565 12.831705100349566, "
       "12.795058700349568 12.864618500349565)",
       "POLYGON ((12.695018100349568 12.838609500349566, 12.778133500349565 12.831705100349566, 12.757904700349567 "
       "12.792367400349566, 12.814291000349566 12.772514600349567, 12.695018100349568 12.838609500349566))",
       0.034147313172239228,
       {"LINESTRING (12.778133500349565 12.831705100349566, 12.795058700349568 12.864618500349565)"}},
      {"boundary along a line at a crossing", 37,
       "POLYGON ((-1548761.6005190194 5738304.477631093, -1548424.5245190193 5735656.0306310933, -1548144.3905190194 "
       "5733454.9816310937, -1547816.0715190193 5734500.6486310931, -1549925.7335190193 5733691.284631093, "
       "-1549043.9805190193 5730444.1796310935, -1550584.2505190193 5731081.7296310933, -1549925.7335190193 "
       "5733691.284631093, -1548424.5245190193 5735656.0306310933, -1548761.6005190194 5738304.477631093))",
       "LINESTRING (-1547816.0715190193 5734500.6486310931, -1548144.3905190194 5733454.9816310937, "
       "-1548424.5245190193 5735656.0306310933)",
       1073.741824,
       {"LINESTRING (-1549925.7335190193 5733691.2846310930, -1548255.9951425393 5734331.8735649325, "
        "-1547816.0715190193 5734500.6486310931)",
        "LINESTRING (-1549925.7335190193 5733691.2846310930, -1548424.5245190193 5735656.0306310933)",
        "LINESTRING (-1549925.7335190193 5733691.2846310930, -1549043.9805190193 5730444.1796310935, "
        "-1550584.2505190193 5731081.7296310933, -1549925.7335190193 5733691.2846310930)"}},
      {"boundary along a sliver", 38,
       "POLYGON ((1274302.6722470329 294171.91338346078, 1274302.4910170329 294171.18821846077, 1274302.6160510329 "
       "294171.68027746078, 1274302.2700350329 294171.7656444608, 1274302.6722470329 294171.91338346078))",
       "POLYGON ((1274302.6722470329 294171.91338346078, 1274302.6160510329 294171.68027746078, 1274302.4910170329 "
       "294171.18821846077, 1274302.6722470329 294171.91338346078))",
       0.18021321786038708,
       {"LINESTRING (1274302.6160510329 294171.68027746078, 1274302.6141099071 294171.68075636373, "
        "1274302.2700350329 294171.7656444608, 1274302.6722470329 294171.91338346078)"}},
  };
  for (const Scene& scene : scenes) {
    const bool originPolygon = scene.rule == 37 || scene.rule == 38, targetPolygon = scene.rule == 10 || scene.rule == 38;
    const GEOSGeometry* origin = originPolygon ? Polygon(scene.origin) : Read(scene.origin.c_str());
    const GEOSGeometry* target = targetPolygon ? Polygon(scene.target) : Read(scene.target.c_str());
    std::vector<const GEOSGeometry*> expected;
    for (const std::string& error : scene.errors) expected.push_back(Read(error.c_str()));
    ExpectLines(expected, Found(scene.rule, origin, target, scene.tolerance), 0, 1e-6, scene.what);
  }
}

// Random scenes, extents from 1e-3 to 1e7 and their coordinates up to ten extents from the origin:
// a ring of five vertices (crossing itself more often than not) read in its valid form, against a
// line along a run of its vertices and then off it (rules 10 and 26), and against a ring of some of
// its vertices and others (rules 37 and 38, valid forms too). The errors are GEOS's difference on a
// grid of a billionth of the extent (what lies within the rounding of a computed crossing is on
// its target there), merged, less the pieces the targets' buffer by the tolerance covers; the
// shared linework of rule 28 is GEOS's intersection on that grid, merged.
TEST_F(RuleChecks, LinesOnTargetsMatchGeosOnAFineGridOverComputedCrossings) {
  std::mt19937 random(38);
  std::uniform_real_distribution<double> unit(0, 1);
  size_t errors = 0, shared = 0;
  for (int scene = 0; scene < 240; ++scene) {
    const double extent = std::pow(10.0, -3 + int(random() % 11)), grid = extent * 0x1p-30, tolerance = extent / 50;
    const double cx = extent * std::round(20 * unit(random) - 10), cy = extent * std::round(20 * unit(random) - 10);
    const auto point = [&] {
      char text[64];
      std::snprintf(text, sizeof text, "%.17g %.17g", cx + extent * unit(random), cy + extent * unit(random));
      return std::string(text);
    };
    std::vector<std::string> ring;
    for (int i = 0; i < 5; ++i) ring.push_back(point());
    const auto polygon = [&](const std::vector<std::string>& vertices) {
      std::string wkt = "POLYGON ((";
      for (const std::string& vertex : vertices) wkt += vertex + ", ";
      return Polygon(wkt + vertices.front() + "))");
    };
    const GEOSGeometry* target = polygon(ring);
    const GEOSGeometry* targetLines = Own(GEOSBoundary_r(context_, target));
    std::vector<std::string> other;
    for (int i = 0; i < 5; ++i) other.push_back(random() % 3 ? ring[(i + random() % 2) % 5] : point());
    std::string line = "LINESTRING (";
    const size_t first = random() % 5;
    for (size_t i = 0; i < 2 + random() % 4; ++i) line += ring[(first + i) % 5] + ", ";
    const GEOSGeometry* along = Read((line + point() + ")").c_str());
    const GEOSGeometry* otherRing = polygon(other);
    const GEOSGeometry* otherLines = Own(GEOSBoundary_r(context_, otherRing));
    struct Overlay {
      int32_t rule;
      const GEOSGeometry *origin, *target, *originLines, *targetLines;
    };
    for (const Overlay& c :
         {Overlay{10, along, target, along, targetLines}, Overlay{26, along, targetLines, along, targetLines},
          Overlay{37, otherRing, targetLines, otherLines, targetLines}, Overlay{38, otherRing, target, otherLines, targetLines}}) {
      if (GEOSisEmpty_r(context_, c.originLines) || GEOSisEmpty_r(context_, c.targetLines)) continue;
      std::vector<const GEOSGeometry*> expected =
          Merged(Own(GEOSDifferencePrec_r(context_, c.originLines, c.targetLines, grid)));
      const GEOSGeometry* grown = Own(GEOSBuffer_r(context_, c.targetLines, tolerance, 8));
      std::erase_if(expected, [&](const GEOSGeometry* piece) { return GEOSCovers_r(context_, grown, piece) == 1; });
      const std::string what = "rule " + std::to_string(c.rule) + " of " + Text(c.origin) + " on " + Text(c.target);
      ExpectLines(expected, Found(c.rule, c.origin, c.target, tolerance), 0, 4 * grid, what);
      errors += expected.size();
    }
    std::vector<const GEOSGeometry*> expected = Merged(Own(GEOSIntersectionPrec_r(context_, along, targetLines, grid)));
    ExpectLines(expected, Found(28, along, targetLines, tolerance), 2, 4 * grid, "rule 28 of " + Text(along));
    shared += expected.size();
  }
  EXPECT_GT(errors, 300u);
  EXPECT_GT(shared, 200u);
}

// Lines along others within a grid step, every vertex on the grid as the integration leaves them:
// a stretch of a line along a target's segment, its ends rounded onto the grid up to 0.45 steps off
// the segment, from one of the segment's ends or from beyond them, the line going on off it; a
// segment sharing an end with the target's, its other end within the rounding of it; the same
// three steps off the target (not along it). Rules 26, 28, 19, 20 and 41 (their lines) against
// GEOS's overlay of the lines on the grid (snap rounding: linework through the square of a step
// about a vertex passes through the vertex): the difference, merged, less what lies wholly within
// the tolerance; the intersection, merged; each line once, within two steps.
TEST_F(RuleChecks, LinesAlongOthersWithinAGridStepMatchGeosOnTheGrid) {
  std::mt19937 random(103);
  std::uniform_real_distribution<double> unit(0, 1);
  size_t shared = 0, off = 0;
  for (int scene = 0; scene < 330; ++scene) {
    const GridScene grid = RandomGrid(random, scene);
    const double tolerance = 2 * grid.step;
    Along made;
    while (made.line.empty()) {
      const double from = random() % 3 ? 0.5 * unit(random) - 0.2 : 0, to = random() % 3 ? 0.5 + 0.7 * unit(random) : 1;
      made = AlongASegment(random, random() % 4 != 0, from, to, random() % 3 != 0, random() % 3 != 0);
    }
    const std::vector<Part> target{made.target}, line{made.line};
    const std::vector<Part> targetLines = grid.Place(target), lines = grid.Place(line);
    const GEOSGeometry *origin = Lines(lines), *destination = Lines(targetLines);
    const auto expect = [&](int32_t rule, const std::vector<RuleFeature>& origins, const std::vector<RuleFeature>& targets,
                            std::vector<Part> expected, int32_t destinationId) {
      std::vector<RuleViolation> found;
      ASSERT_EQ(CheckRule(context_, {rule, origins, targets, tolerance, nullptr, grid.step}, &found), RuleCheckStatus::kOk);
      std::erase_if(found, [](const RuleViolation& violation) { return violation.kind != kLine; });
      std::vector<const GEOSGeometry*> shapes;
      for (const Part& part : expected) shapes.push_back(Lines({part}));
      ExpectLines(shapes, found, destinationId, 2 * grid.step, "rule " + std::to_string(rule) + " of " + Text(origin) + " on " + Text(destination));
      (rule == 26 ? off : shared) += expected.size();
    };
    expect(26, {{1, origin}}, {{2, destination}}, geos_.OverlayOnGrid(lines, targetLines, false, grid.origin, grid.step, tolerance), 0);
    expect(28, {{1, origin}}, {{2, destination}}, geos_.OverlayOnGrid(lines, targetLines, true, grid.origin, grid.step), 2);
    for (const int32_t rule : {19, 20, 41})
      expect(rule, {{1, destination}, {2, origin}}, {}, geos_.OverlayOnGrid(targetLines, lines, true, grid.origin, grid.step), 2);
  }
  EXPECT_GT(off, 200u);
  EXPECT_GT(shared, 300u);
}

// Lines overlapping themselves within a grid step, every vertex on the grid: two parts, one along a
// segment of the other from its end or from beyond it, their ends rounded up to 0.45 steps off it
// (or three steps off: no overlap); a part sharing an end with the other's segment, its other end
// within the rounding of it; a path folding back along its segment, its end a rounding off it.
// Rules 39 and 40 against every pair of segments intersected by GEOS on the grid (snap rounding),
// their overlaps united there: the overlaps each once within two steps, and rule 40's points off
// them.
TEST_F(RuleChecks, SelfOverlapsWithinAGridStepMatchGeosOnTheGrid) {
  std::mt19937 random(39);
  std::uniform_real_distribution<double> unit(0, 1);
  size_t overlaps = 0;
  for (int scene = 0; scene < 330; ++scene) {
    const GridScene grid = RandomGrid(random, scene);
    const int kind = scene % 3;  // 0 two parts along, 1 sharing an end, 2 a fold-back
    Along made;
    while (made.line.empty()) {
      const double from = kind == 1 ? 0 : kind == 2 ? 1 : 0.5 * unit(random) - 0.2;
      const double to = kind == 0 ? 0.5 + 0.7 * unit(random) : 0.1 + 0.8 * unit(random);
      made = AlongASegment(random, kind != 0 || random() % 4 != 0, from, to, kind == 0 && random() % 2, random() % 2);
    }
    std::vector<Part> parts{made.target, made.line};
    if (kind == 2) parts = {made.target}, parts[0].insert(parts[0].end(), made.line.begin() + 1, made.line.end());
    parts = grid.Place(parts);
    test_support::GeosRoad::SelfMeetings road = geos_.EveryPairTriedByGeos(parts, grid.step, grid.origin);
    std::vector<const GEOSGeometry*> expected;
    for (const Part& line : geos_.LinesOf(road.merged)) expected.push_back(Lines({line}));
    const double within = 2 * grid.step;
    for (const int32_t rule : {39, 40}) {
      const std::vector<RuleFeature> origin{{1, Lines(parts)}};
      std::vector<RuleViolation> found;
      ASSERT_EQ(CheckRule(context_, {rule, origin, {}, 2 * grid.step, nullptr, grid.step}, &found), RuleCheckStatus::kOk);
      std::vector<geometry::GeosPtr> points;
      for (RuleViolation& violation : found)
        if (violation.kind == kPoint) points.push_back(std::move(violation.shape));
      std::erase_if(found, [](const RuleViolation& violation) { return !violation.shape; });
      const std::string what = "rule " + std::to_string(rule) + " of " + Text(origin[0].shape);
      ExpectLines(expected, found, 0, within, what);
      std::vector<Point> at = Coordinates(points), wanted = rule == 40 ? road.points : std::vector<Point>{};
      geos_.Settle(at, road.united, within);
      geos_.Settle(wanted, road.united, within);
      ASSERT_EQ(at.size(), wanted.size()) << what;
      for (size_t i = 0; i < at.size(); ++i) {
        EXPECT_NEAR(at[i].first, wanted[i].first, within) << what;
        EXPECT_NEAR(at[i].second, wanted[i].second, within) << what;
      }
    }
    overlaps += expected.size();
  }
  EXPECT_GT(overlaps, 200u);
}

// Lines touching or crossing one another or themselves within a grid step, every vertex on the
// grid: an end of a line, or a vertex of it, within 0.45 steps of a segment's interior, the line
// coming from and going on to either side (or the same six steps off it); a stretch along a
// segment (AlongASegment). Rules 20 and 41 (the segment and the line as two features) against
// GEOS's overlay of the two on the grid (snap rounding: a vertex within the square of a step about a
// segment cuts it there): its lines, and its points less the ends of either line (20) or of both
// (41); rule 40 (the two as parts of one line, or as one path) against every pair of segments
// intersected by GEOS on the grid, its points off the overlaps united. Points compare within two
// steps, the engine's as it reports them: an overlap is a line alone, not also points at its ends.
TEST_F(RuleChecks, TouchesWithinAGridStepMatchGeosOnTheGrid) {
  std::mt19937 random(105);
  std::uniform_real_distribution<double> unit(0, 1);
  size_t cases = 0, points = 0;
  std::vector<std::string> wrong;
  const auto unmatched = [&](std::vector<Point> expected, std::vector<Point> got, const GEOSGeometry* overlaps,
                             double within) {
    geos_.Settle(expected, overlaps, within);
    geos_.Settle(got, Lines({}), within);
    points += expected.size();
    for (size_t i = 0; i < std::max(expected.size(), got.size()); ++i)
      if (i >= expected.size() || i >= got.size() || std::fabs(expected[i].first - got[i].first) > within ||
          std::fabs(expected[i].second - got[i].second) > within)
        return " " + std::to_string(got.size()) + " points for " + std::to_string(expected.size());
    return std::string();
  };
  for (int scene = 0; scene < 300; ++scene) {
    const GridScene grid = RandomGrid(random, scene);
    const double within = 2 * grid.step;
    const int kind = scene % 3;  // 0 an end near a segment, 1 a vertex near it, 2 a stretch along it
    Along made;
    while (made.line.empty())
      made = kind == 2 ? AlongASegment(random, true, 0.5 * unit(random) - 0.2, 0.5 + 0.7 * unit(random), random() % 2, random() % 2)
                       : Touching(random, kind == 1, random() % 4 != 0);
    const std::vector<Part> target = grid.Place(std::vector<Part>{made.target}), line = grid.Place(std::vector<Part>{made.line});
    const GEOSGeometry *first = Lines(target), *second = Lines(line);
    const auto check = [&](int32_t rule, const std::vector<RuleFeature>& features, const std::vector<Part>& lines,
                           const std::vector<Point>& expectedPoints, const GEOSGeometry* overlaps) {
      std::vector<RuleViolation> found;
      ASSERT_EQ(CheckRule(context_, {rule, features, {}, within, nullptr, grid.step}, &found), RuleCheckStatus::kOk);
      std::vector<const GEOSGeometry*> expected, got;
      for (const Part& part : lines) expected.push_back(Lines({part}));
      std::vector<geometry::GeosPtr> at;
      for (RuleViolation& violation : found)
        violation.kind == kPoint ? at.push_back(std::move(violation.shape)) : got.push_back(violation.shape.get());
      const std::string differ = UnmatchedShapes(expected, got, within) + unmatched(expectedPoints, Coordinates(at), overlaps, within);
      ++cases;
      if (!differ.empty()) {
        std::string shapes;
        for (const RuleFeature& feature : features) shapes += " " + Text(feature.shape);
        wrong.push_back("rule " + std::to_string(rule) + " of" + shapes + ":" + differ);
      }
    };
    // 20 and 41.
    const test_support::GeosRoad::Meetings meetings = geos_.MeetingsOnGrid(target, line, grid.origin, grid.step);
    const auto isEnd = [&](const Point& p, const Part& part) {
      return std::hypot(p.first - part.front().first, p.second - part.front().second) < grid.step / 2 ||
             std::hypot(p.first - part.back().first, p.second - part.back().second) < grid.step / 2;
    };
    for (const int32_t rule : {20, 41}) {
      std::vector<Point> expected;
      for (const Point& p : meetings.points) {
        const bool ofFirst = isEnd(p, target[0]), ofSecond = isEnd(p, line[0]);
        if (rule == 20 ? !ofFirst && !ofSecond : !(ofFirst && ofSecond)) expected.push_back(p);
      }
      check(rule, {{1, first}, {2, second}}, meetings.lines, expected, Lines({}));
    }
    // 40: two parts, or one path on from the segment's end when that is clear too.
    std::vector<Part> parts{made.target, made.line};
    Part path = made.target;
    path.insert(path.end(), made.line.begin(), made.line.end());
    if (kind != 2 && random() % 2 && Clear({path}, made.line[1], {made.target[0], made.target[1]})) parts = {path};
    parts = grid.Place(parts);
    test_support::GeosRoad::SelfMeetings road = geos_.EveryPairTriedByGeos(parts, grid.step, grid.origin);
    check(40, {{1, Lines(parts)}}, geos_.LinesOf(road.merged), road.points, road.united);
  }
  EXPECT_EQ(wrong.size(), 0u) << wrong.size() << " of " << cases << " cases differ, the first: "
                              << (wrong.empty() ? "" : wrong[0]);
  EXPECT_GT(points, 300u);
}
// Polygons overlapping or touching within a grid step, every vertex on the grid: a triangle with a
// vertex within 0.45 steps of an edge of another (inside it or outside), or six steps inside it or
// outside, the triangle's other vertices outside. Rules 3 (one class) and 8 (two) against GEOS's
// intersection of the two on the grid (snap rounding): its polygons, each once within two steps.
TEST_F(RuleChecks, OverlapsWithinAGridStepMatchGeosOnTheGrid) {
  std::mt19937 random(108);
  size_t cases = 0, overlaps = 0;
  std::vector<std::string> wrong;
  const auto side = [](const Point& p, const Point& a, const Point& b) {
    return (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first) > 0 ? 1 : -1;
  };
  for (int scene = 0; scene < 200; ++scene) {
    const GridScene grid = RandomGrid(random, scene);
    std::vector<Part> rings;
    while (rings.empty()) {
      const Along made = Touching(random, true, random() % 2 != 0);
      if (made.line.empty()) continue;
      const Point &a = made.target[0], &b = made.target[1], &p = made.line[0], &q = made.line[2];
      const int outside = side(p, a, b);
      if (side(q, a, b) != outside) continue;
      // The target's third vertex off the middle of its edge, away from the triangle's legs.
      const double dx = b.first - a.first, dy = b.second - a.second;
      const Point c{std::round((a.first + b.first) / 2 + outside * dy), std::round((a.second + b.second) / 2 - outside * dx)};
      const std::vector<Part> made2{{a, b, c, a}, {p, made.line[1], q, p}};
      if (Clear(made2, made.line[1], {a, b})) rings = grid.Place(made2);
    }
    const auto polygon = [&](const Part& ring) {
      std::string wkt = "POLYGON((";
      for (const Point& point : ring) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g %.17g,", point.first, point.second);
        wkt += text;
      }
      wkt.back() = ')';
      return Read((wkt + ")").c_str());
    };
    const GEOSGeometry *first = polygon(rings[0]), *second = polygon(rings[1]);
    const GEOSGeometry* moved[2];
    for (int k = 0; k < 2; ++k) {
      Part ring = rings[k];
      for (Point& point : ring) point = {point.first - grid.origin.first, point.second - grid.origin.second};
      moved[k] = polygon(ring);
    }
    const GEOSGeometry* onGrid = Own(GEOSIntersectionPrec_r(context_, moved[0], moved[1], grid.step));
    std::vector<const GEOSGeometry*> expected;
    for (int k = 0; k < GEOSGetNumGeometries_r(context_, onGrid); ++k) {
      const GEOSGeometry* member = GEOSGetGeometryN_r(context_, onGrid, k);
      if (GEOSGeomTypeId_r(context_, member) != GEOS_POLYGON || GEOSisEmpty_r(context_, member)) continue;
      const GEOSGeometry* back = Own(GEOSGeom_clone_r(context_, member));
      expected.push_back(Own(GEOSGeom_transformXY_r(
          context_, back,
          [](double* x, double* y, void* origin) {
            *x += static_cast<Point*>(origin)->first, *y += static_cast<Point*>(origin)->second;
            return 1;
          },
          const_cast<Point*>(&grid.origin))));
    }
    overlaps += expected.size();
    for (const int32_t rule : {3, 8}) {
      const std::vector<RuleFeature> both{{1, first}, {2, second}}, origin{{1, first}}, destination{{2, second}};
      std::vector<RuleViolation> found;
      ASSERT_EQ(CheckRule(context_, {rule, rule == 3 ? both : origin, rule == 3 ? std::vector<RuleFeature>{} : destination,
                                     2 * grid.step, nullptr, grid.step},
                          &found),
                RuleCheckStatus::kOk);
      std::vector<const GEOSGeometry*> got;
      for (const RuleViolation& violation : found) got.push_back(violation.shape.get());
      const std::string differ = UnmatchedShapes(expected, got, 2 * grid.step);
      ++cases;
      if (!differ.empty()) wrong.push_back("rule " + std::to_string(rule) + " of " + Text(first) + " and " + Text(second) + ":" + differ);
    }
  }
  EXPECT_EQ(wrong.size(), 0u) << wrong.size() << " of " << cases << " cases differ, the first: "
                              << (wrong.empty() ? "" : wrong[0]);
  EXPECT_GT(overlaps, 20u);
}

TEST_F(RuleChecks, PointRules) {
  RunCases({
      {"13 a point off the boundary", 13, {{1, "POINT(1 0)"}, {2, "POINT(1 1)"}}, {{9, kSquare}}, {{kPoint, 2, 0, "POINT(1 1)"}}},
      {"13 on the boundary within the tolerance", 13, {{1, "POINT(1 0.05)"}}, {{9, kSquare}}, {}, 0.1},
      {"15 a point outside", 15, {{1, "POINT(1 1)"}, {2, "MULTIPOINT((5 5),(1 0.5))"}}, {{9, kSquare}},
       {{kPoint, 2, 0, "POINT(5 5)"}}},
      {"29 a point off the line", 29, {{1, "POINT(1 0)"}, {2, "POINT(1 1)"}}, {{3, "LINESTRING(0 0,2 0)"}},
       {{kPoint, 2, 0, "POINT(1 1)"}}},
      {"31 a point off the line ends", 31, {{1, "POINT(0 0)"}, {2, "POINT(1 0)"}}, {{3, "LINESTRING(0 0,2 0)"}},
       {{kPoint, 2, 0, "POINT(1 0)"}}},
      {"31 points on both ends", 31, {{1, "POINT(0 0)"}, {2, "POINT(2 0)"}}, {{3, "LINESTRING(0 0,2 0)"}}, {}},
  });
}

// A line's end (or a polygon's apex, or a point) at the tolerance's edge from a target's segment
// and from its corner, in the directions where a buffer's chords lie farthest inside its true
// distance: the line rules (10, 26, 37, 38) and the point rules (13, 15, 29) each answer as GEOS's
// distance from the stored coordinates to the target, at small, plain and huge coordinates (where
// a millionth of the tolerance is less than a step between doubles).
TEST_F(RuleChecks, EveryRuleDecidesTheToleranceEdgeByTheExactDistance) {
  const auto xy = [](double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g %.17g", x, y);
    return std::string(text);
  };
  constexpr double kUlp = 0x1p-52;
  const double factors[] = {1.0000013, 0.9999987, 1 - 4 * kUlp, 1 - kUlp, 1, 1 + kUlp, 1 + 4 * kUlp};
  size_t errors = 0, clean = 0;
  for (const auto& [offset, tolerance] : {std::pair{1e-3, 1e-5}, std::pair{1.0, 0.125}, std::pair{1e7, 1e-3}}) {
    // A square of eight tolerances a side; its bottom edge from (x0, y0) to the corner (x0 + 8t, y0).
    const double x0 = offset, y0 = offset / 2, side = 8 * tolerance;
    const std::string square = xy(x0, y0) + "," + xy(x0 + side, y0) + "," + xy(x0 + side, y0 + side) + "," +
                               xy(x0, y0 + side) + "," + xy(x0, y0);
    const GEOSGeometry* polygon = Read(("POLYGON((" + square + "))").c_str());
    const GEOSGeometry* ring = Read(("LINESTRING(" + square + ")").c_str());
    // Below the middle of the edge, and about the corner at odd sixteenths of a half turn.
    for (const double angle : {-1.0, M_PI / 16, 3 * M_PI / 16, 5 * M_PI / 16}) {
      for (const double factor : factors) {
        const bool corner = angle >= 0;
        const double apexX = corner ? x0 + side + factor * tolerance * std::cos(angle) : x0 + side / 2;
        const double apexY = corner ? y0 - factor * tolerance * std::sin(angle) : y0 - factor * tolerance;
        const double fromX = corner ? x0 + side - tolerance : x0 + side / 2 - tolerance;
        const double toX = corner ? x0 + side : x0 + side / 2 + tolerance;
        const std::string apex = xy(apexX, apexY);
        const GEOSGeometry* point = Read(("POINT(" + apex + ")").c_str());
        const GEOSGeometry* line = Read(("LINESTRING(" + xy(fromX, y0) + "," + apex + ")").c_str());
        const GEOSGeometry* triangle =
            Read(("POLYGON((" + xy(fromX, y0) + "," + xy(toX, y0) + "," + apex + "," + xy(fromX, y0) + "))").c_str());
        double distance = 0;
        ASSERT_EQ(GEOSDistance_r(context_, point, ring, &distance), 1);
        const bool beyond = distance > tolerance;
        (beyond ? errors : clean) += 1;
        for (const auto& [rule, origin, target] :
             {std::tuple{10, line, polygon}, std::tuple{26, line, ring}, std::tuple{37, triangle, ring},
              std::tuple{38, triangle, polygon}, std::tuple{13, point, polygon}, std::tuple{15, point, polygon},
              std::tuple{29, point, ring}}) {
          const std::vector<RuleFeature> origins{{1, origin}}, targets{{2, target}};
          std::vector<RuleViolation> found;
          ASSERT_EQ(CheckRule(context_, {rule, origins, targets, tolerance, nullptr}, &found), RuleCheckStatus::kOk);
          EXPECT_EQ(!found.empty(), beyond) << "rule " << rule << ", " << Text(origin) << " at " << distance / tolerance
                                            << " tolerances";
        }
      }
    }
  }
  EXPECT_GT(errors, 10u);
  EXPECT_GT(clean, 10u);
}

// Whether linework lies within the tolerance of its targets, against GEOS's distance at random
// points and short segments about the edge of a fan of target segments, at their ends and along
// them, at small, plain and huge coordinates: a point (a line of no length) reaches exactly when
// GEOS's distance to the targets is within; a segment does not when one of its ends or a point of
// it densified is beyond, and does when every densified point is within by more than the spacing.
TEST_F(RuleChecks, LineworkWithinTheToleranceAnswersAsGeosDistance) {
  std::mt19937 random(38);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto line = [&](std::vector<std::pair<double, double>> points) {
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, unsigned(points.size()), 2);
    for (size_t i = 0; i < points.size(); ++i) GEOSCoordSeq_setXY_r(context_, sequence, unsigned(i), points[i].first, points[i].second);
    GEOSGeometry* made = GEOSGeom_createLineString_r(context_, sequence);
    owned_.emplace_back(made, geometry::GeosDeleter{context_});
    return made;
  };
  for (const auto& [offset, tolerance] : {std::pair{1e-3, 1e-5}, std::pair{1.0, 0.125}, std::pair{1e7, 1e-3}}) {
    std::vector<std::array<double, 4>> fan;
    std::vector<GEOSGeometry*> members;
    for (int i = 0; i < 7; ++i) {
      const double angle = 2 * M_PI * unit(random), length = 10 * tolerance * (0.2 + unit(random));
      fan.push_back({offset, offset, offset + length * std::cos(angle), offset + length * std::sin(angle)});
      members.push_back(GEOSGeom_clone_r(context_, line({{fan.back()[0], fan.back()[1]}, {fan.back()[2], fan.back()[3]}})));
    }
    const GEOSGeometry* targets =
        GEOSGeom_createCollection_r(context_, GEOS_MULTILINESTRING, members.data(), unsigned(members.size()));
    owned_.emplace_back(const_cast<GEOSGeometry*>(targets), geometry::GeosDeleter{context_});
    const GEOSGeometry* unused = line({{0, 0}, {1, 1}});
    topoengine::rules::LinesOnTargets linework(context_, unused, 0);
    linework.SetTargets({targets});
    const auto distance = [&](double x, double y) {
      double d = 0;
      geometry::GeosPtr point(GEOSGeom_createPointFromXY_r(context_, x, y), geometry::GeosDeleter{context_});
      EXPECT_EQ(GEOSDistance_r(context_, point.get(), targets, &d), 1);
      return d;
    };
    // A point about the tolerance from a target's end or from a place along it.
    const auto nearEdge = [&] {
      const auto& [x0, y0, x1, y1] = fan[random() % fan.size()];
      const double along = random() % 3 == 0 ? 1 + unit(random) * 0.01 : unit(random);
      const double angle = 2 * M_PI * unit(random), r = tolerance * (1 + (unit(random) - 0.5) * 1e-5);
      return std::pair{x0 + (x1 - x0) * along + r * std::cos(angle), y0 + (y1 - y0) * along + r * std::sin(angle)};
    };
    size_t within = 0, beyond = 0;
    for (int i = 0; i < 2000; ++i) {
      const auto [x, y] = nearEdge();
      const bool expected = distance(x, y) <= tolerance;
      (expected ? within : beyond) += 1;
      EXPECT_EQ(linework.Reaches(line({{x, y}, {x, y}}), tolerance), expected) << x << " " << y;
    }
    EXPECT_GT(within, 500u);
    EXPECT_GT(beyond, 200u);
    for (int i = 0; i < 300; ++i) {
      const auto [x0, y0] = nearEdge();
      const double angle = 2 * M_PI * unit(random), length = tolerance * unit(random);
      const double x1 = x0 + length * std::cos(angle), y1 = y0 + length * std::sin(angle);
      double farthest = 0;
      constexpr int kSteps = 200;
      for (int k = 0; k <= kSteps; ++k)
        farthest = std::max(farthest, distance(k == kSteps ? x1 : x0 + (x1 - x0) * k / kSteps, k == kSteps ? y1 : y0 + (y1 - y0) * k / kSteps));
      const bool reaches = linework.Reaches(line({{x0, y0}, {x1, y1}}), tolerance);
      if (farthest > tolerance) {
        EXPECT_FALSE(reaches) << x0 << " " << y0 << " " << x1 << " " << y1;
      } else if (farthest + length / kSteps < tolerance) {
        EXPECT_TRUE(reaches) << x0 << " " << y0 << " " << x1 << " " << y1;
      }
    }
  }
}

// Points on lines (rule 29), on boundaries (13) and in polygons (15), at every fraction of the
// tolerance across the segments they lie by, at small, plain and huge scales: each answered as GEOS's
// distance test answers it. The lines are single segments (told apart in doubles where a point lies
// surely off one's line) and a path of three; the polygon a ring of 300 vertices with a hole (a
// point's distance taken through the prepared shape's indexes).
TEST_F(RuleChecks, PointsNearLinesAndPolygonsAnswerAsGeosDistance) {
  std::mt19937 random(29);
  const auto xy = [](double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g %.17g", x, y);
    return std::string(text);
  };
  for (const double scale : {1e-140, 1.0, 1e95}) {
    const double tolerance = 0.01 * scale;
    // The fan of segments and the path, and the ring and its hole, with the segments points are put by.
    std::vector<std::array<double, 4>> lineSegments, ringSegments;
    std::string lines = "MULTILINESTRING(";
    for (int i = 0; i < 40; ++i) {
      const double angle = 2 * M_PI * i / 40, x = 3 * std::cos(angle) * scale, y = 3 * std::sin(angle) * scale;
      lineSegments.push_back({0, 0, x, y});
      lines += "(0 0," + xy(x, y) + "),";
    }
    lines += "(" + xy(-scale, scale) + "," + xy(scale, scale) + "," + xy(scale, 2 * scale) + "))";
    std::string polygon = "POLYGON((";
    const auto ring = [&](int count, double radius, double wobble, bool last) {
      std::vector<std::pair<double, double>> points;
      for (int i = 0; i <= count; ++i) {
        const double angle = 2 * M_PI * (i % count) / count, r = (radius + wobble * (i % 2)) * scale;
        points.emplace_back(r * std::cos(angle), r * std::sin(angle));
        polygon += xy(points.back().first, points.back().second) + (i < count ? "," : last ? "))" : "),(");
      }
      for (size_t i = 0; i + 1 < points.size(); ++i)
        ringSegments.push_back({points[i].first, points[i].second, points[i + 1].first, points[i + 1].second});
    };
    ring(300, 3, 0.05, false);
    ring(60, 1, 0, true);
    for (const auto& [rule, wkt, segments] : {std::tuple{29, &lines, &lineSegments}, std::tuple{13, &polygon, &ringSegments},
                                              std::tuple{15, &polygon, &ringSegments}}) {
      const std::vector<RuleFeature> destination = {{9, Read(wkt->c_str())}};
      std::vector<RuleFeature> origin;
      for (int32_t id = 1; id <= 400; ++id) {
        const auto& [x0, y0, x1, y1] = (*segments)[random() % segments->size()];
        const double t = (random() % 1000) / 999.0, across = (int(random() % 17) - 8) * 0.25 * tolerance;
        const double length = std::hypot(x1 - x0, y1 - y0);
        const double x = x0 + t * (x1 - x0) - across * (y1 - y0) / length;
        const double y = y0 + t * (y1 - y0) + across * (x1 - x0) / length;
        origin.push_back({id, Read(("POINT(" + xy(x, y) + ")").c_str())});
      }
      RuleCheckInput input{rule, origin, destination, tolerance, nullptr};
      std::vector<RuleViolation> found;
      ASSERT_EQ(CheckRule(context_, input, &found), RuleCheckStatus::kOk);
      const GEOSGeometry* target = destination[0].shape;
      geometry::GeosPtr boundary(rule == 13 ? GEOSBoundary_r(context_, target) : nullptr, geometry::GeosDeleter{context_});
      std::vector<int32_t> off, expected;
      for (const RuleViolation& violation : found) off.push_back(violation.originId);
      for (const RuleFeature& point : origin)
        if (GEOSDistanceWithin_r(context_, point.shape, boundary ? boundary.get() : target, tolerance) != 1)
          expected.push_back(point.id);
      std::sort(off.begin(), off.end());
      EXPECT_EQ(off, expected) << "rule " << rule << ", scale " << scale;
      EXPECT_GT(expected.size(), 50u) << "rule " << rule << ", scale " << scale;
      EXPECT_LT(expected.size(), 350u) << "rule " << rule << ", scale " << scale;
    }
  }
}

TEST_F(RuleChecks, OnlyViolationsMeetingTheAreaAndKnownTypes) {
  const std::vector<RuleFeature> origin = Features({{1, kSquare}, {2, "POLYGON((1 1,3 1,3 3,1 3,1 1))"},
                                                   {3, "POLYGON((10 10,12 10,12 12,10 12,10 10))"},
                                                   {4, "POLYGON((11 11,13 11,13 13,11 13,11 11))"}});
  const GEOSGeometry* area = Read("POLYGON((9 9,20 9,20 20,9 20,9 9))");
  std::vector<RuleViolation> found;
  ASSERT_EQ(CheckRule(context_, {3, origin, {}, 0.0, area}, &found), RuleCheckStatus::kOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].originId, 3);
  EXPECT_EQ(found[0].destinationId, 4);

  for (int32_t type : {2, 6, 45, -1}) {
    EXPECT_EQ(CheckRule(context_, {type, origin, {}, 0.0, nullptr}, &found), RuleCheckStatus::kUnsupportedRuleType);
  }
  EXPECT_EQ(found.size(), 1u);  // untouched by the refused calls

  // GEOS cannot overlay a self-crossing ring: the check fails and adds nothing, not even the
  // overlaps it found before.
  const std::vector<RuleFeature> broken =
      Features({{1, "POLYGON((0 0,3 0,3 3,0 3,0 0))"}, {2, "POLYGON((1 1,4 1,4 4,1 4,1 1))"},
                {3, "POLYGON((0 0,2 2,2 0,0 2,0 0))"}});
  EXPECT_EQ(CheckRule(context_, {3, broken, {}, 0.0, nullptr}, &found), RuleCheckStatus::kGeometryFailure);
  EXPECT_EQ(found.size(), 1u);
}

TEST_F(RuleChecks, MatchingKeepsUpdatesAddsAndDeletes) {
  const std::vector<ExistingError> existing{
      {10, 1, 1, 2, Read("POINT(1 1)")},
      {11, 1, 3, 0, Read("POINT(5 5)")},
      {12, 2, 4, 0, Read("LINESTRING(0 0,1 0)")},
      {13, 1, 3, 0, Read("POINT(7 7)")},
  };
  const std::vector<FoundError> found{
      {1, 1, 2, Read("POINT(1 1.0000001)")},  // the same within the tolerance: kept
      {1, 3, 0, Read("POINT(6 6)")},          // its key twice stored, neither shape: one updated
      {1, 7, 0, Read("POINT(0 0)")},          // no error of its key: new
      {2, 1, 2, Read("POINT(1 1)")},          // same shape and IDs as 10 but another rule: new
      {1, 3, 0, Read("POINT(7 7)")},          // matches 13 exactly, even though found after 6 6
  };
  ErrorMatches matches;
  ASSERT_EQ(MatchErrors(context_, found, existing, 0.001, &matches), RuleCheckStatus::kOk);
  using Pairs = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(matches.kept, (Pairs{{0, 0}, {4, 3}}));
  EXPECT_EQ(matches.updated, (Pairs{{1, 1}}));
  EXPECT_EQ(matches.added, (std::vector<size_t>{2, 3}));
  EXPECT_EQ(matches.deleted, (std::vector<size_t>{2}));

  // A line that grew is another shape; a point is never the same shape as a line.
  const std::vector<ExistingError> lines{{20, 1, 1, 0, Read("LINESTRING(0 0,1 0)")}, {21, 1, 2, 0, Read("POINT(0 0)")}};
  const std::vector<FoundError> moved{{1, 1, 0, Read("LINESTRING(0 0,2 0)")}, {1, 2, 0, Read("LINESTRING(0 0,0 0.0001)")}};
  ASSERT_EQ(MatchErrors(context_, moved, lines, 0.001, &matches), RuleCheckStatus::kOk);
  EXPECT_TRUE(matches.kept.empty());
  EXPECT_EQ(matches.updated, (Pairs{{0, 0}, {1, 1}}));
}

}  // namespace
