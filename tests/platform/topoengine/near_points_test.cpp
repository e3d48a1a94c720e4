#include "topoengine/near_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using NearPoint = std::pair<double, double>;

// Points added and asked one after the other, around places at every scale (and at 0, where -0
// and 0 meet), with reaches from 0 through ones too small for exact cell numbers to ones whose
// cells overflow: each answer as every point tried with the same distance.
TEST(NearPoints, AnswersAsEveryPointTried) {
  std::mt19937 random(99);
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (const double scale : {0.0, 1e-300, 1e-3, 1.0, 1e7, 1e300}) {
    for (const double reach : {0.0, tiny, 1e-20, 1e-3, 0.5, 3.0, 1e300}) {
      const double unit = reach > 0 && std::isfinite(reach * 8) ? reach : 1e-3;
      topoengine::NearPoints near(reach);
      std::vector<NearPoint> added;
      std::uniform_int_distribution<int> step(-12, 12);
      for (int i = 0; i < 600; ++i) {
        // Steps of a quarter of the reach, some of a 3-4-5 triangle (at exactly the reach).
        const double x = scale + unit * step(random) / 4, y = -scale + unit * step(random) / (i % 3 ? 4 : 5);
        const NearPoint p{i % 7 ? x : -0.0 * x, y};
        bool expected = false;
        for (const NearPoint& a : added) expected = expected || std::hypot(a.first - p.first, a.second - p.second) <= reach;
        ASSERT_EQ(near.AnyWithin(p.first, p.second), expected)
            << "scale " << scale << ", reach " << reach << ", point " << i << " (" << p.first << ", " << p.second << ")";
        if (random() % 2) near.Add(p.first, p.second), added.push_back(p);
      }
    }
  }
}

}  // namespace
