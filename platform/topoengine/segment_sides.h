// Which side of a line a point lies on, and whether two segments surely do not meet or surely
// cross, in plain doubles: the cheap test that settles most pairs of segments before GEOS is asked.
// Each answers only what it is sure of and leaves every doubtful case to GEOS;
// SegmentsExactlyOnOneLine asks it.
// And a point's distance to a segment, reckoned as GEOS reckons it (DistanceToSegment).
#pragma once

#include <geos_c.h>

#include <cmath>
#include <limits>

namespace topoengine {

// The side of (x, y) from the line through (x0, y0) and (x1, y1): 1 left, -1 right, 0 on it or too
// near to tell. The cross product in doubles is off by a few units in the last place of its two
// terms at most, and by less than the least normal double where they underflow; a margin far above
// that leaves every doubtful case (and every infinity or NaN) to the caller.
inline int SideOfLine(double x0, double y0, double x1, double y1, double x, double y) {
  const double left = (x1 - x0) * (y - y0), right = (y1 - y0) * (x - x0);
  const double margin = 1e-12 * (std::fabs(left) + std::fabs(right)) + std::numeric_limits<double>::min();
  return left - right > margin ? 1 : right - left > margin ? -1 : 0;
}

// The distance from (x, y) to the segment from (x0, y0) to (x1, y1), reckoned as GEOS reckons a
// point's distance to a segment: by how far along the segment the point's projection lies (r), to
// the start where r <= 0, to the end where r >= 1, else from the line by the cross product over the
// length (exact for places on a grid far more often than by the rounded foot).
inline double DistanceToSegment(double x0, double y0, double x1, double y1, double x, double y) {
  const auto apart = [&](double px, double py) { return std::sqrt((x - px) * (x - px) + (y - py) * (y - py)); };
  if (x0 == x1 && y0 == y1) return apart(x0, y0);
  const double dx = x1 - x0, dy = y1 - y0, squared = dx * dx + dy * dy;
  const double r = ((x - x0) * dx + (y - y0) * dy) / squared;
  if (r <= 0) return apart(x0, y0);
  if (r >= 1) return apart(x1, y1);
  return std::fabs(((y0 - y) * dx - (x0 - x) * dy) / squared) * std::sqrt(squared);
}

// True when the segments a0-a1 and b0-b1 surely do not meet: the ends of one lie strictly on one
// side of the line through the other.
inline bool SegmentsSurelyApart(double ax0, double ay0, double ax1, double ay1, double bx0, double by0, double bx1,
                                double by1) {
  const int b0 = SideOfLine(ax0, ay0, ax1, ay1, bx0, by0), b1 = SideOfLine(ax0, ay0, ax1, ay1, bx1, by1);
  if (b0 != 0 && b0 == b1) return true;
  const int a0 = SideOfLine(bx0, by0, bx1, by1, ax0, ay0), a1 = SideOfLine(bx0, by0, bx1, by1, ax1, ay1);
  return a0 != 0 && a0 == a1;
}

// True when the segments a0-a1 and b0-b1 surely cross: the ends of each lie strictly on either side
// of the line through the other.
inline bool SegmentsSurelyCross(double ax0, double ay0, double ax1, double ay1, double bx0, double by0, double bx1,
                                double by1) {
  return SideOfLine(ax0, ay0, ax1, ay1, bx0, by0) * SideOfLine(ax0, ay0, ax1, ay1, bx1, by1) < 0 &&
         SideOfLine(bx0, by0, bx1, by1, ax0, ay0) * SideOfLine(bx0, by0, bx1, by1, ax1, ay1) < 0;
}

// True when (x, y) lies surely farther than `reach` from the line through (x0, y0) and (x1, y1), so
// from the segment between them, by more than the rounding of any distance reckoned in doubles from
// these coordinates (a few units in the last place of the largest of them).
inline bool SurelyFartherFromLine(double x0, double y0, double x1, double y1, double x, double y, double reach) {
  const double left = (x1 - x0) * (y - y0), right = (y1 - y0) * (x - x0);
  const double rounding = 1e-12 * (std::fabs(x0) + std::fabs(y0) + std::fabs(x1) + std::fabs(y1) + std::fabs(x) +
                                   std::fabs(y));
  const double cross = std::fabs(left - right) - 1e-12 * (std::fabs(left) + std::fabs(right));
  return cross > std::hypot(x1 - x0, y1 - y0) * (reach + rounding) * (1 + 1e-9) + std::numeric_limits<double>::min();
}

// Whether the segments a0-a1 and b0-b1 both have length and the ends of each lie exactly on the line
// through the other, by GEOS's own orientation test (the one its overlay and its segment
// intersection decide by), the test in doubles first: a sure side settles most pairs. Sets `failed`
// and answers false when GEOS fails.
inline bool SegmentsExactlyOnOneLine(GEOSContextHandle_t context, double ax0, double ay0, double ax1, double ay1,
                                     double bx0, double by0, double bx1, double by1, bool& failed) {
  if ((ax0 == ax1 && ay0 == ay1) || (bx0 == bx1 && by0 == by1)) return false;
  if (SideOfLine(ax0, ay0, ax1, ay1, bx0, by0) != 0 || SideOfLine(ax0, ay0, ax1, ay1, bx1, by1) != 0 ||
      SideOfLine(bx0, by0, bx1, by1, ax0, ay0) != 0 || SideOfLine(bx0, by0, bx1, by1, ax1, ay1) != 0)
    return false;
  const auto on = [&](double x0, double y0, double x1, double y1, double x, double y) {
    const int side = GEOSOrientationIndex_r(context, x0, y0, x1, y1, x, y);
    failed = failed || side == 2;
    return side == 0;
  };
  return on(ax0, ay0, ax1, ay1, bx0, by0) && on(ax0, ay0, ax1, ay1, bx1, by1) && on(bx0, by0, bx1, by1, ax0, ay0) &&
         on(bx0, by0, bx1, by1, ax1, ay1);
}

}  // namespace topoengine
