// Circular arcs (circular_arc.cpp): built through three points, measured, cut, reversed, bounded
// and densified.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "geometry/circular_arc.h"

namespace geometry_test {
namespace circular_arc_test {
namespace {

using geometry::CircularArc;
// Builds arcs through the two factories, Through and About, which answer a bool and fill an arc
// through a pointer, and compares what the arc then reports with values worked out by hand. Arc
// wraps Through for input that must succeed, and ExpectPoint compares coordinates. The sign of the
// sweep carries the direction throughout: positive is counter-clockwise, negative clockwise.
// Positions on an arc are given as distances along it from its start, not as angles, so on radius
// 2 a distance of pi is a quarter turn.
constexpr double pi = std::numbers::pi;
// About 0.7071, the cosine and sine of 45 degrees: {r2, r2} halves the first quadrant of the unit
// circle, and 2 * r2 does the same on radius 2.
const double r2 = std::sqrt(0.5);

// Uses EXPECT because ASSERT needs a function returning void; a refused build is recorded and the
// arc is still returned.
CircularArc Arc(WKSPoint from, WKSPoint through, WKSPoint to) {
  CircularArc arc;
  EXPECT_TRUE(CircularArc::Through(from, through, to, &arc));
  return arc;
}

void ExpectPoint(WKSPoint actual, WKSPoint expected) {
  EXPECT_NEAR(actual.X, expected.X, 1e-9);
  EXPECT_NEAR(actual.Y, expected.Y, 1e-9);
}

// The ends alone leave two arcs open, and the middle point picks one: (1, 0) to (-1, 0) sweeps pi
// by way of (0, 1) but -pi by way of (0, -1).
TEST(CircularArc, ThroughThreePoints) {
  const struct {
    const char* name;
    WKSPoint from, through, to;
    WKSPoint center;
    double radius, sweep;
    // Includes the extremes the arc passes between its given points: the arc about (5, 5) reaches
    // y = 7 at its top, though none of its three points lies there.
    WKSEnvelope bounds;
  } cases[] = {
      {"quarter, counter-clockwise", {1, 0}, {r2, r2}, {0, 1}, {0, 0}, 1, pi / 2, {0, 0, 1, 1}},
      {"quarter, clockwise", {0, 1}, {r2, r2}, {1, 0}, {0, 0}, 1, -pi / 2, {0, 0, 1, 1}},
      {"half over the top", {1, 0}, {0, 1}, {-1, 0}, {0, 0}, 1, pi, {-1, 0, 1, 1}},
      {"half under the bottom", {1, 0}, {0, -1}, {-1, 0}, {0, 0}, 1, -pi, {-1, -1, 1, 0}},
      {"three quarters about (5, 5)", {7, 5}, {3, 5}, {5, 3}, {5, 5}, 2, 3 * pi / 2, {3, 3, 7, 7}},
      {"small, through the far side", {1, 0}, {-1, 0}, {r2, -r2}, {0, 0}, 1, 7 * pi / 4, {-1, -1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CircularArc arc = Arc(c.from, c.through, c.to);
    ExpectPoint(arc.Center(), c.center);
    EXPECT_NEAR(arc.Radius(), c.radius, 1e-12);
    EXPECT_NEAR(arc.Sweep(), c.sweep, 1e-12);
    EXPECT_NEAR(arc.Length(), c.radius * std::fabs(c.sweep), 1e-12);
    // Curvature takes the sign of the sweep while length drops it: radius 2 with sweep 3 pi / 2
    // gives curvature 0.5 and length 3 pi.
    EXPECT_NEAR(arc.Curvature(), (c.sweep > 0 ? 1 : -1) / c.radius, 1e-12);
    ExpectPoint(arc.From(), c.from);
    ExpectPoint(arc.To(), c.to);
    WKSEnvelope box = arc.Bounds();
    EXPECT_NEAR(box.XMin, c.bounds.XMin, 1e-9);
    EXPECT_NEAR(box.YMin, c.bounds.YMin, 1e-9);
    EXPECT_NEAR(box.XMax, c.bounds.XMax, 1e-9);
    EXPECT_NEAR(box.YMax, c.bounds.YMax, 1e-9);
    // The point on the arc it was built through lies on it.
    ExpectPoint(arc.PointAt(arc.DistanceAlongNearest(c.through.X, c.through.Y)), c.through);
  }

  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    WKSPoint from, through, to;
  } refused[] = {
      {"on one line", {0, 0}, {1, 1}, {2, 2}},
      {"ends coincide", {0, 0}, {1, 1}, {0, 0}},
      {"through its start", {0, 0}, {0, 0}, {2, 2}},
      {"not finite", {0, 0}, {inf, 1}, {2, 0}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Starts from a valid half circle so that the sweep check below shows a refused build leaves
    // the output as it was.
    CircularArc arc = Arc({1, 0}, {0, 1}, {-1, 0});
    EXPECT_FALSE(CircularArc::Through(c.from, c.through, c.to, &arc));
    EXPECT_NEAR(arc.Sweep(), pi, 1e-12);
  }
}

TEST(CircularArc, AboutACenter) {
  const struct {
    const char* name;
    WKSPoint from, to, center;
    bool ccw;
    double sweep;
    WKSPoint direction;  // at the start
  } cases[] = {
      {"quarter, counter-clockwise", {1, 0}, {0, 1}, {0, 0}, true, pi / 2, {0, 1}},
      {"three quarters, clockwise", {1, 0}, {0, 1}, {0, 0}, false, -3 * pi / 2, {0, -1}},
      {"the end's direction only", {2, 0}, {0, 5}, {0, 0}, true, pi / 2, {0, 1}},
      {"whole circle", {0, -1}, {0, -1}, {0, 0}, false, -2 * pi, {-1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CircularArc arc;
    ASSERT_TRUE(CircularArc::About(c.from, c.to, c.center, c.ccw, &arc));
    EXPECT_NEAR(arc.Sweep(), c.sweep, 1e-12);
    // The radius comes from the start point alone; the end gives only an angle. With start (2, 0)
    // and end (0, 5) the radius is 2, which is why To() is not compared with c.to here.
    EXPECT_NEAR(arc.Radius(), std::hypot(c.from.X - c.center.X, c.from.Y - c.center.Y), 1e-12);
    ExpectPoint(arc.From(), c.from);
    ExpectPoint(arc.DirectionAt(0), c.direction);
  }
  CircularArc untouched = Arc({1, 0}, {r2, r2}, {0, 1});
  // A start lying on the center gives no radius, and a NaN center gives no circle; both are
  // refused without changing the arc.
  EXPECT_FALSE(CircularArc::About({1, 1}, {2, 2}, {1, 1}, true, &untouched));
  EXPECT_FALSE(CircularArc::About({1, 0}, {0, 1}, {std::nan(""), 0}, true, &untouched));
  EXPECT_NEAR(untouched.Sweep(), pi / 2, 1e-12);
}

TEST(CircularArc, AlongSubArcsAndReversal) {
  CircularArc half = Arc({2, 0}, {0, 2}, {-2, 0});  // length 2 pi
  ExpectPoint(half.PointAt(pi), {0, 2});
  // Distances outside 0 to 2 pi are clamped to the nearer end.
  ExpectPoint(half.PointAt(-5), {2, 0});
  ExpectPoint(half.PointAt(100), {-2, 0});
  // The point need not lie on the circle: (0, 10) projects to the top, (0, 2), a quarter turn of
  // radius 2 from the start.
  EXPECT_NEAR(half.DistanceAlongNearest(0, 10), pi, 1e-12);
  EXPECT_NEAR(half.DistanceAlongNearest(3, -0.1), 0, 1e-12);   // below, nearer the start
  EXPECT_NEAR(half.DistanceAlongNearest(-3, -0.1), 2 * pi, 1e-12);

  // At radius 2 a distance of pi / 2 is 45 degrees, so this piece runs from 45 to 135 degrees.
  CircularArc sub = half.Sub(pi / 2, 3 * pi / 2);
  EXPECT_NEAR(sub.Length(), pi, 1e-12);
  ExpectPoint(sub.From(), {2 * r2, 2 * r2});
  ExpectPoint(sub.To(), {-2 * r2, 2 * r2});
  // Distances given in descending order yield the same piece run backwards, hence the negative
  // sweep.
  CircularArc back = half.Sub(3 * pi / 2, pi / 2);
  EXPECT_LT(back.Sweep(), 0);
  ExpectPoint(back.From(), {-2 * r2, 2 * r2});

  CircularArc reversed = half.Reversed();
  ExpectPoint(reversed.From(), {-2, 0});
  ExpectPoint(reversed.To(), {2, 0});
  ExpectPoint(reversed.PointAt(pi / 2), {-2 * r2, 2 * r2});
  EXPECT_NEAR(reversed.Curvature(), -0.5, 1e-12);
}

// A chord spanning angle t strays 10 * (1 - cos(t / 2)) from this circle. For deviation 1, three
// chords stray 1.34 and four stray 0.76, so four is the fewest that fits; for 0.1, eleven stray
// 0.102 and twelve 0.086.
TEST(CircularArc, DensifiesWithinTheDeviation) {
  CircularArc arc = Arc({10, 0}, {0, 10}, {-10, 0});
  const struct {
    double deviation;
    size_t segments;
  } cases[] = {{20, 1}, {10, 1}, {1, 4}, {0.1, 12}, {0, CircularArc::kMostDensifiedSegments},
               {-1, CircularArc::kMostDensifiedSegments}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviation);
    std::vector<WKSPoint> vertices = arc.Densify(c.deviation);
    // Must stop the test on failure, since front() and back() on an empty vector are undefined.
    ASSERT_EQ(vertices.size(), c.segments + 1);
    ExpectPoint(vertices.front(), {10, 0});
    ExpectPoint(vertices.back(), {-10, 0});
    for (size_t i = 0; i + 1 < vertices.size(); ++i) {
      EXPECT_NEAR(std::hypot(vertices[i].X, vertices[i].Y), 10, 1e-9);
      // The chord's midpoint lies within the deviation of the circle.
      double mx = (vertices[i].X + vertices[i + 1].X) / 2, my = (vertices[i].Y + vertices[i + 1].Y) / 2;
      // Zero and negative deviations cannot be met by any chord; they give the capped segment
      // count, so there is no bound to check.
      if (c.deviation > 0) {
        EXPECT_LE(10 - std::hypot(mx, my), c.deviation + 1e-9);
      }
    }
  }
  // More than a half circle never densifies to one chord.
  EXPECT_EQ(Arc({10, 0}, {-10, 0}, {0, -10}).Densify(100).size(), 3u);
}

}  // namespace
}  // namespace circular_arc_test
}  // namespace geometry_test
