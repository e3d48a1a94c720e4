#include "topoengine/simple_polygons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "test_support/geos_road.h"
#include "topoengine/validation_pass.h"

namespace simple_polygons_test {

using topoengine::IntegratedFeature;
using topoengine::IntegrationResult;
using topoengine::IntegrationVertex;
using topoengine::XYGrid;
using XY = std::pair<double, double>;
using Ring = std::vector<XY>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An integrated polygon of closed `rings`, each segment's source its start vertex's index over all
// rings, each vertex's Z that index too.
IntegratedFeature Polygon(const std::vector<Ring>& rings) {
  IntegratedFeature polygon;
  polygon.changed = true;
  int32_t index = 0;
  for (const Ring& ring : rings) {
    auto& part = polygon.parts.emplace_back();
    auto& sources = polygon.sourceSegments.emplace_back();
    for (size_t i = 0; i < ring.size(); ++i, ++index) {
      part.push_back({ring[i].first, ring[i].second, double(index), kNaN});
      if (i + 1 < ring.size()) sources.push_back(index);
    }
  }
  return polygon;
}

// `polygon` simplified on a grid of `units` per unit, with the tolerance (none: no loop goes) and
// the polygon as first given (none: `polygon`).
IntegratedFeature Simplified(IntegratedFeature polygon, double units = 1, double tolerance = 0,
                             const std::vector<Ring>& given = {}) {
  const auto as_given = given.empty() ? polygon.parts : Polygon(given).parts;
  EXPECT_EQ(topoengine::SimplifyIntegratedPolygon({tolerance, XYGrid{0, 0, units}, {}}, as_given, polygon),
            IntegrationResult::kOk);
  return polygon;
}

// GEOS's reading of the polygon as stored.
test_support::GeosRoad::PolygonReading Read(const IntegratedFeature& polygon) {
  std::vector<test_support::GeosRoad::Part> rings;
  for (const auto& ring : polygon.parts) {
    auto& part = rings.emplace_back();
    for (const IntegrationVertex& v : ring) part.emplace_back(v.x, v.y);
  }
  return test_support::GeosRoad().StoredPolygon(rings);
}

std::vector<XY> Vertices(const IntegratedFeature& polygon) {
  std::vector<XY> vertices;
  for (const auto& ring : polygon.parts)
    for (const IntegrationVertex& v : ring) vertices.emplace_back(v.x, v.y);
  return vertices;
}

bool Holds(const IntegratedFeature& polygon, XY place) {
  const std::vector<XY> vertices = Vertices(polygon);
  return std::find(vertices.begin(), vertices.end(), place) != vertices.end();
}

// Rings the integration folds, on a grid of step 1 (or 0.5): each becomes valid, keeping every
// piece with width (its area) and losing what has none (the spike's tip), its vertices on the grid.
TEST(SimpleIntegratedPolygons, FoldedRingsBecomeTheirPiecesWithWidth) {
  struct Case {
    const char* what;
    std::vector<Ring> rings;
    double area;
    size_t rings_after;
    XY gone;  // a vertex that must go (none: far away)
    double units = 1;
  };
  const XY none{1e9, 1e9};
  const Case cases[] = {
      {"a tooth become a spike",
       {{{0, 0}, {0, 10}, {5, 10}, {5, 20}, {5, 10}, {10, 10}, {10, 0}, {0, 0}}}, 100, 1, {5, 20}},
      {"a spike from a corner, back along its side",
       {{{0, 0}, {0, 10}, {10, 10}, {10, 20}, {10, 5}, {10, 0}, {0, 0}}}, 100, 1, {10, 20}},
      {"a ring touching itself at a vertex",
       {{{0, 0}, {0, 5}, {5, 5}, {5, 10}, {10, 10}, {10, 5}, {5, 5}, {5, 0}, {0, 0}}}, 50, 2, none},
      {"a slit closed: the ring runs back along itself",
       {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 0}, {5, 8}, {5, 0}, {0, 0}}}, 100, 1, {5, 8}},
      {"a part 1.5 wide beyond a neck of no width",
       {{{0, 0}, {0, 10}, {10, 10}, {10, 5}, {20, 5}, {20, 6.5}, {30, 6.5}, {30, 5}, {20, 5}, {10, 5}, {10, 0}, {0, 0}}},
       115, 2, none, 2},
      {"a ring crossing itself at a grid point",
       {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}}, 50, 2, none},
      {"a ring crossing itself off the grid",
       {{{0, 0}, {10, 7}, {10, 0}, {0, 7}, {0, 0}}}, 35, 2, none},
      {"a hole along its shell's side",
       {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 0}, {5, 0}, {5, 4}, {2, 4}, {2, 0}}}, 88, 1, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IntegratedFeature before = Polygon(c.rings);
    ASSERT_FALSE(Read(before).valid);
    const IntegratedFeature after = Simplified(before, c.units);
    const auto reading = Read(after);
    EXPECT_TRUE(reading.valid);
    EXPECT_NEAR(reading.area, c.area, 1e-9 * c.area);
    EXPECT_EQ(after.parts.size(), c.rings_after);
    EXPECT_FALSE(Holds(after, c.gone));
    for (const auto& [x, y] : Vertices(after)) {
      EXPECT_EQ(std::round(x * c.units), x * c.units);
      EXPECT_EQ(std::round(y * c.units), y * c.units);
    }
    EXPECT_FALSE(after.collapsed);
  }
}

// A polygon valid as stored is left exactly as it is; one the integration turned over (a sliver
// whose ring now runs counter-clockwise) is turned back; a polygon of spikes alone collapses.
TEST(SimpleIntegratedPolygons, ValidPolygonsStayTurnedOnesTurnBackAndPolygonsWithoutWidthCollapse) {
  const IntegratedFeature valid = Polygon({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 2}}});
  const IntegratedFeature kept = Simplified(valid);
  EXPECT_EQ(Vertices(kept), Vertices(valid));
  EXPECT_EQ(kept.sourceSegments, valid.sourceSegments);

  const IntegratedFeature turned = Polygon({{{0, 0}, {10, 0}, {10, 1}, {0, 0}}});
  ASSERT_FALSE(Read(turned).valid);
  const auto reading = Read(Simplified(turned));
  EXPECT_TRUE(reading.valid);
  EXPECT_EQ(reading.area, 5);

  const IntegratedFeature spikes = Simplified(Polygon({{{0, 0}, {10, 0}, {0, 0}, {0, 10}, {0, 0}}}));
  EXPECT_TRUE(spikes.collapsed);
  EXPECT_TRUE(spikes.parts.empty());
}

// The validation's settling rounds go on while the simplification changes a polygon: a valid one
// left as it is and one that collapsed in an earlier round change nothing; a folded one made simple
// and one that collapses now do.
TEST(SimpleIntegratedPolygons, OnlyAPolygonTheSimplificationChangesCountsAsSimplified) {
  IntegratedFeature gone;
  gone.changed = gone.collapsed = true;
  const IntegratedFeature valid = Polygon({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}});
  const IntegratedFeature folded = Polygon({{{0, 0}, {0, 10}, {10, 10}, {10, 5}, {14, 5}, {10, 5}, {10, 0}, {0, 0}}});
  const IntegratedFeature spikes = Polygon({{{0, 0}, {10, 0}, {0, 0}, {0, 10}, {0, 0}}});
  topoengine::IntegrationFeature polygon;
  polygon.shape = topoengine::IntegrationShape::kPolygon;
  const std::vector<topoengine::IntegrationFeature> input(2, polygon);
  for (const auto& [other, counts] : std::vector<std::pair<IntegratedFeature, bool>>{
           {valid, false}, {folded, true}, {spikes, true}}) {
    std::vector<IntegratedFeature> integrated{gone, other};
    bool simplified = !counts;
    ASSERT_EQ(validation_pass_detail::SimplifyPolygons(input, {0, XYGrid{0, 0, 1}, {}}, integrated, &simplified),
              IntegrationResult::kOk);
    EXPECT_EQ(simplified, counts) << Vertices(other).size() << " vertices";
    EXPECT_TRUE(integrated[0].collapsed);
  }
}

// A loop that a ring pinches off at a vertex, narrower than the tolerance (1, on a grid of step
// 0.25): run again, the integration would join it to the ring. It goes as a collapse where the
// polygon as first given is that narrow there (here every given place near it keeps a vertex within
// the tolerance and a grid step), and stands as a ring of its own where it stands for a tooth wider
// than the tolerance.
TEST(SimpleIntegratedPolygons, ALoopPartedOffNarrowerThanTheToleranceGoesWhereTheGivenPolygonIsThatNarrow) {
  struct Case {
    const char* what;
    Ring ring, given;
    double area;
    size_t rings_after;
  };
  const Case cases[] = {
      {"a small loop near where it is pinched",
       {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {10.75, 5.25}, {11, 5}, {10, 5}, {10, 0}, {0, 0}},
       {{0, 0}, {0, 10}, {10, 10}, {10, 5.25}, {10.75, 5.25}, {11, 5}, {10, 5}, {10, 0}, {0, 0}},
       100, 1},
      {"a long loop standing for a tooth wider than the tolerance",
       {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {12.5, 5.5}, {15, 5.5}, {15, 5}, {12.5, 5}, {10, 5}, {10, 0}, {0, 0}},
       {{0, 0}, {0, 10}, {10, 10}, {10, 6}, {15, 6.25}, {15, 5}, {12.5, 5}, {10, 5}, {10, 0}, {0, 0}},
       101.875, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IntegratedFeature before = Polygon({c.ring});
    ASSERT_FALSE(Read(before).valid);
    const IntegratedFeature after = Simplified(before, 4, 1, {c.given});
    const auto reading = Read(after);
    EXPECT_TRUE(reading.valid);
    EXPECT_NEAR(reading.area, c.area, 1e-9 * c.area);
    EXPECT_EQ(after.parts.size(), c.rings_after);
    EXPECT_TRUE(Holds(after, {10, 5}));
  }
}

// A comb whose teeth the integration folded onto each other (tolerance 2, on a grid of step 1): the
// simplification puts in a crossing of two of its segments, rounded a grid step from the vertex
// (24, 6) that one of them starts at. Run again, the integration would merge the two; the crossing
// goes on that vertex instead, the polygon left valid.
TEST(SimpleIntegratedPolygons, ACrossingRoundedWithinTheToleranceOfAVertexGoesOnIt) {
  const Ring folded = {{3, 36},  {9, 32},  {30, 17}, {34, 13}, {30, 17}, {34, 13}, {28, 15}, {30, 10}, {26, 12},
                       {30, 10}, {25, 9},  {26, 12}, {30, 10}, {27, 7},  {25, 9},  {26, 12}, {27, 7},  {25, 9},
                       {24, 6},  {27, 7},  {25, 9},  {26, 2},  {24, 6},  {26, 2},  {24, 6},  {26, 2},  {21, 4},
                       {26, 2},  {21, 4},  {26, -1}, {19, 2},  {15, 5},  {2, 13},  {-1, 15}, {-3, 17}, {-6, 17},
                       {-7, 19}, {-4, 26}, {3, 36}};
  const Ring given = {{3, 36},  {30, 17}, {34, 13}, {29, 16}, {33, 12}, {28, 15}, {32, 11}, {27, 13}, {31, 10}, {26, 12},
                      {30, 8},  {25, 11}, {29, 7},  {24, 9},  {28, 6},  {23, 8},  {27, 4},  {23, 7},  {26, 3},  {22, 6},
                      {26, 2},  {21, 4},  {25, 1},  {20, 3},  {24, -1}, {19, 2},  {-8, 20}, {3, 36}};
  const IntegratedFeature after = Simplified(Polygon({folded}), 1, 2, {given});
  EXPECT_TRUE(Read(after).valid);
  EXPECT_TRUE(Holds(after, {24, 6}));
  EXPECT_FALSE(Holds(after, {25, 6}));
}

// Parcel A's tooth became a spike from a vertex of the side it shares with zone B. The spike goes,
// and A keeps every vertex of the side B has, so that the two still share it exactly; each segment
// kept keeps its source segment, each vertex its Z.
TEST(SimpleIntegratedPolygons, ASpikeGoesWithoutMovingASharedBoundary) {
  const IntegratedFeature parcel =
      Polygon({{{0, 0}, {0, 10}, {10, 10}, {10, 5}, {14, 5}, {10, 5}, {10, 2}, {10, 0}, {0, 0}}});
  const IntegratedFeature after = Simplified(parcel);
  ASSERT_TRUE(Read(after).valid);
  for (const XY& shared : {XY{10, 10}, XY{10, 5}, XY{10, 2}, XY{10, 0}}) EXPECT_TRUE(Holds(after, shared));
  ASSERT_EQ(after.parts.size(), 1u);
  const auto& ring = after.parts[0];
  ASSERT_EQ(after.sourceSegments[0].size() + 1, ring.size());
  const auto& input = parcel.parts[0];
  const auto input_z = [&](XY place) {
    for (const IntegrationVertex& v : input)
      if (XY{v.x, v.y} == place) return v.z;
    return kNaN;
  };
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const XY a{ring[i].x, ring[i].y}, b{ring[i + 1].x, ring[i + 1].y};
    int32_t source = -1;
    for (size_t k = 0; k + 1 < input.size(); ++k) {
      const XY c{input[k].x, input[k].y}, d{input[k + 1].x, input[k + 1].y};
      if ((a == c && b == d) || (a == d && b == c)) source = parcel.sourceSegments[0][k];
    }
    EXPECT_NE(source, -1);
    EXPECT_EQ(after.sourceSegments[0][i], source) << a.first << " " << a.second;
    EXPECT_EQ(ring[i].z, input_z(a));
  }
}

}  // namespace simple_polygons_test
