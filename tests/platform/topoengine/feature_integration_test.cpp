#include "topoengine/feature_integration.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "test_support/geos_road.h"
#include "topoengine/simple_polygons.h"

namespace {

using topoengine::IntegratedFeature;
using topoengine::IntegrationFeature;
using topoengine::IntegrationResult;
using topoengine::IntegrationSettings;
using topoengine::IntegrationShape;
using topoengine::IntegrationVertex;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct XY {
  double x, y;
};

std::vector<IntegrationVertex> Path(std::initializer_list<XY> points) {
  std::vector<IntegrationVertex> path;
  for (const XY& p : points) path.push_back({p.x, p.y, kNaN, kNaN});
  return path;
}

IntegrationFeature Line(std::initializer_list<XY> points, int32_t rank = 0, double weight = 1.0) {
  return {IntegrationShape::kLines, rank, weight, {Path(points)}};
}

IntegrationFeature Point(double x, double y, int32_t rank = 0) {
  return {IntegrationShape::kPoints, rank, 1.0, {Path({{x, y}})}};
}

// A closed square ring with its lower left corner at (x, y).
IntegrationFeature Square(double x, double y, double side, int32_t rank = 0) {
  return {IntegrationShape::kPolygon,
          rank,
          1.0,
          {Path({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}})}};
}

IntegrationSettings Settings(double tolerance, double units = 0, XY low = {-1000, -1000}, XY high = {1000, 1000}) {
  IntegrationSettings s;
  s.tolerance = tolerance;
  s.grid = {0, 0, units};
  s.area = {Path({low, {low.x, high.y}, high, {high.x, low.y}, low})};
  return s;
}

// Settings whose area is `rings` (a point inside or on an odd number of them is inside).
IntegrationSettings AreaSettings(double tolerance, double units, std::vector<std::vector<IntegrationVertex>> rings) {
  IntegrationSettings s = Settings(tolerance, units);
  s.area = std::move(rings);
  return s;
}

std::vector<IntegratedFeature> Integrate(const std::vector<IntegrationFeature>& features,
                                         const IntegrationSettings& s) {
  std::vector<IntegratedFeature> out;
  EXPECT_EQ(topoengine::IntegrateFeatures(features, s, out), IntegrationResult::kOk);
  EXPECT_EQ(out.size(), features.size());
  return out;
}

// "x y, x y | x y ..." of a feature's parts, for comparing against a table.
std::string Text(const IntegratedFeature& f) {
  std::string text;
  for (const auto& part : f.parts) {
    if (!text.empty()) text += " | ";
    for (size_t i = 0; i < part.size(); ++i) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%s%g %g", i ? ", " : "", part[i].x, part[i].y);
      text += buffer;
    }
  }
  return text;
}

bool Bitwise(const IntegrationVertex& a, const IntegrationVertex& b) {
  return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0;
}

// What keeps `out` from being integrated within `tolerance`, or "" when nothing does, checked pair
// by pair: vertices within the tolerance of each other are one; no vertex lies within the tolerance
// of a segment's inside; no two segments cross away from their ends.
std::string WhatIsNotIntegrated(const std::vector<IntegratedFeature>& out, double tolerance) {
  // A segment with the places of the vertex before its start and after its end in its part: a
  // vertex there (and any vertex sharing its place) may lie near it, as a path is not folded onto
  // itself.
  struct Segment {
    IntegrationVertex a, b;
    std::vector<IntegrationVertex> folds;
  };
  std::vector<IntegrationVertex> vertices;
  std::vector<Segment> segments;
  for (const auto& f : out)
    for (const auto& part : f.parts)
      for (size_t i = 0; i < part.size(); ++i) {
        vertices.push_back(part[i]);
        if (i + 1 == part.size()) continue;
        Segment& segment = segments.emplace_back(Segment{part[i], part[i + 1], {}});
        if (i > 0) segment.folds.push_back(part[i - 1]);
        if (i + 2 < part.size()) segment.folds.push_back(part[i + 2]);
      }
  const auto distance = [](const IntegrationVertex& a, const IntegrationVertex& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  const std::unique_ptr<GEOSContextHandle_HS, void (*)(GEOSContextHandle_t)> geos(GEOS_init_r(), GEOS_finish_r);
  for (size_t i = 0; i < vertices.size(); ++i)
    for (size_t j = i + 1; j < vertices.size(); ++j)
      if (distance(vertices[i], vertices[j]) <= tolerance && !Bitwise(vertices[i], vertices[j]))
        return "vertices " + std::to_string(i) + " and " + std::to_string(j) + " within the tolerance";
  for (const Segment& segment : segments) {
    const IntegrationVertex &a = segment.a, &b = segment.b;
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    for (const IntegrationVertex& v : vertices) {
      if (distance(v, a) <= tolerance || distance(v, b) <= tolerance) continue;
      if (std::any_of(segment.folds.begin(), segment.folds.end(), [&](const auto& w) { return Bitwise(v, w); }))
        continue;
      const double t = std::clamp(((v.x - a.x) * dx + (v.y - a.y) * dy) / length2, 0.0, 1.0);
      if (std::hypot(a.x + t * dx - v.x, a.y + t * dy - v.y) <= tolerance) return "a vertex near a segment";
    }
    // Where two segments meet by GEOS (the one point of a crossing or a touch, an end of an
    // overlap): a crossing within the tolerance of an end is one of a vertex near a segment (above).
    for (const Segment& other : segments) {
      const IntegrationVertex &c = other.a, &d = other.b;
      IntegrationVertex x{0, 0, kNaN, kNaN};
      if (GEOSSegmentIntersection_r(geos.get(), a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &x.x, &x.y) != 1) continue;
      if (distance(x, a) > tolerance && distance(x, b) > tolerance && distance(x, c) > tolerance &&
          distance(x, d) > tolerance)
        return "segments cross";
    }
  }
  return "";
}

// The farthest a vertex of `features` lies from the nearest vertex of its feature in `out`, over the
// features that did not collapse.
double FarthestMove(const std::vector<IntegrationFeature>& features, const std::vector<IntegratedFeature>& out) {
  double farthest = 0;
  for (size_t f = 0; f < out.size() && f < features.size(); ++f) {
    if (out[f].collapsed) continue;
    for (const auto& part : features[f].parts)
      for (const IntegrationVertex& v : part) {
        double nearest = HUGE_VAL;
        for (const auto& kept : out[f].parts)
          for (const IntegrationVertex& w : kept) nearest = std::min(nearest, std::hypot(v.x - w.x, v.y - w.y));
        farthest = std::max(farthest, nearest);
      }
  }
  return farthest;
}

// The parts of the features `which` of `out`, as GeosRoad takes them.
std::vector<test_support::GeosRoad::Part> PartsOf(const std::vector<IntegratedFeature>& out,
                                                  std::initializer_list<size_t> which) {
  std::vector<test_support::GeosRoad::Part> parts;
  for (size_t f : which)
    for (const auto& part : out[f].parts) {
      parts.emplace_back();
      for (const IntegrationVertex& v : part) parts.back().emplace_back(v.x, v.y);
    }
  return parts;
}

// A ring zig-zagging by less than a tolerance of 1 far off the scenes it joins: the passes do not
// settle it, and the integration starts again with the passes that always end.
IntegrationFeature FarZigZagRing() {
  std::vector<IntegrationVertex> zigzag;
  for (int i = 0; i < 100; ++i) zigzag.push_back({500 + 0.4 * i, i % 2 ? 50.0 : 0.0, kNaN, kNaN});
  zigzag.push_back(zigzag.front());
  return {IntegrationShape::kPolygon, 0, 1.0, {zigzag}};
}

struct Case {
  const char* what;
  std::vector<IntegrationFeature> features;
  IntegrationSettings settings;
  std::vector<std::string> expected;  // Text of each output feature
  std::vector<bool> changed;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto out = Integrate(c.features, c.settings);
    for (size_t i = 0; i < out.size() && i < c.expected.size(); ++i) {
      EXPECT_EQ(Text(out[i]), c.expected[i]) << c.what << ", feature " << i;
      EXPECT_EQ(out[i].changed, c.changed[i]) << c.what << ", feature " << i;
    }
  }
}

TEST(FeatureIntegration, MergesAndCracksWithinTheTolerance) {
  RunCases({
      {"two line ends within the tolerance meet at their mean",
       {Line({{0, 0}, {10, 0}}), Line({{10.2, 0.2}, {20, 0}})},
       Settings(0.5),
       {"0 0, 10.1 0.1", "10.1 0.1, 20 0"},
       {true, true}},
      {"ends beyond the tolerance stay apart",
       {Line({{0, 0}, {10, 0}}), Line({{11, 0}, {20, 0}})},
       Settings(0.5),
       {"0 0, 10 0", "11 0, 20 0"},
       {false, false}},
      {"the class weight pulls the mean",
       {Line({{0, 0}, {10, 0}}, 0, 3.0), Line({{10.4, 0}, {20, 0}}, 0, 1.0)},
       Settings(0.5),
       {"0 0, 10.1 0", "10.1 0, 20 0"},
       {true, true}},
      {"crossing lines gain the crossing",
       {Line({{0, 0}, {10, 10}}), Line({{0, 10}, {10, 0}})},
       Settings(0.01),
       {"0 0, 5 5, 10 10", "0 10, 5 5, 10 0"},
       {true, true}},
      {"a vertex near a segment of its rank meets it on the segment",
       {Line({{0, 0}, {10, 0}}), Line({{5, 0.2}, {5, 10}})},
       Settings(0.5),
       {"0 0, 5 0, 10 0", "5 0, 5 10"},
       {true, true}},
      {"a point on a line cracks it",
       {Line({{0, 0}, {10, 0}}), Point(4, 0)},
       Settings(0.1),
       {"0 0, 4 0, 10 0", "4 0"},
       {true, false}},
      {"squares sharing an edge within the tolerance share it exactly",
       {Square(0, 0, 10), Square(10.2, 0, 10)},
       Settings(0.5),
       {"0 0, 0 10, 10.1 10, 10.1 0, 0 0", "10.1 0, 10.1 10, 20.2 10, 20.2 0, 10.1 0"},
       {true, true}},
      {"tolerance 0: only crossings",
       {Line({{0, 0}, {10, 0}}), Line({{5, -5}, {5, 5}}), Line({{0, 0.001}, {3, 0.001}})},
       Settings(0),
       {"0 0, 5 0, 10 0", "5 -5, 5 0, 5 5", "0 0.001, 3 0.001"},
       {true, true, false}},
  });
}

// Features whose every meeting with others is exact (shared vertices, shared edges) are left as
// they are; the others are worked on pass after pass, and a feature that nothing came near at first
// is worked on as soon as a moved vertex comes within the tolerance of it.
TEST(FeatureIntegration, OnlyWhatComesNearIsWorkedOn) {
  RunCases({
      {"a corner on the inside of a shared edge cracks both squares",
       {Square(0, 0, 10), Square(10, 0, 10), Square(10, 5, 10)},
       Settings(0.01),
       {"0 0, 0 10, 10 10, 10 5, 10 0, 0 0", "10 0, 10 5, 10 10, 20 10, 20 5, 20 0, 10 0",
        "10 5, 10 10, 10 15, 20 15, 20 10, 20 5, 10 5"},
       {true, true, true}},
      {"squares sharing their edges exactly stay as they are",
       {Square(0, 0, 10), Square(10, 0, 10), Square(0, 10, 10), Square(10, 10, 10)},
       Settings(0.01),
       {"0 0, 0 10, 10 10, 10 0, 0 0", "10 0, 10 10, 20 10, 20 0, 10 0", "0 10, 0 20, 10 20, 10 10, 0 10",
        "10 10, 10 20, 20 20, 20 10, 10 10"},
       {false, false, false, false}},
      {"two ends merge in the first pass, and their mean reaches a third end in the second",
       {Line({{0, -10}, {0, 0}}), Line({{0.3, 0.3}, {10, 0.3}}), Line({{-0.2, 0.5}, {-0.2, 10}})},
       Settings(0.5),
       {"0 -10, 0.0333333 0.266667", "0.0333333 0.266667, 10 0.3", "0.0333333 0.266667, -0.2 10"},
       {true, true, true}},
  });
}

TEST(FeatureIntegration, HigherRanksHoldTheirPlace) {
  RunCases({
      {"the higher rank weight stays; the lower moves to it",
       {Line({{0, 0}, {10, 0}}, 63), Line({{10.3, 0.3}, {20, 0}}, 62)},
       Settings(0.5),
       {"0 0, 10 0", "10 0, 20 0"},
       {false, true}},
      {"order of the input does not matter",
       {Line({{10.3, 0.3}, {20, 0}}, 62), Line({{0, 0}, {10, 0}}, 63)},
       Settings(0.5),
       {"10 0, 20 0", "0 0, 10 0"},
       {true, false}},
      {"a lower-ranked vertex near a higher-ranked segment moves onto it",
       {Line({{0, 0}, {10, 0}}, 63), Line({{5, 0.3}, {5, 10}}, 1)},
       Settings(0.5),
       {"0 0, 5 0, 10 0", "5 0, 5 10"},
       {true, true}},
      {"a higher-ranked vertex near a lower-ranked segment pulls the segment to it",
       {Line({{0, 0}, {10, 0}}, 1), Line({{5, 0.3}, {5, 10}}, 63)},
       Settings(0.5),
       {"0 0, 5 0.3, 10 0", "5 0.3, 5 10"},
       {true, false}},
      {"among the highest, the lowest-ranked third does not count in the mean",
       {Point(0, 0, 5), Point(0.4, 0, 5), Point(-0.2, 0, 1)},
       Settings(0.5),
       {"0.2 0", "0.2 0", "0.2 0"},
       {true, true, true}},
  });
}

TEST(FeatureIntegration, VerticesOutsideTheAreaAnchor) {
  RunCases({
      {"an outside vertex stays; the inside one moves to it",
       {Line({{-10, 0}, {0, 0}}), Line({{0.3, 0}, {10, 0}})},
       Settings(0.5, 0, {0.1, -5}, {20, 5}),
       {"-10 0, 0 0", "0 0, 10 0"},
       {false, true}},
      {"two outside vertices stay apart, unrounded",
       {Point(-3.33, 0), Point(-3.1, 0)},
       Settings(0.5, 1, {0, 0}, {10, 10}),
       {"-3.33 0", "-3.1 0"},
       {false, false}},
      {"no crossing is put in outside the area",
       {Line({{0, 0}, {10, 10}}), Line({{0, 10}, {10, 0}})},
       Settings(0.01, 0, {6, 0}, {10, 10}),
       {"0 0, 10 10", "0 10, 10 0"},
       {false, false}},
      {"an area that is not its bounds: the notch of an L anchors, its inside merges and rounds",
       {Point(7.3, 7.3), Point(7.33, 7.33), Point(2.3, 2.3), Point(2.4, 2.4)},
       AreaSettings(0.5, 1, {Path({{0, 0}, {0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}})}),
       {"7.3 7.3", "7.33 7.33", "2 2", "2 2"},
       {false, false, true, true}},
      {"a ring inside another is a hole: its points anchor, and so do those on its edge",
       {Point(5.1, 5.1), Point(5.3, 5.3), Point(4, 4.7), Point(3.8, 4.7), Point(1.3, 1.3), Point(1.4, 1.4)},
       AreaSettings(0.5, 1,
                    {Path({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}), Path({{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}})}),
       {"5.1 5.1", "5.3 5.3", "4 4.7", "4 4.7", "1 1", "1 1"},
       {false, false, false, true, true, true}},
  });
}

// `feature` holding its vertices at `places`.
IntegrationFeature Holding(IntegrationFeature feature, std::initializer_list<XY> places) {
  feature.held = Path(places);
  return feature;
}

TEST(FeatureIntegration, HeldVerticesStayOnTheGridAndTheOthersComeOntoThem) {
  RunCases({
      {"a held vertex stays; the other moves onto it rather than halfway",
       {Holding(Line({{0.3, 0}, {10, 0}}), {{0.3, 0}}), Line({{-10, 0}, {0, 0}})},
       Settings(0.5, 10),
       {"0.3 0, 10 0", "-10 0, 0.3 0"},
       {false, true}},
      {"a held vertex off the grid stays at its rounded place",
       {Holding(Point(2.34, 0), {{2.34, 0}}), Point(2.6, 0)},
       Settings(0.5, 10),
       {"2.3 0", "2.3 0"},
       {true, true}},
      {"a segment of the same rank bends through a held vertex near it",
       {Line({{0, 0}, {10, 0}}), Holding(Line({{5, 0.3}, {5, 10}}), {{5, 0.3}})},
       Settings(0.5, 10),
       {"0 0, 5 0.3, 10 0", "5 0.3, 5 10"},
       {true, false}},
      {"a place holds only the vertices of its own feature",
       {Holding(Point(0, 0), {{0.4, 0}}), Point(0.4, 0)},
       Settings(0.5, 10),
       {"0.2 0", "0.2 0"},
       {true, true}},
  });
}

TEST(FeatureIntegration, InsideCoordinatesAreRoundedOntoTheGrid) {
  IntegrationSettings s = Settings(0.05, 100);
  s.grid.falseX = 0.005;  // grid lines at 0.005 + n / 100
  const auto out = Integrate({Line({{0.123456, 1.0}, {3.33333, 2.0}}), Point(-1111, 5)}, s);
  const auto& v = out[0].parts[0];
  EXPECT_DOUBLE_EQ(v[0].x, 0.125);
  EXPECT_DOUBLE_EQ(v[1].x, 3.335);
  EXPECT_TRUE(out[0].changed);
  EXPECT_EQ(Text(out[1]), "-1111 5") << "outside the area: not rounded";
  // Units of 0 or below leave coordinates alone.
  EXPECT_EQ((topoengine::XYGrid{0, 0, 0}.SnapX(0.123456)), 0.123456);
  EXPECT_EQ((topoengine::XYGrid{0, 0, -5}.SnapY(0.123456)), 0.123456);
  EXPECT_EQ((topoengine::XYGrid{0, 0, 1e300}.SnapX(1e10)), 1e10) << "a grid too fine for the magnitude";
}

TEST(FeatureIntegration, SharedPointsEndBitwiseEqual) {
  // Awkward coordinates and a crossing whose place is not representable exactly.
  const std::vector<IntegrationFeature> features = {
      Line({{0.1, 0.7}, {9.3, 3.1}}),
      Line({{0.3, 3.3}, {8.9, 0.1}}),
      Line({{9.3 + 1e-4, 3.1 - 1e-4}, {12.7, 6.1}}),
      Point(4.87, 2.04),
  };
  for (double units : {0.0, 1000.0}) {
    const auto out = Integrate(features, Settings(0.01, units));
    const auto& a = out[0].parts[0];
    const auto& b = out[1].parts[0];
    ASSERT_EQ(a.size(), 3u) << units;
    ASSERT_EQ(b.size(), 3u) << units;
    EXPECT_TRUE(Bitwise(a[1], b[1])) << "the crossing, units " << units;
    EXPECT_TRUE(Bitwise(a[2], out[2].parts[0][0])) << "the joined ends, units " << units;
  }
}

TEST(FeatureIntegration, ZAndMAreKeptOrInterpolated) {
  IntegrationFeature low = Line({{0, 0}, {10, 0}});
  low.parts[0][0].z = 100, low.parts[0][1].z = 200;
  low.parts[0][0].m = 0, low.parts[0][1].m = 1;
  IntegrationFeature high = Line({{2.5, 0.2}, {2.5, 10}}, 63);
  high.parts[0][0].z = 7, high.parts[0][0].m = kNaN;
  const auto out = Integrate({low, high}, Settings(0.5));
  ASSERT_EQ(out[0].parts[0].size(), 3u);
  const IntegrationVertex put = out[0].parts[0][1];
  EXPECT_EQ(put.x, 2.5);
  EXPECT_EQ(put.y, 0.2);
  EXPECT_DOUBLE_EQ(put.z, 125) << "interpolated along the source segment";
  EXPECT_DOUBLE_EQ(put.m, 0.25);
  EXPECT_EQ(out[1].parts[0][0].z, 7) << "a vertex that stays keeps its own Z";
  EXPECT_TRUE(std::isnan(out[1].parts[0][1].z)) << "no Z stays no Z";

  // A merged vertex keeps its own Z: only X and Y move.
  IntegrationFeature a = Line({{0, 0}, {10, 0}}), b = Line({{10.2, 0}, {20, 0}});
  a.parts[0][1].z = 1, b.parts[0][0].z = 2;
  const auto merged = Integrate({a, b}, Settings(0.5));
  EXPECT_EQ(merged[0].parts[0][1].z, 1);
  EXPECT_EQ(merged[1].parts[0][0].z, 2);
}

TEST(FeatureIntegration, SegmentsRememberTheirSourceSegment) {
  // A two-part line: segments 0 (part 0) and 2, 3 (part 1, starting at global vertex 2); a crossing
  // line splits source segment 0 and source segment 3.
  IntegrationFeature twoParts{
      IntegrationShape::kLines, 0, 1.0, {Path({{0, 0}, {10, 0}}), Path({{0, 5}, {4, 5}, {10, 5}})}};
  const auto out = Integrate({twoParts, Line({{7, -5}, {7, 10}})}, Settings(0.01));
  ASSERT_EQ(out[0].sourceSegments.size(), 2u);
  EXPECT_EQ(out[0].sourceSegments[0], (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(out[0].sourceSegments[1], (std::vector<int32_t>{2, 3, 3}));
  EXPECT_EQ(out[1].sourceSegments[0], (std::vector<int32_t>{0, 0, 0}));

  // A segment shorter than the tolerance collapses: the segment after it keeps its own source.
  const auto shortened = Integrate({Line({{0, 0}, {5, 0}, {5.1, 0}, {10, 0}})}, Settings(0.5));
  EXPECT_EQ(shortened[0].sourceSegments[0], (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Text(shortened[0]), "0 0, 5.05 0, 10 0");
}

TEST(FeatureIntegration, RunsComeBackOverTheSegmentsOfTheirSourceSegments) {
  using topoengine::SegmentRun;
  // Part 0: a densified arc of three segments (source segments 0-2) then a straight one (3); part 1
  // (from global vertex 5): one run of two segments (5, 6). A crossing line splits source segments 1
  // and 6; a short segment (2) collapses into its neighbours.
  IntegrationFeature line{IntegrationShape::kLines,
                          0,
                          1.0,
                          {Path({{0, 0}, {4, 3}, {8, 3}, {8.2, 3}, {12, 0}}), Path({{0, 10}, {4, 10}, {8, 10}})}};
  const auto out = Integrate({line, Line({{7, -5}, {5, 20}})}, Settings(0.5));
  ASSERT_EQ(out[0].sourceSegments, (std::vector<std::vector<int32_t>>{{0, 1, 1, 3}, {5, 6, 6}}));
  const std::vector<SegmentRun> source = {{1, 3, 100}, {6, 2, 101}};
  EXPECT_EQ(topoengine::CarrySegmentRuns(source, out[0]), (std::vector<SegmentRun>{{1, 3, 100}, {6, 3, 101}}));

  // One run per source segment; runs that make no sense are left out, overlaps go to the first.
  const std::vector<SegmentRun> perSegment = {{1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {4, 1, 3}, {6, 0, 9},
                                              {0, 3, 9}, {6, 1, 5}, {7, 1, 6}, {6, 2, 8}};
  EXPECT_EQ(topoengine::CarrySegmentRuns(perSegment, out[0]),
            (std::vector<SegmentRun>{{1, 1, 0}, {2, 2, 1}, {4, 1, 3}, {6, 1, 5}, {7, 2, 6}}));
}

TEST(FeatureIntegration, FeaturesWithoutLengthOrAreaCollapse) {
  struct CollapseCase {
    const char* what;
    IntegrationFeature feature;
    bool collapsed;
    size_t parts;
  };
  const CollapseCase cases[] = {
      {"a line shorter than the tolerance", Line({{0, 0}, {0.3, 0}}), true, 0},
      {"a sliver polygon",
       {IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {0, 0.2}, {10, 0.2}, {10, 0}, {0, 0}})}},
       true,
       0},
      {"a polygon losing one tiny ring of two",
       {IntegrationShape::kPolygon,
        0,
        1.0,
        {Path({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}),
         Path({{20, 20}, {20, 20.1}, {20.1, 20.1}, {20.1, 20}, {20, 20}})}},
       false,
       1},
      {"a point never collapses", Point(1, 1), false, 1},
      {"a long line", Line({{0, 0}, {3, 0}}), false, 1},
  };
  for (const CollapseCase& c : cases) {
    const auto out = Integrate({c.feature}, Settings(0.5));
    EXPECT_EQ(out[0].collapsed, c.collapsed) << c.what;
    EXPECT_EQ(out[0].parts.size(), c.parts) << c.what;
    EXPECT_EQ(out[0].changed, c.collapsed || c.parts != c.feature.parts.size()) << c.what;
  }
}

// A wedge 1.3 tolerances wide at its far corners, each of them within the tolerance of the end of
// another feature lying between them: one of them meets that end and the other stays beyond the
// tolerance of it, so the wedge keeps its width, as none of its vertices lies within the tolerance of
// another vertex of its or of its other segments. Whichever comes first, the end or the wedge; and
// with a point near the end and the lower corner but beyond reach of the upper one, which the
// cluster of the end leaves out with the lower corner (it may not go where the width is kept). So
// in the ordinary passes, and in the passes that always end, which a zig-zag ring far off takes the
// integration to (where the end's cluster used to gather the point and both corners into one place).
TEST(FeatureIntegration, AWedgeWiderThanTheToleranceKeepsItsWidth) {
  const IntegrationFeature wedge{IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {20, 0.65}, {20, -0.65}, {0, 0}})}};
  const auto areaOf = [](const std::vector<IntegrationVertex>& ring) {
    double twice = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) twice += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::fabs(twice) / 2;
  };
  std::vector<IntegrationVertex> zigzag;
  for (int i = 0; i < 12; ++i) zigzag.push_back({100 + 0.4 * i, i % 2 ? 600.0 : 100.0, kNaN, kNaN});
  zigzag.push_back(zigzag.front());
  const IntegrationFeature zigzagRing{IntegrationShape::kPolygon, 0, 1.0, {zigzag}};
  const IntegrationFeature end = Point(20.5, 0), line = Line({{20.5, 0}, {40, 0}});
  const std::vector<std::vector<IntegrationFeature>> scenes = {
      {end, wedge}, {wedge, end}, {line, wedge}, {wedge, line}, {Point(20.5, 0.05), Point(20.6, -0.7), wedge}};
  for (const bool startsAgain : {false, true})
    for (size_t n = 0; n < scenes.size(); ++n) {
      SCOPED_TRACE("scene " + std::to_string(n) + (startsAgain ? ", beside a zig-zag ring" : ""));
      std::vector<IntegrationFeature> features = scenes[n];
      if (startsAgain) features.push_back(zigzagRing);
      std::vector<IntegratedFeature> out = Integrate(features, Settings(1, 1e4));
      if (startsAgain) out.pop_back(), features.pop_back();
      const auto at = std::find_if(features.begin(), features.end(),
                                   [](const IntegrationFeature& f) { return f.shape == IntegrationShape::kPolygon; });
      const IntegratedFeature& kept = out[size_t(at - features.begin())];
      ASSERT_FALSE(kept.collapsed);
      EXPECT_GT(areaOf(kept.parts.at(0)), 13 / 2.0);
      EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(Settings(1, 1e4)));
      EXPECT_EQ(WhatIsNotIntegrated(out, 1), "") << Text(out[0]) << " / " << Text(out[1]);
    }
  // An end of a higher rank weight holds its place, within the tolerance of both corners: the wedge
  // keeps its area, whichever comes first.
  for (const IntegrationFeature& higher : {Point(20.5, 0, 1), Line({{20.5, 0}, {40, 0}}, 1)})
    for (const bool wedgeFirst : {false, true}) {
      SCOPED_TRACE(Text({higher.parts, {}, false, false}) + (wedgeFirst ? " of rank 1, wedge first" : " of rank 1"));
      const auto out = Integrate(wedgeFirst ? std::vector{wedge, higher} : std::vector{higher, wedge}, Settings(1, 1e4));
      const IntegratedFeature& kept = out[wedgeFirst ? 0 : 1];
      ASSERT_FALSE(kept.collapsed);
      EXPECT_GT(areaOf(kept.parts.at(0)), 13 / 2.0) << Text(kept);
    }
}

// A corner of a ring 30 tolerances wide with a vertex of another feature inside it, beyond the
// tolerance of the corner and within it of both sides: the vertex meets one side, and goes on the
// other only through the corner. Put on both, it folded the corner into a spike that went, with the
// corner, where the polygon was made simple, though none of the ring's vertices lies within the
// tolerance of another of its vertices or segments: a point 0.9 from both sides of a square's corner
// holding its place (a higher rank), a point 0.64 from both sides of a triangle's corner of 60
// degrees meeting one side 1.1 from the corner, and near copies of the square, each with a corner of
// the other inside one of its own. So too where the passes start again (a ring zig-zagging by less
// than the tolerance far off makes them).
TEST(FeatureIntegration, ACornerWiderThanTheToleranceKeepsItsVertex) {
  const IntegrationFeature zigzag = FarZigZagRing();
  const IntegrationFeature triangle{IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {15, 25.98}, {30, 0}, {0, 0}})}};
  const std::pair<IntegrationFeature, IntegrationFeature> corners[] = {
      {Square(0, 0, 30), Point(0.9, 0.9, 1)}, {triangle, Point(1.1, 0.635)}, {Square(0, 0, 30), Square(0.9, 0.9, 30)}};
  const IntegrationSettings settings = Settings(1, 100);
  for (const bool restarted : {false, true})
    for (const auto& [ring, inside] : corners) {
      SCOPED_TRACE(Text({inside.parts, {}, false, false}) + (restarted ? ", passes started again" : ""));
      std::vector<IntegrationFeature> features{ring, inside};
      if (restarted) features.push_back(zigzag);
      std::vector<IntegratedFeature> out = Integrate(features, settings);
      if (restarted) {
        EXPECT_GT(out[2].parts.at(0).size(), zigzag.parts[0].size()) << "the passes did not start again";
      }
      for (size_t f = 0; f < 2; ++f) {
        if (features[f].shape != IntegrationShape::kPolygon) continue;
        ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[f].parts, out[f]), IntegrationResult::kOk);
        ASSERT_FALSE(out[f].collapsed);
        EXPECT_LE(FarthestMove({features[f]}, {out[f]}), topoengine::MoveBound(settings)) << Text(out[f]);
      }
    }
}

// A tooth 1.5 tolerances wide and 4 long with a vertex on each side 2 tolerances from its tip, 0.75
// apart, a point of another feature between them and one 1.16 tolerances from the right-hand one,
// 0.8 from the first: a cluster takes the left-hand vertex and both points onto the far point, not
// the right-hand vertex too (merged, the tooth's sides would fold into a spike that goes with its
// tip where the polygon is made simple), whichever comes first, the points or the ring. Where no
// place keeps beyond the tolerance of the side left out (a sliver's base corners 0.75 apart, a point
// between them), the cluster gathers both, and the sliver collapses rather than staying whole
// within the tolerance of the point. A wedge's corner of 33 degrees with a point 2.2 tolerances
// from it near each side, on a grid of half the tolerance: put on the sides, the points round to
// places the tolerance apart, though the sides lie farther apart there; where no place keeps them
// apart, the cluster gathers both onto a place within the tolerance of the corner, which the tip
// collapses into (merged 2 tolerances off, the corner went with the spike its sides folded into).
TEST(FeatureIntegration, AClusterLeavesACornerBeyondItsReachStanding) {
  const IntegrationFeature tooth{
      IntegrationShape::kPolygon, 0, 1.0,
      {Path({{0, 0}, {0.375, 2}, {0.75, 4}, {1.125, 2}, {1.5, 0}, {1.5, -3}, {0, -3}, {0, 0}})}};
  const IntegrationSettings settings = Settings(1, 100);
  for (const bool toothFirst : {false, true}) {
    SCOPED_TRACE(toothFirst ? "tooth first" : "points first");
    std::vector<IntegrationFeature> features{Point(0.75, 2), Point(0, 2.3)};
    features.insert(toothFirst ? features.begin() : features.end(), tooth);
    std::vector<IntegratedFeature> out = Integrate(features, settings);
    IntegratedFeature& ring = out[toothFirst ? 0 : 2];
    ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, tooth.parts, ring), IntegrationResult::kOk);
    ASSERT_FALSE(ring.collapsed);
    EXPECT_LE(FarthestMove({tooth}, {ring}), topoengine::MoveBound(settings)) << Text(ring);
    EXPECT_EQ(WhatIsNotIntegrated(out, 1), "");
  }
  const IntegrationFeature sliver{IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {0.75, 0}, {0.375, 2.5}, {0, 0}})}};
  for (const bool sliverFirst : {false, true}) {
    SCOPED_TRACE(sliverFirst ? "sliver first" : "point first");
    const std::vector<IntegratedFeature> out =
        Integrate(sliverFirst ? std::vector{sliver, Point(0.375, 0.1)} : std::vector{Point(0.375, 0.1), sliver}, settings);
    EXPECT_EQ(WhatIsNotIntegrated(out, 1), "") << Text(out[sliverFirst ? 0 : 1]);
  }
  const IntegrationFeature wedge{IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {10, -3}, {10, 3}, {0, 0}})}};
  const IntegrationSettings coarse = Settings(1, 2);
  for (const bool wedgeFirst : {false, true}) {
    SCOPED_TRACE(wedgeFirst ? "wedge first" : "points first");
    std::vector<IntegrationFeature> features{Point(2, 1), Point(2, -1)};
    features.insert(wedgeFirst ? features.begin() : features.end(), wedge);
    std::vector<IntegratedFeature> out = Integrate(features, coarse);
    IntegratedFeature& ring = out[wedgeFirst ? 0 : 2];
    EXPECT_EQ(WhatIsNotIntegrated(out, 1), "") << Text(ring);
    ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(coarse, wedge.parts, ring), IntegrationResult::kOk);
    ASSERT_FALSE(ring.collapsed);
    EXPECT_LE(FarthestMove({wedge}, {ring}), topoengine::MoveBound(coarse)) << Text(ring);
  }
}

// A vertex of another feature within the tolerance of both sides of a ring's corner, and nearer
// than the tolerance to neither the corner nor (where it meets a side) the place where it meets:
// the side it meets gains that place, and the other side, which shares the corner with it, does not
// (both through one place, the corner would stand out of the ring as a spike, which goes). A point
// of the ring's rank weight meets the nearer side of a corner of 45 degrees at its nearest point;
// one of a higher rank weight holds its place, 1.27 tolerances inside a square's corner.
TEST(FeatureIntegration, AVertexNearBothSidesOfACornerLeavesTheCornerStanding) {
  const struct {
    IntegrationFeature ring, point;
    const char* integrated;
  } cases[] = {
      {{IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {0, 20}, {20, 0}, {0, 0}})}}, Point(18.7, 0.3),
       "0 0, 0 20, 20 0, 18.7 0, 0 0"},
      {Square(0, 0, 20), Point(19.1, 19.1, 1), "0 0, 0 20, 19.1 19.1, 20 20, 20 0, 0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.integrated);
    const auto out = Integrate({c.ring, c.point}, Settings(1, 1e4));
    EXPECT_EQ(Text(out[0]), c.integrated);
  }
}

// A point 1.12 tolerances from a ring's corner of 56 degrees, 0.016 off one side and 0.92 off the
// other, meets the nearer side; an exact copy of the ring, both of whose sides there lie within the
// tolerance of the place, gains it on the nearer side too (it lies on it), though the farther comes
// first round the copy. Put on the farther, the place bent that side onto the nearer, and the copy's
// corner stood out as a spike that went with its vertex where the polygon was made simple.
TEST(FeatureIntegration, APlaceNearBothSidesOfACornerGoesOnTheNearer) {
  const IntegrationFeature ring{
      IntegrationShape::kPolygon, 0, 1.0, {Path({{8, 3.6}, {0, 0}, {1.6, 9.6}, {8, 9.6}, {8, 3.6}})}};
  const IntegrationSettings settings = Settings(1, 100);
  const std::vector<IntegrationFeature> features{ring, ring, Point(0.2, 1.1)};
  std::vector<IntegratedFeature> out = Integrate(features, settings);
  for (size_t f : {0u, 1u}) {
    SCOPED_TRACE("ring " + std::to_string(f));
    ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[f].parts, out[f]), IntegrationResult::kOk);
    ASSERT_FALSE(out[f].collapsed);
    EXPECT_LE(FarthestMove({features[f]}, {out[f]}), topoengine::MoveBound(settings)) << Text(out[f]);
  }
}

// A tooth of a ring 1.7 tolerances wide, whose three vertices all lie within the tolerance of one
// long segment of another feature running along its axis (0.1 off its tip, 0.85 off the corners at
// its base): the ring keeps its width, and the segment goes through the tooth's vertices. Each
// vertex moved onto the segment, the base corners came within the tolerance of each other, merged,
// and the tooth folded into a spike that went with its tip where the polygon was made simple, though
// none of the ring's vertices lies within the tolerance of another of its vertices or segments.
// So too a tooth 1.05 tolerances wide at its base, 4 long, whose base corners lie 0.67 and 0.2
// tolerances off a segment slanting 27 degrees across it: put on the segment, they came 0.94
// tolerances apart, and the cluster that gathered them with the segment's new vertices folded the
// tooth. With a line and with a ring's side, either feature first; so too where the passes start
// again (a ring zig-zagging by less than the tolerance far off makes them).
TEST(FeatureIntegration, AToothAlongAnotherFeaturesSegmentKeepsItsWidth) {
  const auto ringSide = [](XY a, XY b, XY c) {
    return IntegrationFeature{IntegrationShape::kPolygon, 0, 1.0, {Path({a, b, c, a})}};
  };
  const struct {
    const char* name;
    IntegrationFeature tooth, line, side;
  } cases[] = {
      {"along its axis",
       {IntegrationShape::kPolygon,
        0,
        1.0,
        {Path({{0.85, 1.8}, {0, 0}, {-0.85, 1.8}, {-5, 1.8}, {-5, 10}, {5, 10}, {5, 1.8}, {0.85, 1.8}})}},
       Line({{0.1, -20}, {-0.1, 20}}),
       ringSide({0.1, -20}, {-0.1, 20}, {20, 20})},
      {"slanting across its base",
       {IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {0.525, 4}, {1.05, 0}, {4, 6}, {-4, 6}, {0, 0}})}},
       Line({{-10, -5.75}, {10, 4.25}}),
       ringSide({-10, -5.75}, {10, 4.25}, {10, -5.75})},
  };
  const IntegrationFeature zigzag = FarZigZagRing();
  const IntegrationSettings settings = Settings(1, 100);
  for (const auto& c : cases)
    for (const bool restarted : {false, true})
      for (const IntegrationFeature* other : {&c.line, &c.side})
        for (const bool toothFirst : {true, false}) {
          SCOPED_TRACE(std::string(c.name) + (other == &c.line ? ", a line" : ", a ring's side") +
                       (toothFirst ? ", tooth first" : "") + (restarted ? ", passes started again" : ""));
          std::vector<IntegrationFeature> features =
              toothFirst ? std::vector{c.tooth, *other} : std::vector{*other, c.tooth};
          if (restarted) features.push_back(zigzag);
          std::vector<IntegratedFeature> out = Integrate(features, settings);
          if (restarted) {
            EXPECT_GT(out[2].parts.at(0).size(), zigzag.parts[0].size()) << "the passes did not start again";
            out.pop_back(), features.pop_back();
          }
          EXPECT_EQ(WhatIsNotIntegrated(out, 1), "") << Text(out[0]) << " / " << Text(out[1]);
          EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
          IntegratedFeature kept = out[toothFirst ? 0 : 1];
          ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[toothFirst ? 0 : 1].parts, kept),
                    IntegrationResult::kOk);
          ASSERT_FALSE(kept.collapsed);
          EXPECT_LE(FarthestMove({c.tooth}, {kept}), topoengine::MoveBound(settings)) << Text(kept);
        }
}

// When the passes start again (a zig-zag ring far off does not settle), a corner of another ring
// 1.2 tolerances inside a ring's corner, within the tolerance of both its sides, whose nearest points
// to it lie within the tolerance of each other: the corner stays. Put on both sides, the other
// ring's corner folded the tip into a spike that went with its vertex where the polygon was made
// simple, though the tip is wider than the tolerance near where it folded.
TEST(FeatureIntegration, ACornerNearWhereItsTipFoldsStaysWhenThePassesStartAgain) {
  const struct {
    const char* what;
    std::vector<IntegrationVertex> corner, other;
  } cases[] = {
      {"a corner of 55 degrees within the tolerance of the line between the nearest points",
       Path({{0, 0}, {0.4, 8}, {-4.3, 3.4}, {0, 0}}), Path({{-0.42, 1.12}, {-3, 12}, {-6, 9}, {-0.42, 1.12}})},
      {"a corner of 42 degrees 1.02 tolerances from that line, its tip 1.45 wide at twice the tolerance",
       Path({{0, 0}, {-6.64, 2.09}, {-3.04, 5.26}, {0, 0}}), Path({{-1.05, 0.6}, {-4, 12}, {-7, 9}, {-1.05, 0.6}})},
  };
  const IntegrationFeature zigzag = FarZigZagRing();
  const IntegrationSettings settings = Settings(1, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<IntegrationFeature> features{zigzag,
                                                   {IntegrationShape::kPolygon, 0, 1.0, {c.corner}},
                                                   {IntegrationShape::kPolygon, 0, 1.0, {c.other}}};
    std::vector<IntegratedFeature> out = Integrate(features, settings);
    ASSERT_GT(out[0].parts.at(0).size(), zigzag.parts[0].size()) << "the passes did not start again";
    EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
    EXPECT_EQ(test_support::GeosRoad().NearMiss(PartsOf(out, {1, 2}), 1, 0, true), "")
        << Text(out[1]) << " / " << Text(out[2]);
    for (size_t f : {1u, 2u}) {
      ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[f].parts, out[f]), IntegrationResult::kOk);
      ASSERT_FALSE(out[f].collapsed);
      EXPECT_LE(FarthestMove({features[f]}, {out[f]}), topoengine::MoveBound(settings)) << Text(out[f]);
    }
  }
}

// When the passes start again, a ring's corner (0, 0) and its neighbour (-0.17, 4.9) go onto a near
// triangle's tip and a point of a higher rank, each within the tolerance of its input, and a point
// 0.94 and 0.49 tolerances off the two sides of that corner goes on one of them: their nearest points
// to it lay beyond the tolerance of each other at the inputs, though within it once moved. Put on
// both, the corner stood out as a spike that went with its vertex where the polygon was made simple.
TEST(FeatureIntegration, ACornerTheClustersMovedKeepsItsPlaceOnOneSide) {
  const IntegrationFeature zigzag = FarZigZagRing();
  const IntegrationSettings settings = Settings(1, 100);
  const std::vector<IntegrationFeature> features{
      zigzag,
      {IntegrationShape::kPolygon, 1, 1.0, {Path({{0.36, -0.27}, {2, -6}, {-2, -6}, {0.36, -0.27}})}},
      {IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {-0.17, 4.9}, {3.8, 3.28}, {0, 0}})}},
      Point(0.9, 0.99, 1),
      Point(0.44, 4.63, 1)};
  std::vector<IntegratedFeature> out = Integrate(features, settings);
  ASSERT_GT(out[0].parts.at(0).size(), zigzag.parts[0].size()) << "the passes did not start again";
  EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
  ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[2].parts, out[2]), IntegrationResult::kOk);
  ASSERT_FALSE(out[2].collapsed);
  double nearest = INFINITY;
  for (const auto& part : out[2].parts)
    for (const IntegrationVertex& v : part) nearest = std::min(nearest, std::hypot(v.x, v.y));
  EXPECT_LE(nearest, topoengine::MoveBound(settings)) << Text(out[2]);
}

// When the passes start again (a zig-zag ring far off does not settle), the corner of a parcel
// 0.0185 below another's side, which two wells of a higher rank 0.009 below its corners draw down
// within the tolerance (0.01) of it, meets that side: beyond MoveBound of the side's input, the
// corner cannot go on the side where it stands, and it used to be left within the tolerance of it
// (a place of rings alone near a ring's segment). Now the side gains the corner, met between.
TEST(FeatureIntegration, ARingsCornerMeetsAnotherRingsSideWhenThePassesStartAgain) {
  std::vector<IntegrationVertex> zigzag;
  for (int i = 0; i < 100; ++i) zigzag.push_back({0.004 * i, i % 2 ? 5.0 : 0.0, kNaN, kNaN});
  zigzag.push_back(zigzag.front());
  const IntegrationSettings settings = Settings(0.01, 1000);
  struct Case {
    const char* what;
    std::vector<XY> corner;  // the parcel's ring below the side, its corner last
  };
  for (const Case& c : {Case{"a triangle", {{104, 99}, {106, 99}, {105, 99.9815}}},
                        Case{"a square's corner", {{104, 99}, {106, 99}, {106, 99.5}, {105, 99.9815}, {104, 99.5}}}}) {
    SCOPED_TRACE(c.what);
    std::vector<IntegrationVertex> below;
    for (const XY& at : c.corner) below.push_back({at.x, at.y, kNaN, kNaN});
    below.push_back(below.front());
    const std::vector<IntegrationFeature> features{{IntegrationShape::kPolygon, 0, 1.0, {zigzag}},
                                                   Square(100, 100, 10),
                                                   {IntegrationShape::kPolygon, 0, 1.0, {below}},
                                                   Point(100, 99.991, 1),
                                                   Point(110, 99.991, 1)};
    const auto out = Integrate(features, settings);
    for (size_t f : {1u, 2u}) ASSERT_FALSE(out[f].collapsed) << f;
    test_support::GeosRoad geos;
    EXPECT_EQ(geos.NearMiss(PartsOf(out, {1, 2}), 0.01, 0, true), "") << Text(out[1]) << " / " << Text(out[2]);
    EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
  }
}

// When the passes start again (a zig-zag ring far off does not settle), a side of a ring crossing
// another ring's side 1.003 tolerances from its own end, whose crossing rounds onto the grid point
// (0, -1) a tolerance from that end: the crossing goes in at the next corner of its grid cell beyond the
// tolerance of every vertex. Passed over, it stayed, and the next integration put it in.
TEST(FeatureIntegration, ACrossingRoundingNearAVertexGoesInWhenThePassesStartAgain) {
  const IntegrationFeature zigzag = FarZigZagRing();
  const IntegrationSettings settings = Settings(1, 100);
  const std::vector<IntegrationFeature> features{
      zigzag,
      {IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {3, -3}, {0, -3}, {0, 0}})}},
      {IntegrationShape::kPolygon, 0, 1.0, {Path({{-10, -1.01}, {20, -0.99}, {20, -10}, {-10, -10}, {-10, -1.01}})}}};
  const std::vector<IntegratedFeature> out = Integrate(features, settings);
  ASSERT_GT(out[0].parts.at(0).size(), zigzag.parts[0].size()) << "the passes did not start again";
  // Both crossings are vertices of both rings (the last vertex repeats the first).
  const auto& crossing = out[1].parts.at(0);
  const auto& crossed = out[2].parts.at(0);
  const auto shared = std::count_if(crossing.begin() + 1, crossing.end(), [&](const IntegrationVertex& v) {
    return std::any_of(crossed.begin(), crossed.end(), [&](const IntegrationVertex& u) { return u.x == v.x && u.y == v.y; });
  });
  EXPECT_EQ(shared, 2) << Text(out[1]) << " / " << Text(out[2]);
  EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
}

// When the passes start again (a zig-zag ring far off does not settle), a point 1.02 tolerances
// inside the tip of a narrow ring lies within the tolerance of both its sides, whose feet lie within
// the tolerance of each other and of the tip. Put on both sides, it folded the tip into a spike,
// which the simplification took away with the tip's vertex, 1.02 tolerances from every vertex left;
// on one side, the tip stays, whether it is the ring's first vertex (where the ring closes) or not.
TEST(FeatureIntegration, APointInsideANarrowTipLeavesTheTipWhenThePassesStartAgain) {
  const IntegrationFeature zigzag = FarZigZagRing();
  const IntegrationSettings settings = Settings(1, 100);
  for (const auto& tip :
       {Path({{0, 0}, {2, -10}, {-2, -10}, {0, 0}}), Path({{-2, -10}, {0, 0}, {2, -10}, {-2, -10}})}) {
    const std::vector<IntegrationFeature> features{zigzag, {IntegrationShape::kPolygon, 0, 1.0, {tip}},
                                                   Point(0, -1.02)};
    std::vector<IntegratedFeature> out = Integrate(features, settings);
    ASSERT_GT(out[0].parts.at(0).size(), zigzag.parts[0].size()) << "the passes did not start again";
    ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[1].parts, out[1]), IntegrationResult::kOk);
    ASSERT_FALSE(out[1].collapsed);
    const auto& ring = out[1].parts.at(0);
    EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), [&](const IntegrationVertex& v) {
      return std::hypot(v.x, v.y) <= topoengine::MoveBound(settings);
    })) << Text(out[1]);
  }
}

// When the passes start again (a zig-zag ring far off does not settle), a ring's corner (0, 0)
// lies between the two corners of a narrow wedge's end, 1.2 tolerances wide, within the tolerance of
// both, and a third ring's corner lies 0.6 tolerances beyond one of them: no place keeps the wedge's
// corners apart. Gathered both onto (0, 0), the wedge was left without area and went whole; now the
// cluster goes onto the nearer corner, gathering the third ring's too, and the wedge keeps its end.
TEST(FeatureIntegration, AWedgesEndAroundAnotherRingsCornerStaysWhenThePassesStartAgain) {
  const IntegrationFeature zigzag = FarZigZagRing();
  const IntegrationSettings settings = Settings(1, 100);
  const std::vector<IntegrationFeature> features{
      zigzag,
      {IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {1, 30}, {-1, 30}, {0, 0}})}},
      {IntegrationShape::kPolygon, 0, 1.0, {Path({{0.05, -30}, {-0.55, 0}, {0.65, 0}, {0.05, -30}})}},
      {IntegrationShape::kPolygon, 0, 1.0, {Path({{-1.15, 0}, {-3, -20}, {-5, -20}, {-1.15, 0}})}}};
  std::vector<IntegratedFeature> out = Integrate(features, settings);
  ASSERT_GT(out[0].parts.at(0).size(), zigzag.parts[0].size()) << "the passes did not start again";
  EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
  EXPECT_EQ(test_support::GeosRoad().NearMiss(PartsOf(out, {1, 2, 3}), 1, 0, true), "") << Text(out[2]);
  ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[2].parts, out[2]), IntegrationResult::kOk);
  ASSERT_FALSE(out[2].collapsed);
  for (const IntegrationVertex& corner : features[2].parts[0]) {
    const auto& ring = out[2].parts.at(0);
    EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), [&](const IntegrationVertex& v) {
      return std::hypot(v.x - corner.x, v.y - corner.y) <= topoengine::MoveBound(settings);
    })) << corner.x << " " << corner.y << ": " << Text(out[2]);
  }
}

// When the passes start again (a snap finds no place its vertices admit), among wedges and a line,
// the corners (109, 111) and (117, 110) of a narrow wedge's end, 1.15 tolerances apart, stand at two
// places, one near a segment ending at the other. Met at that end (not a meeting of rings alone), the
// two corners merged and folded the wedge into a spike, which went with them where the polygon was
// made simple; now no place meets an end so, and the wedge keeps its end.
TEST(FeatureIntegration, AWedgesEndStaysWhereAPlaceMeetsASegmentEnd) {
  const IntegrationSettings settings = Settings(7, 1);
  const auto triangle = [](XY a, XY b, XY c) {
    return IntegrationFeature{IntegrationShape::kPolygon, 0, 1.0, {Path({a, b, c, a})}};
  };
  const std::vector<IntegrationFeature> features{
      triangle({74, -114}, {109, 111}, {117, 110}), triangle({71, -120}, {103, 112}, {110, 111}),
      triangle({119, 182}, {66, 135}, {-2, 224}),   triangle({65, 87}, {77, 233}, {94, 229}),
      triangle({94, -55}, {87, -35}, {109, -27}),   triangle({89, 130}, {347, 77}, {30, -130}),
      triangle({83, 80}, {-261, 92}, {87, 414}),    Line({{114, 122}, {60, -130}})};
  std::vector<IntegratedFeature> out = Integrate(features, settings);
  EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
  ASSERT_EQ(topoengine::SimplifyIntegratedPolygon(settings, features[0].parts, out[0]), IntegrationResult::kOk);
  ASSERT_FALSE(out[0].collapsed);
  for (size_t k : {1u, 2u}) {
    const IntegrationVertex& corner = features[0].parts[0][k];
    EXPECT_TRUE(std::any_of(out[0].parts.begin(), out[0].parts.end(), [&](const auto& ring) {
      return std::any_of(ring.begin(), ring.end(), [&](const IntegrationVertex& v) {
        return std::hypot(v.x - corner.x, v.y - corner.y) <= topoengine::MoveBound(settings);
      });
    })) << corner.x << " " << corner.y << ": " << Text(out[0]);
  }
}

TEST(FeatureIntegration, ASecondRunChangesNothing) {
  // A tangle: a fan of lines through a near-common point, a polygon edge nearby and stray points.
  std::vector<IntegrationFeature> features;
  for (int i = 0; i < 8; ++i) {
    const double a = i * 0.7, r = 10;
    features.push_back(Line(
        {{5 + r * std::cos(a), 5 + r * std::sin(a)}, {5 - r * std::cos(a) + i * 0.01, 5 - r * std::sin(a)}}, i % 3));
  }
  features.push_back(Square(4.9, 4.95, 3));
  features.push_back(Point(5.02, 4.98, 2));
  const IntegrationSettings s = Settings(0.05, 1000);
  const auto first = Integrate(features, s);
  std::vector<IntegrationFeature> again = features;
  for (size_t i = 0; i < again.size(); ++i) again[i].parts = first[i].parts;
  const auto second = Integrate(again, s);
  for (size_t i = 0; i < second.size(); ++i)
    EXPECT_FALSE(second[i].changed) << "feature " << i << ": " << Text(second[i]);
}

// The points where a segment of `a` and one of `b` meet (by GEOS) that are not a vertex of both.
int MeetingsOffVertices(const IntegratedFeature& a, const IntegratedFeature& b) {
  const std::unique_ptr<GEOSContextHandle_HS, void (*)(GEOSContextHandle_t)> geos(GEOS_init_r(), GEOS_finish_r);
  const auto isVertex = [](const IntegratedFeature& f, const IntegrationVertex& x) {
    for (const auto& part : f.parts)
      for (const IntegrationVertex& v : part)
        if (v.x == x.x && v.y == x.y) return true;
    return false;
  };
  int off = 0;
  for (const auto& p : a.parts)
    for (size_t i = 0; i + 1 < p.size(); ++i)
      for (const auto& q : b.parts)
        for (size_t j = 0; j + 1 < q.size(); ++j) {
          IntegrationVertex x{0, 0, kNaN, kNaN};
          if (GEOSSegmentIntersection_r(geos.get(), p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, q[j].x, q[j].y, q[j + 1].x,
                                        q[j + 1].y, &x.x, &x.y) == 1)
            off += !isVertex(a, x) || !isVertex(b, x);
        }
  return off;
}

// A road ending at a corner P of a ring and crossing, 0.5 tolerances from P, the ring's segment
// after the next one (P lies within the tolerance of it: a wedge narrower than the tolerance at its
// tip). The corner keeps off that segment, so the road's end never meets it there: the crossing
// goes in on both and merges with P (where the passes start again, as a zig-zag ring far off does
// not settle: the segment takes P), and a second run (from the output, the input as first given)
// changes nothing. Passed over as near the road's end, the crossing was left (and in a validation
// whose road only came to end at the corner, a second validation put it in; where the passes
// started again, the second run merged it with P and moved the road's end). So too for a road
// passing through P, whose crossing was left wherever the road did not end there.
TEST(FeatureIntegration, ARoadEndingAtACornerGainsItsCrossingOfTheRingsNextButOneSegment) {
  const IntegrationFeature ring{IntegrationShape::kPolygon, 0, 1.0,
                                {Path({{0, 0}, {10, 0}, {-10, 1}, {-10, -10}, {0, 0}})}};
  std::vector<IntegrationVertex> zigzag;
  for (int i = 0; i < 100; ++i) zigzag.push_back({500 + 0.4 * i, i % 2 ? 50.0 : 0.0, kNaN, kNaN});
  zigzag.push_back(zigzag.front());
  const IntegrationSettings s = Settings(1, 1e4);
  const struct {
    const char* what;
    IntegrationFeature road;
  } roads[] = {{"ending at the corner", Line({{0, 0}, {0, 5}})},
               {"ending near the corner", Line({{0.3, 0.1}, {0, 5}})},
               {"through the corner", Line({{-3, -6}, {0, 0}, {0, 5}})},
               {"through the corner the other way", Line({{0, 5}, {0, 0}, {-3, -6}})}};
  for (const auto& [what, road] : roads)
    for (const bool roadFirst : {false, true})
      for (const bool restart : {false, true}) {
        SCOPED_TRACE(std::string(what) + (roadFirst ? ", road first" : ", ring first") +
                     (restart ? ", passes started again" : ""));
        std::vector<IntegrationFeature> features = roadFirst ? std::vector{road, ring} : std::vector{ring, road};
        if (restart) features.push_back({IntegrationShape::kPolygon, 0, 1.0, {zigzag}});
        const auto first = Integrate(features, s);
        if (restart) {
          ASSERT_GT(first[2].parts.at(0).size(), zigzag.size()) << "the passes did not start again";
        }
        std::vector<IntegrationFeature> again = features;
        for (size_t i = 0; i < again.size(); ++i) again[i].first = features[i].parts, again[i].parts = first[i].parts;
        const auto second = Integrate(again, s);
        EXPECT_LE(FarthestMove(features, first), topoengine::MoveBound(s));
        EXPECT_EQ(MeetingsOffVertices(first[0], first[1]), 0) << Text(first[0]) << " / " << Text(first[1]);
        for (size_t i = 0; i < 2; ++i)  // the ring and the road
          EXPECT_FALSE(second[i].changed) << "feature " << i << ": " << Text(first[i]) << " became " << Text(second[i]);
      }
}

// Parts by the dozen along one to three lines, in directions doubles hold (parts exactly on one
// line, which the crossing search passes over: they meet at ends of theirs, never at a crossing of
// their own) and in ones they round (parts a rounding off one line, whose crossings count), some
// ends moved by up to 0.6 tolerances, at scales 0.01 to 1000 with and without a grid: each ends
// integrated, checked pair by pair.
TEST(FeatureIntegration, PartsAlongFewLinesEndIntegrated) {
  std::mt19937 random(12);
  const XY directions[] = {{1, 0}, {0, 1}, {3, 1}, {-1, 1}, {1, 1.0 / 3}, {0.1, 0.3}, {-1.0 / 3, 0.1}, {0.7071, 0.7071}};
  for (int scene = 0; scene < 120; ++scene) {
    const double scale = std::pow(10.0, double(scene % 6) - 2), tolerance = 0.01 * scale;
    const int lines = 1 + scene % 3;
    std::vector<IntegrationFeature> features;
    for (int i = 0, parts = 5 + int(random() % 40); i < parts; ++i) {
      const int line = int(random() % lines), from = int(random() % 12), to = from + 1 + int(random() % 6);
      const XY d = directions[(scene / 6 + line * 3) % std::size(directions)];
      const XY base{(100 + 0.37 * line) * scale, (50 - 0.21 * line) * scale};
      const double moved = scene % 5 == 0 ? (std::uniform_real_distribution<double>(-0.6, 0.6)(random)) * tolerance : 0;
      features.push_back(Line({{base.x + d.x * scale * from + moved, base.y + d.y * scale * from},
                               {base.x + d.x * scale * to, base.y + d.y * scale * to + moved}},
                              int32_t(random() % 2)));
    }
    const IntegrationSettings settings = Settings(tolerance, scene % 3 ? 1000 / scale : 0, {-1e4 * scale, -1e4 * scale},
                                                  {1e4 * scale, 1e4 * scale});
    EXPECT_EQ(WhatIsNotIntegrated(Integrate(features, settings), tolerance), "") << "scene " << scene;
  }
}

// A path's end within the tolerance of its own next but one segment (far beyond the tolerance of
// that segment's ends) folds onto it, either way along the path and with a point of a higher rank
// at the end: the segment takes the end's place, and the path runs back along itself, the end's
// place on it twice. No vertex is left within the tolerance of a segment it is not on.
TEST(FeatureIntegration, APathFoldsOntoItsNextButOneSegment) {
  struct Case {
    const char* what;
    std::vector<IntegrationFeature> features;
  };
  const Case cases[] = {
      {"first vertex", {Line({{0, 0}, {10, 0}, {-5, 0.05}})}},
      {"last vertex", {Line({{-5, 0.05}, {10, 0}, {0, 0}})}},
      {"held by a point", {Line({{0, 0}, {10, 0}, {-5, 0.05}}), Point(0, 0, 1)}},
  };
  test_support::GeosRoad geos;
  for (const Case& c : cases) {
    const auto out = Integrate(c.features, Settings(0.05, 1000));
    ASSERT_EQ(out[0].parts.size(), 1u) << c.what;
    std::vector<test_support::GeosRoad::Part> parts(1);
    for (const IntegrationVertex& v : out[0].parts[0]) parts[0].emplace_back(v.x, v.y);
    EXPECT_EQ(geos.NearMiss(parts, 0.05), "") << c.what << ": " << Text(out[0]);
    EXPECT_EQ(std::count(parts[0].begin(), parts[0].end(), test_support::GeosRoad::Point(0, 0)), 2)
        << c.what << ": " << Text(out[0]);
  }
}

// Random lines and points, integrated, against what the result must satisfy, checked pair by pair:
// vertices within the tolerance of each other are one; no vertex lies within the tolerance of a
// segment's inside; no two segments cross away from their ends.
TEST(FeatureIntegration, RandomTanglesEndIntegrated) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0, 100);
    std::vector<IntegrationFeature> features;
    for (int i = 0; i < 40; ++i) {
      const int32_t rank = int32_t(random() % 3);
      if (i % 5 == 4) {
        features.push_back(Point(coordinate(random), coordinate(random), rank));
      } else {
        features.push_back(Line({{coordinate(random), coordinate(random)},
                                 {coordinate(random), coordinate(random)},
                                 {coordinate(random), coordinate(random)}},
                                rank, 1.0 + i % 4));
      }
    }
    const double tolerance = 0.5;
    const auto out = Integrate(features, Settings(tolerance, seed % 2 ? 1000 : 0));
    const std::string fault = WhatIsNotIntegrated(out, tolerance);
    EXPECT_EQ(fault, "") << "seed " << seed;
  }
}

TEST(FeatureIntegration, RefusesWhatItCannotUseAndWritesNothing) {
  const std::vector<IntegratedFeature> sentinel(1);
  struct Refusal {
    const char* what;
    std::vector<IntegrationFeature> features;
    IntegrationSettings settings;
  };
  IntegrationSettings openArea = Settings(0.1);
  openArea.area[0].pop_back();
  const Refusal cases[] = {
      {"negative tolerance", {Line({{0, 0}, {1, 1}})}, Settings(-1)},
      {"NaN tolerance", {Line({{0, 0}, {1, 1}})}, Settings(kNaN)},
      {"NaN coordinate", {Line({{0, kNaN}, {1, 1}})}, Settings(0.1)},
      {"infinite coordinate", {Point(std::numeric_limits<double>::infinity(), 0)}, Settings(0.1)},
      {"coordinate beyond what GEOS computes soundly", {Line({{0, 0}, {1e101, 1}})}, Settings(0.1)},
      {"area ring of three vertices",
       {Point(0, 0)},
       [] {
         IntegrationSettings s = Settings(0.1);
         s.area[0] = Path({{0, 0}, {1, 1}, {0, 0}});
         return s;
       }()},
      {"open ring", {{IntegrationShape::kPolygon, 0, 1.0, {Path({{0, 0}, {0, 1}, {1, 1}})}}}, Settings(0.1)},
      {"open area ring", {Point(0, 0)}, openArea},
  };
  for (const Refusal& c : cases) {
    std::vector<IntegratedFeature> out = sentinel;
    EXPECT_EQ(topoengine::IntegrateFeatures(c.features, c.settings, out), IntegrationResult::kInvalidInput) << c.what;
    EXPECT_EQ(out.size(), 1u) << c.what;
  }
}

// Crowded lines within the tolerance (0.01) of each other. Five copies of a road of 100 vertices,
// each vertex moved at random by up to 0.008 in X and Y, settle: each copy gains the others'
// vertices over some passes (about 2 times what the first pass left). A path zig-zagging 5 up and
// down by 0.004 a step settles too: its vertices merge and its segments come to lie on each other.
// Closed into a ring, its closing segment crosses all of them, and the crossings, put on their
// neighbours' segments, are put on the neighbours' neighbours pass after pass; the passes that
// always end settle it, each vertex within the tolerance of where it was (it used to be refused).
TEST(FeatureIntegration, CrowdedLinesSettle) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-0.008, 0.008);
  std::vector<IntegrationFeature> copies(5, IntegrationFeature{IntegrationShape::kLines, 0, 1.0, {{}}});
  for (IntegrationFeature& copy : copies)
    for (int i = 0; i < 100; ++i)
      copy.parts[0].push_back({0.5 * i + jitter(random), std::sin(0.1 * i) + jitter(random), kNaN, kNaN});
  std::vector<IntegrationVertex> zigzag;
  for (int i = 0; i < 500; ++i) zigzag.push_back({0.004 * i, i % 2 ? 5.0 : 0.0, kNaN, kNaN});
  const IntegrationFeature line{IntegrationShape::kLines, 0, 1.0, {zigzag}};
  zigzag.push_back(zigzag.front());
  const IntegrationFeature ring{IntegrationShape::kPolygon, 0, 1.0, {zigzag}};
  const IntegrationSettings settings = Settings(0.01, 1000);

  EXPECT_EQ(Integrate(copies, settings).size(), 5u);
  const std::vector<IntegratedFeature> settled = Integrate({line}, settings);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_TRUE(settled[0].changed);
  EXPECT_LE(settled[0].parts[0].size(), 500u);
  for (const std::vector<IntegrationFeature>& features :
       {std::vector<IntegrationFeature>{ring}, std::vector<IntegrationFeature>{line, ring}}) {
    const std::vector<IntegratedFeature> out = Integrate(features, settings);
    EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
  }
}

// Two roads crossing at a small angle, each with a copy, run within the tolerance of each other
// for a few units, beside a zig-zag ring whose passes do not settle and take the integration to the
// passes that always end. There the crossing goes in, rounded onto the grid a little off both roads,
// and the next pass puts it on the copies. The copies' crossings with the rest of the other road,
// a little further on and beyond the tolerance, used to be looked for before that and put in too
// (5 vertices a road here; along two spokes of a fan of 850 one such crossing went in a pass, for
// 650 passes over the whole scene). Now each road gains the one crossing.
TEST(FeatureIntegration, LinesCrossingAtASmallAngleGainOneCrossingWhenThePassesStartAgain) {
  std::vector<IntegrationVertex> zigzag;
  for (int i = 0; i < 100; ++i) zigzag.push_back({0.004 * i, i % 2 ? 5.0 : 0.0, kNaN, kNaN});
  zigzag.push_back(zigzag.front());
  const IntegrationSettings settings = Settings(0.01, 1000);
  // (shift of the ends, rise of each road over its 100 units)
  for (const auto& [shift, rise] : {std::pair{0.00052, 0.05}, {0.00091, 0.05}, {0.0013, 0.05}, {0.00052, 0.1},
                                    {0.00117, 0.15}, {0.00117, 0.2}}) {
    SCOPED_TRACE("shift " + std::to_string(shift) + ", rise " + std::to_string(rise));
    std::vector<IntegrationFeature> features{{IntegrationShape::kPolygon, 0, 1.0, {zigzag}}};
    for (int copy = 0; copy < 2; ++copy) {
      features.push_back(Line({{100.0001 + shift, 100}, {200, 100 + rise + shift}}));
      features.push_back(Line({{100, 100.0003 + rise - shift}, {200.0002, 100 + shift}}));
    }
    const std::vector<IntegratedFeature> out = Integrate(features, settings);
    ASSERT_EQ(out.size(), features.size());
    for (size_t f = 1; f < out.size(); ++f) {
      ASSERT_EQ(out[f].parts.size(), 1u);
      EXPECT_EQ(out[f].parts[0].size(), 3u) << "road " << f;
    }
    EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
  }
}

// 200 squares of side 10 stacked on each other, each moved at random by up to 0.008 in X and Y,
// with a tolerance of 0.01: the corners meet every side within the tolerance of where they meet in
// one pass, not one side a pass, and the stack settles (integrating it again changes nothing) well
// within the passes; it used to run out of them and answer kOk half-integrated.
TEST(FeatureIntegration, StackedNearCopiesSettle) {
  std::mt19937 random(10);
  std::uniform_real_distribution<double> jitter(-0.008, 0.008);
  std::vector<IntegrationFeature> squares;
  for (int i = 0; i < 200; ++i) squares.push_back(Square(jitter(random), jitter(random), 10));
  const IntegrationSettings settings = Settings(0.01, 1000);
  const auto first = Integrate(squares, settings);
  ASSERT_EQ(first.size(), squares.size());
  std::vector<IntegrationFeature> again = squares;
  for (size_t i = 0; i < again.size(); ++i) again[i].parts = first[i].parts;
  const auto second = Integrate(again, settings);
  for (size_t i = 0; i < second.size(); ++i) ASSERT_FALSE(second[i].changed) << "square " << i;
}

// Spokes of a star of 1000, 1.25 long from (250, 250), their outer ends 0.0079 apart (within the
// tolerance, 0.01); fuzzy, spoke i starts (0.001 (i mod 4), 0.001 (i mod 3)) off the centre. As one
// road of 1000 parts, as 1000 roads, or as 1000 parcels (wedges from the start to the spoke's outer
// end and the fifth one's after it).
std::vector<IntegrationFeature> StarOfSpokes(bool fuzzy, IntegrationShape shape, bool oneFeature) {
  constexpr int kSpokes = 1000;
  const auto outer = [](int i) {
    return XY{250 + 1.25 * std::cos(2 * M_PI * i / kSpokes), 250 + 1.25 * std::sin(2 * M_PI * i / kSpokes)};
  };
  std::vector<IntegrationFeature> features;
  for (int i = 0; i < kSpokes; ++i) {
    const XY start{250 + (fuzzy ? 0.001 * (i % 4) : 0), 250 + (fuzzy ? 0.001 * (i % 3) : 0)};
    const auto part = shape == IntegrationShape::kLines ? Path({start, outer(i)})
                                                          : Path({start, outer(i), outer(i + 5), start});
    if (oneFeature && !features.empty()) features[0].parts.push_back(part);
    else features.push_back({shape, 0, 1.0, {part}});
  }
  return features;
}

// Spokes that leave points within the tolerance of each other, rather than one point, cross each
// other far out, where neighbours lie within the tolerance of each other. Their starts merge into one
// point in the first pass, and they settle as the star whose spokes meet at one point does: the same
// outer vertices, nothing put in. Their crossings, put on both spokes, used to lie off both once the
// starts had merged and be crossed again pass after pass: the road of 1000 parts grew to 32,000
// vertices and answered kUnsettled after 32 passes (seconds); 1000 roads kept such vertices.
TEST(FeatureIntegration, SpokesLeavingPointsWithinTheToleranceSettleAsAStar) {
  const IntegrationSettings settings = Settings(0.01, 1000);
  for (const auto& [shape, oneFeature] : {std::pair{IntegrationShape::kLines, true},
                                         {IntegrationShape::kLines, false}, {IntegrationShape::kPolygon, false}}) {
    SCOPED_TRACE(std::string(shape == IntegrationShape::kLines ? "roads" : "parcels") + (oneFeature ? ", one" : ""));
    const std::vector<IntegratedFeature> star = Integrate(StarOfSpokes(false, shape, oneFeature), settings);
    const std::vector<IntegratedFeature> fuzzy = Integrate(StarOfSpokes(true, shape, oneFeature), settings);
    EXPECT_EQ(fuzzy.size(), star.size());
    if (fuzzy.size() != star.size() || fuzzy[0].parts.empty()) continue;
    const IntegrationVertex centre = fuzzy[0].parts[0][0];
    EXPECT_LE(std::hypot(centre.x - 250, centre.y - 250), 0.01);
    for (size_t f = 0; f < star.size(); ++f) {
      ASSERT_EQ(fuzzy[f].parts.size(), star[f].parts.size()) << "feature " << f;
      for (size_t p = 0; p < star[f].parts.size(); ++p) {
        const auto &settled = fuzzy[f].parts[p], &exact = star[f].parts[p];
        ASSERT_EQ(settled.size(), exact.size()) << "feature " << f << ", part " << p;
        for (size_t i = 0; i < exact.size(); ++i) {
          const bool start = exact[i].x == 250 && exact[i].y == 250;
          ASSERT_EQ(settled[i].x, start ? centre.x : exact[i].x) << "feature " << f << ", part " << p << ", " << i;
          ASSERT_EQ(settled[i].y, start ? centre.y : exact[i].y) << "feature " << f << ", part " << p << ", " << i;
        }
      }
    }
  }
}

namespace dense {

// Random scenes at scale `scale` (coordinates and tolerance alike), on a grid of step
// `tolerance / 50` from a false origin well off the scene: fans of 8 to 30 spokes leaving points
// within the tolerance of each other (kind 0), zig-zags stepping by less than the tolerance (a
// line, a ring and a copy of each; 1), crowds of near copies of a line or a square, their vertices
// moved at random by up to 0.8 times the tolerance (2), combs of teeth narrower than the tolerance
// and their copy moved by up to it (3), sparse scenes of lines, triangles and points (4), and near
// misses: a thin triangle and lines ending a few grid steps off it (5).
struct Scene {
  std::vector<IntegrationFeature> features;
  IntegrationSettings settings;
};

Scene RandomScene(std::mt19937& random, int kind, double scale) {
  const double tolerance = 0.01 * scale, x0 = 3000 * scale, y0 = -2000 * scale;
  std::uniform_real_distribution<double> unit(0, 1);
  const auto jitter = [&](double by) { return (2 * unit(random) - 1) * by * tolerance; };
  Scene scene;
  scene.settings = Settings(tolerance, 50 / tolerance, {x0 - 100 * scale, y0 - 100 * scale},
                            {x0 + 100 * scale, y0 + 100 * scale});
  scene.settings.grid.falseX = x0 - 1e4 * scale, scene.settings.grid.falseY = y0 - 1e4 * scale;
  const auto vertex = [&](double x, double y) { return IntegrationVertex{x0 + x * scale, y0 + y * scale, kNaN, kNaN}; };
  if (kind == 0) {
    const int spokes = 8 + int(random() % 23);
    const double length = 0.5 + 2 * unit(random), span = 2 * M_PI * (0.1 + 0.9 * unit(random));
    const bool oneFeature = random() % 2;
    for (int i = 0; i < spokes; ++i) {
      const double a = span * i / spokes;
      std::vector<IntegrationVertex> spoke = {
          vertex(jitter(0.6) / scale, jitter(0.6) / scale),
          vertex(length * std::cos(a) + jitter(0.3) / scale, length * std::sin(a) + jitter(0.3) / scale)};
      if (oneFeature && !scene.features.empty()) scene.features[0].parts.push_back(spoke);
      else scene.features.push_back({IntegrationShape::kLines, int32_t(random() % 2), 1.0, {spoke}});
    }
  } else if (kind == 1) {
    const int steps = 12 + int(random() % 29);
    const double step = 0.01 * (0.2 + 0.7 * unit(random)), height = 0.02 + unit(random);
    std::vector<IntegrationVertex> zigzag;
    for (int i = 0; i < steps; ++i) zigzag.push_back(vertex(step * i + jitter(0.1) / scale, i % 2 ? height : 0));
    for (int copy = 0; copy < 2; ++copy) {
      scene.features.push_back({IntegrationShape::kLines, copy, 1.0, {zigzag}});
      std::vector<IntegrationVertex> ring = zigzag;
      ring.push_back(ring.front());
      scene.features.push_back({IntegrationShape::kPolygon, copy, 1.0, {ring}});
      for (IntegrationVertex& v : zigzag) v.x += jitter(0.5), v.y += jitter(0.5);
    }
  } else if (kind == 3) {
    // A comb of teeth narrower than the tolerance and its copy moved by up to the tolerance.
    const int teeth = 5 + int(random() % 20);
    const double width = 0.01 * (0.3 + 0.6 * unit(random)), length = 0.05 + 0.5 * unit(random);
    std::vector<IntegrationVertex> ring = {vertex(0, 0)};
    for (int i = 0; i < teeth; ++i) {
      const double x = 2 * width * i;
      ring.insert(ring.end(), {vertex(x, length), vertex(x + width, length), vertex(x + width, 0.01)});
    }
    ring.insert(ring.end(), {vertex(2 * width * teeth, -0.05), vertex(0, -0.05), vertex(0, 0)});
    const double dx = jitter(1), dy = jitter(1);
    for (int copy = 0; copy < 2; ++copy) {
      scene.features.push_back({IntegrationShape::kPolygon, copy, 1.0, {ring}});
      for (IntegrationVertex& v : ring) v.x += dx, v.y += dy;
    }
  } else if (kind == 4) {
    // Sparse: lines, triangles and points strewn over a square of 2 units.
    const auto anywhere = [&] { return vertex(2 * unit(random), 2 * unit(random)); };
    for (int i = 0; i < 30; ++i) {
      const int32_t rank = int32_t(random() % 3);
      if (i % 3 == 0) {
        scene.features.push_back({IntegrationShape::kPoints, rank, 1.0, {{anywhere()}}});
      } else if (i % 3 == 1) {
        scene.features.push_back({IntegrationShape::kLines, rank, 1.0, {{anywhere(), anywhere(), anywhere()}}});
      } else {
        const IntegrationVertex a = anywhere();
        scene.features.push_back({IntegrationShape::kPolygon, rank, 1.0, {{a, anywhere(), anywhere(), a}}});
      }
    }
  } else if (kind == 5) {
    // Near misses: a thin triangle as a ring and as a line, the line's path moved by 0.8 to 1.4
    // tolerances, and lines ending within a few grid steps of the triangle's sides.
    const auto corner = [&] { return XY{2 * unit(random), 2 * unit(random)}; };
    const auto add = [&](IntegrationShape shape, const std::vector<XY>& path, XY by) {
      std::vector<IntegrationVertex> part;
      for (const XY& p : path) part.push_back(vertex(p.x + by.x, p.y + by.y));
      scene.features.push_back({shape, int32_t(random() % 2), 1.0, {part}});
    };
    const XY a = corner(), b = corner(), c{b.x + 0.1 * unit(random), b.y + 0.1 * unit(random)};
    const double by = (0.8 + 0.6 * unit(random)) * tolerance / scale, angle = 2 * M_PI * unit(random);
    add(IntegrationShape::kPolygon, {a, b, c, a}, {0, 0});
    add(IntegrationShape::kLines, {a, b, c, a}, {0, 0});
    add(IntegrationShape::kLines, {a, b, c}, {by * std::cos(angle), by * std::sin(angle)});
    for (int i = 0; i < 4; ++i) {
      const XY from = i % 2 ? a : b, to = i % 2 ? b : c;
      const double t = unit(random), off = (2 * unit(random) - 1) * 3 / scene.settings.grid.units / scale;
      const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
      const XY end{from.x + t * dx - off * dy / length, from.y + t * dy + off * dx / length};
      add(IntegrationShape::kLines, {end, {end.x + unit(random) - 0.5, end.y + unit(random) - 0.5}}, {0, 0});
    }
  } else {
    const int copies = 3 + int(random() % 6), vertices = 4 + int(random() % 5);
    const bool square = random() % 2;
    std::vector<XY> shape;
    for (int i = 0; i < vertices && !square; ++i) shape.push_back({0.05 * i, 0.3 * std::sin(0.7 * i) + 0.02 * unit(random)});
    if (square) shape = {{0, 0}, {0, 0.5}, {0.5, 0.5}, {0.5, 0}};
    for (int c = 0; c < copies; ++c) {
      std::vector<IntegrationVertex> part;
      for (const XY& p : shape) part.push_back(vertex(p.x + jitter(0.8) / scale, p.y + jitter(0.8) / scale));
      if (square) part.push_back(part.front());
      scene.features.push_back({square ? IntegrationShape::kPolygon : IntegrationShape::kLines, int32_t(random() % 3),
                                1.0 + c % 3, {part}});
    }
  }
  return scene;
}

}  // namespace dense

// The pairs of vertices of `out` at two places within `tolerance` of each other.
size_t PlacesWithinTheTolerance(const std::vector<IntegratedFeature>& out, double tolerance) {
  std::vector<XY> places;
  for (const auto& f : out)
    for (const auto& part : f.parts)
      for (const IntegrationVertex& v : part) places.push_back({v.x, v.y});
  std::sort(places.begin(), places.end(), [](const XY& a, const XY& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  size_t pairs = 0;
  for (size_t i = 0; i < places.size(); ++i)
    for (size_t j = i + 1; j < places.size() && places[j].x - places[i].x <= tolerance; ++j)
      if ((places[i].x != places[j].x || places[i].y != places[j].y) &&
          std::hypot(places[i].x - places[j].x, places[i].y - places[j].y) <= tolerance)
        ++pairs;
  return pairs;
}

// Dense scenes settle, each vertex within MoveBound of where it was (crowds used to move vertices
// farther, as clusters in a chain moved toward each other pass after pass; fans and zig-zags used
// not to settle), and leave no two vertices within the tolerance of each other but at one place.
TEST(FeatureIntegration, DenseScenesSettleWithinTheTolerance) {
  std::mt19937 random(2026);
  for (int n = 0; n < 240; ++n) {
    const int kind = n % 3;
    const double scale = std::pow(10.0, double(n % 7) - 1);
    const dense::Scene scene = dense::RandomScene(random, kind, scale);
    SCOPED_TRACE("scene " + std::to_string(n) + ", kind " + std::to_string(kind) + ", scale " + std::to_string(scale));
    std::vector<IntegratedFeature> out;
    ASSERT_EQ(topoengine::IntegrateFeatures(scene.features, scene.settings, out), IntegrationResult::kOk);
    EXPECT_LE(FarthestMove(scene.features, out), topoengine::MoveBound(scene.settings));
    EXPECT_EQ(PlacesWithinTheTolerance(out, scene.settings.tolerance), 0u);
  }
}

// Every vertex the integration writes lies within MoveBound of its own feature's input linework,
// and every input vertex keeps a vertex of its feature within MoveBound, checked by GEOS over
// random scenes of every kind at extents from 1e-4 to 1e6 (a polygon part goes only where its
// vertices gather within the tolerance). The passes used to drag vertices along: a line crossing a
// zig-zag was pulled along it by the crossings merging on it, pass after pass, and clusters drifting
// in a chain toward each other carried vertices up to twice the tolerance from their input.
TEST(FeatureIntegration, EveryVertexStaysWithinReachOfItsOwnInput) {
  using Point = test_support::GeosRoad::Point;
  using Part = test_support::GeosRoad::Part;
  const auto parts = [](const std::vector<std::vector<IntegrationVertex>>& from) {
    std::vector<Part> made;
    for (const auto& part : from) {
      Part& p = made.emplace_back();
      for (const IntegrationVertex& v : part) p.emplace_back(v.x, v.y);
    }
    return made;
  };
  test_support::GeosRoad geos;
  std::mt19937 random(103);
  for (int n = 0; n < 300; ++n) {
    const int kind = n % 5;
    const double scale = std::pow(10.0, double(n % 11) - 4);
    const dense::Scene scene = dense::RandomScene(random, kind, scale);
    SCOPED_TRACE("scene " + std::to_string(n) + ", kind " + std::to_string(kind) + ", scale " + std::to_string(scale));
    std::vector<IntegratedFeature> out;
    ASSERT_EQ(topoengine::IntegrateFeatures(scene.features, scene.settings, out), IntegrationResult::kOk);
    const double reach = topoengine::MoveBound(scene.settings);
    for (size_t f = 0; f < out.size(); ++f) {
      if (out[f].collapsed) continue;
      const std::vector<Part> input = parts(scene.features[f].parts), output = parts(out[f].parts);
      std::vector<Part> vertices;
      for (const Part& part : output)
        for (const Point& v : part) {
          vertices.push_back({v});
          ASSERT_LE(geos.DistanceTo(v, input), reach) << "feature " << f << " writes " << v.first << " " << v.second;
        }
      for (const Part& part : input)
        for (const Point& v : part)
          ASSERT_LE(geos.DistanceTo(v, vertices), reach) << "feature " << f << " loses " << v.first << " " << v.second;
    }
  }
}

// Spokes leaving points within the tolerance of each other, each of two vertices, whose passes do
// not settle: what the restart's passes leave near the spokes meets them without a near miss, and
// a second integration changes nothing. Their places stepped from spoke to spoke toward the centre,
// a meeting at a time, a place within the tolerance of the next spoke after each (the fan of 13),
// or stayed where three places pairwise just beyond the tolerance each lay within it of the spoke
// joining the other two (the fan of 9: they meet, all three, at one place), or where a place in the
// narrow wedge between two spokes from one place could neither reach them nor get clear of them
// (the fan of 11: the spoke bends off it; the fan of 14: with no room to bend off beyond the
// tolerance of every place, the spoke bends through the nearest place).
TEST(FeatureIntegration, FansMeetTheirSpokesWithoutANearMiss) {
  struct Spoke {
    int32_t rank;
    XY from, to;
  };
  const std::vector<Spoke> fans[] = {
      {{1, {2999.9949136897003, -1999.9967540115745}, {3000.6683667520451, -1999.9984466093169}},
       {1, {3000.0038274847861, -1999.9952006695344}, {3000.6640742848717, -1999.923649730875}},
       {1, {3000.0018622110169, -2000.0056393523239}, {3000.3648297073605, -1999.4394879463925}},
       {0, {2999.9956746978628, -1999.9946250940754}, {3000.3009209768697, -1999.4032719609074}},
       {0, {2999.9990579047867, -1999.9979925893153}, {3000.0180144732017, -1999.3332108287227}},
       {0, {2999.9964917347957, -2000.0044040364894}, {2999.8720471321731, -1999.3450018067495}},
       {0, {2999.9947604088165, -1999.9967495428441}, {2999.7275751760599, -1999.3882408241243}},
       {1, {3000.0059846492513, -2000.0036708979351}, {2999.6609096362972, -1999.4216190336504}},
       {1, {2999.9950281859124, -2000.0003675189128}, {2999.6042665098953, -1999.4649089514489}},
       {0, {3000.0031730489841, -1999.996147170679}, {2999.5466824613322, -1999.5121288238508}},
       {0, {2999.9979243228236, -2000.0026121224569}, {2999.4967532252176, -1999.5596557942099}},
       {0, {3000.002135688525, -2000.0025309680334}, {2999.3791476877946, -1999.7535518791983}},
       {1, {3000.003245769868, -2000.0030388242251}, {2999.3539711539252, -1999.8192699993997}}},
      {{1, {2999.9999408258518, -2000.0052025872064}, {3000.8367381301287, -2000.0028766558607}},
       {1, {3000.0036603177514, -2000.0049912237801}, {3000.7974033942787, -1999.7517266409038}},
       {1, {3000.0047037858862, -1999.9950941290747}, {3000.7728436547909, -1999.6886114490371}},
       {1, {2999.9946571617097, -1999.9954909474166}, {3000.2346427990146, -1999.1987982757673}},
       {1, {3000.0029198223624, -2000.003755911395}, {3000.1741131515601, -1999.1835121998874}},
       {0, {3000.005524196069, -1999.9980459928013}, {3000.1100336005834, -1999.1710659706469}},
       {0, {3000.0059349082744, -1999.9963073122485}, {3000.0487751108676, -1999.1672721490484}},
       {1, {3000.0032996872369, -1999.9996031825294}, {2999.9805253665718, -1999.1649405247181}},
       {1, {2999.9964922737313, -2000.0018880484122}, {2999.9172631918968, -1999.1697933010037}}},
      {{1, {2999.9999247520454, -2000.0039257696683}, {3001.3697942590834, -1999.9990911902485}},
       {1, {2999.9992328430785, -2000.000461039755}, {3001.331347007422, -1999.6596642396623}},
       {1, {3000.00061302437, -1999.9971459640687}, {3001.314378865866, -1999.6041537751728}},
       {1, {2999.9955986541595, -1999.99423141711}, {3001.29234124061, -1999.5481218162913}},
       {0, {3000.0047878768933, -2000.005004397807}, {3001.272122610418, -1999.4939458123145}},
       {1, {3000.0025933851957, -2000.0050131462783}, {3001.2536104898563, -1999.442129483554}},
       {1, {2999.999963093321, -2000.0010271576068}, {3001.2263624870943, -1999.3868048748518}},
       {1, {2999.998087754573, -1999.998575837839}, {3001.200648210815, -1999.3382742839435}},
       {1, {2999.9968824642015, -1999.9992746268263}, {3001.174406340781, -1999.2878764924744}},
       {0, {3000.005593416349, -2000.0034683592949}, {3001.1415508528967, -1999.2377519705296}},
       {0, {2999.99594792639, -1999.995809385387}, {3001.036517968698, -1999.0973836392457}}},
      {{1, {2999.994419543119, -1999.9987071726619}, {3000.8941094436423, -2000.0022943448337}},
       {1, {3000.004585974564, -2000.003402799318}, {3000.8885648386445, -1999.8923962369695}},
       {0, {3000.0019392344475, -2000.0059374331179}, {3000.8809997188405, -1999.8390159658882}},
       {1, {2999.9962754079115, -1999.994390961706}, {3000.87502649809, -1999.8142497745569}},
       {0, {3000.003799820181, -1999.9966769639022}, {3000.8535195841714, -1999.7363167383066}},
       {0, {2999.999828476384, -1999.995895283583}, {3000.8470058677503, -1999.7114709782977}},
       {1, {3000.0034852591252, -1999.9961054920743}, {3000.825201493144, -1999.6670607065691}},
       {0, {2999.9967902037356, -1999.9979477061072}, {3000.8158151243215, -1999.6420827436239}},
       {1, {3000.0049745407628, -2000.0032451844113}, {3000.8042347414357, -1999.6169254521471}},
       {0, {3000.005359501961, -2000.0047147359983}, {3000.797246905123, -1999.5942833584106}},
       {1, {2999.9972616828272, -2000.0057381354068}, {3000.7816153096987, -1999.5669067405495}},
       {0, {2999.994657265021, -1999.9980844861302}, {3000.7547516293403, -1999.5214888463397}},
       {0, {3000.0036883083044, -2000.0000071702793}, {3000.7258110272355, -1999.4763668748046}},
       {1, {2999.9996959100376, -1999.9986219021423}, {3000.7122349522538, -1999.4549160269623}}},
  };
  IntegrationSettings settings = Settings(0.01, 5000, {2900, -2100}, {3100, -1900});
  settings.grid.falseX = -7000, settings.grid.falseY = -12000;
  test_support::GeosRoad geos;
  for (const auto& fan : fans) {
    SCOPED_TRACE("fan of " + std::to_string(fan.size()));
    std::vector<IntegrationFeature> features;
    for (const Spoke& spoke : fan) features.push_back(Line({spoke.from, spoke.to}, spoke.rank));
    std::vector<IntegratedFeature> out;
    ASSERT_EQ(topoengine::IntegrateFeatures(features, settings, out), IntegrationResult::kOk);
    std::vector<test_support::GeosRoad::Part> lines;
    for (const IntegratedFeature& f : out)
      for (const auto& part : f.parts) {
        lines.emplace_back();
        for (const IntegrationVertex& v : part) lines.back().emplace_back(v.x, v.y);
      }
    EXPECT_EQ(geos.NearMiss(lines, settings.tolerance), "");
    EXPECT_LE(FarthestMove(features, out), topoengine::MoveBound(settings));
    for (size_t f = 0; f < features.size(); ++f) features[f].parts = out[f].parts;
    std::vector<IntegratedFeature> again;
    ASSERT_EQ(topoengine::IntegrateFeatures(features, settings, again), IntegrationResult::kOk);
    for (size_t f = 0; f < again.size(); ++f) EXPECT_FALSE(again[f].changed) << "feature " << f;
  }
}

// Integrates `count` random scenes from `seed` (scene n of kind n % kinds; those before `from` made
// but passed over) and checks that no near miss of a line is left and that a second integration
// changes no line or point.
void ExpectNoNearMissOfALine(uint32_t seed, int count, int kinds, int from = 0) {
  test_support::GeosRoad geos;
  std::mt19937 random(seed);
  int nearMisses = 0, changedAgain = 0;
  for (int n = 0; n < count; ++n) {
    const int kind = n % kinds;
    const double scale = std::pow(10.0, double(n % 9) - 3);
    const dense::Scene scene = dense::RandomScene(random, kind, scale);
    if (n < from) continue;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", scene " + std::to_string(n) + ", kind " + std::to_string(kind) +
                 ", scale " + std::to_string(scale));
    std::vector<IntegratedFeature> out;
    ASSERT_EQ(topoengine::IntegrateFeatures(scene.features, scene.settings, out), IntegrationResult::kOk);
    std::vector<test_support::GeosRoad::Part> lines, rings;
    for (size_t f = 0; f < out.size(); ++f)
      for (const auto& part : out[f].parts) {
        auto& to = scene.features[f].shape == IntegrationShape::kPolygon ? rings : lines;
        to.emplace_back();
        for (const IntegrationVertex& v : part) to.back().emplace_back(v.x, v.y);
      }
    const size_t firstRing = lines.size();
    lines.insert(lines.end(), rings.begin(), rings.end());
    const std::string miss = geos.NearMiss(lines, scene.settings.tolerance, firstRing);
    EXPECT_EQ(miss, "");
    nearMisses += !miss.empty();
    std::vector<IntegrationFeature> again = scene.features;
    for (size_t f = 0; f < again.size(); ++f) again[f].parts = out[f].parts;
    std::vector<IntegratedFeature> second;
    ASSERT_EQ(topoengine::IntegrateFeatures(again, scene.settings, second), IntegrationResult::kOk);
    bool changed = false;
    for (size_t f = 0; f < second.size(); ++f) {
      if (scene.features[f].shape == IntegrationShape::kPolygon) continue;
      EXPECT_FALSE(second[f].changed) << "feature " << f;
      changed = changed || second[f].changed;
    }
    changedAgain += changed;
  }
  if (nearMisses || changedAgain)
    ADD_FAILURE() << "seed " << seed << ": near misses left in " << nearMisses << " scenes, changed again in "
                  << changedAgain;
}

// After the integration no vertex of a line or a point lies within the tolerance of another vertex
// unless they are one, nor within it of a segment it is not an end of, nor a vertex within it of a
// line's segment, by GEOS's distances, and integrating the result again changes no line or point:
// over random scenes of every kind (fans, zig-zags, crowds, combs, sparse lines and polygons, near
// misses) at extents from 1e-3 to 1e5. (What lies between rings alone, or between a ring's own
// vertices and segments, is passed over: a polygon's tip narrower than the tolerance keeps its
// sides apart.) The passes left a place near a segment whose source may not reach it, or whose
// source segment took it once already, and a path's vertex near its own next but one segment; the
// restart's meetings left places near the spokes of fans (most often in fans alone, the second set),
// and places in the wedge between two spokes that could neither reach them nor get clear (the third).
// In a zig-zag of the last, lines passing through a ring's corner crossed the ring's next but one
// segment near it when the passes started again: the crossing was left (the corner keeps off that
// segment), the segment then crossed another of the ring's near the corner, and a second
// integration put that crossing in and merged it with the corner, moving the lines.
// Each set of scenes is a test of its own, the long ones cut into stretches, so that the shards of
// the test program share them out.
struct LineScenes {
  uint32_t seed;
  int count, kinds, from;
};

class NoNearMissOfALine : public testing::TestWithParam<LineScenes> {};

TEST_P(NoNearMissOfALine, IsLeft) {
  const LineScenes& s = GetParam();
  ExpectNoNearMissOfALine(s.seed, s.count, s.kinds, s.from);
}

INSTANTIATE_TEST_SUITE_P(FeatureIntegration, NoNearMissOfALine,
                         testing::Values(LineScenes{4103, 48, 6, 0}, LineScenes{4103, 96, 6, 48},
                                         LineScenes{4103, 144, 6, 96}, LineScenes{4103, 192, 6, 144},
                                         LineScenes{4103, 216, 6, 192}, LineScenes{4103, 240, 6, 216},
                                         LineScenes{4103, 288, 6, 240},
                                         LineScenes{1, 40, 1, 0}, LineScenes{10, 17, 1, 0},
                                         LineScenes{7, 170, 6, 0}, LineScenes{7, 340, 6, 170},
                                         LineScenes{7, 510, 6, 340}, LineScenes{7, 680, 6, 510},
                                         LineScenes{8, 710, 6, 709}));

}  // namespace
