#include "topoengine/segment_sides.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

// The side of a point, where SideOfLine tells one, is GEOS's orientation of it, and two segments
// SegmentsSurelyApart settles never meet by GEOS: over segments on a small grid (sharing ends,
// touching, crossing and lying on one line by the hundred) and nearly on one line, at every scale
// from subnormal numbers to products beyond the double range, and far from the origin.
TEST(SegmentSides, TellOnlyWhatGeosFinds) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::mt19937 random(17);
  const struct {
    double scale, offset;
    bool settles;  // whether the cross products stay normal numbers, so that the test settles pairs
  } scales[] = {{1, 0, true},      {1e-310, 0, false}, {1e-300, 0, false}, {1e-160, 1e-150, false},
                {1e150, 0, true},  {1e160, 0, false},  {1e300, 0, false},  {1, 1e6, true},
                {1e-9, 1e6, true}, {3.7, -2.5e8, true}};
  for (const auto& [scale, offset, settles] : scales) {
    size_t told = 0;
    for (int k = 0; k < 20000; ++k) {
      std::array<double, 8> c;
      for (double& v : c) v = offset + scale * double(random() % 7);
      // Every fourth pair nearly on one line: b's ends a few units in the last place off a's.
      if (k % 4 == 0)
        for (int i : {4, 5}) c[i] = std::nextafter(c[i - 4], c[i - 4] + double(random() % 3) - 1);
      const auto& [ax0, ay0, ax1, ay1, bx0, by0, bx1, by1] = c;
      const int side = topoengine::SideOfLine(ax0, ay0, ax1, ay1, bx0, by0);
      if (side != 0) {
        EXPECT_EQ(side, GEOSOrientationIndex_r(h, ax0, ay0, ax1, ay1, bx0, by0)) << scale << " " << k;
      }
      if (!topoengine::SegmentsSurelyApart(ax0, ay0, ax1, ay1, bx0, by0, bx1, by1)) continue;
      ++told;
      double x, y;
      EXPECT_EQ(GEOSSegmentIntersection_r(h, ax0, ay0, ax1, ay1, bx0, by0, bx1, by1, &x, &y), -1) << scale << " " << k;
    }
    if (settles) {
      EXPECT_GT(told, 2000u) << scale;
    }
  }
  GEOS_finish_r(h);
}

// A point SurelyFartherFromLine puts beyond a reach is farther than it from the segment by GEOS's
// distance, over points within a few reaches of segments on a small grid, at every scale from
// subnormal numbers to 1e100 and far from the origin, the reach near the distance by a few units in
// the last place.
TEST(SegmentSides, FartherFromALineOnlyWhereGeosMeasuresIt) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::mt19937 random(23);
  const struct {
    double scale, offset;
    bool settles;  // whether the cross products stay normal numbers, so that the test settles points
  } scales[] = {{1, 0, true}, {1e-310, 0, false}, {1e-160, 1e-150, false}, {1e100, 0, true}, {1e-3, 1e6, true},
                {7, -3e9, true}};
  for (const auto& [scale, offset, settles] : scales) {
    size_t told = 0;
    for (int k = 0; k < 5000; ++k) {
      std::array<double, 6> c;
      for (double& v : c) v = offset + scale * double(random() % 7);
      const auto& [x0, y0, x1, y1, x, y] = c;
      GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h, 2, 2);
      GEOSCoordSeq_setXY_r(h, sequence, 0, x0, y0);
      GEOSCoordSeq_setXY_r(h, sequence, 1, x1, y1);
      GEOSGeometry *line = GEOSGeom_createLineString_r(h, sequence), *point = GEOSGeom_createPointFromXY_r(h, x, y);
      double distance;
      ASSERT_EQ(GEOSDistance_r(h, line, point, &distance), 1);
      GEOSGeom_destroy_r(h, line), GEOSGeom_destroy_r(h, point);
      const double reach = k % 2 ? distance * double(random() % 4) / 3 : std::nextafter(distance, 0.0);
      if (!topoengine::SurelyFartherFromLine(x0, y0, x1, y1, x, y, reach)) continue;
      ++told;
      EXPECT_GT(distance, reach) << scale << " " << k;
    }
    if (settles) {
      EXPECT_GT(told, 100u) << scale;
    }
  }
  GEOS_finish_r(h);
}

}  // namespace
