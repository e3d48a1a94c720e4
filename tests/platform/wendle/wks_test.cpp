/*
 * Checks the envelope rules for emptiness, growth by points and envelopes, and intersection, with
 * NaN coordinates among the inputs.
 */
#include "wendle/wks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Exact comparison is enough, as the expected coordinates are small whole numbers.
bool Same(const WKSEnvelope& a, const WKSEnvelope& b) {
  return a.XMin == b.XMin && a.YMin == b.YMin && a.XMax == b.XMax && a.YMax == b.YMax;
}

TEST(WKSEnvelope, EmptyUnionAndGrow) {
  WKSEnvelope e;
  e.SetEmpty();
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_TRUE((WKSEnvelope{2, 0, 1, 5}.IsEmpty()));
  EXPECT_TRUE((WKSEnvelope{NAN, 0, NAN, 5}.IsEmpty()));
  // A single point is not empty; a minimum above its maximum, or NaN, is.
  EXPECT_FALSE((WKSEnvelope{1, 1, 1, 1}.IsEmpty()));

  e.Union(WKSEnvelope{5, 5, 4, 4});  // an empty one adds nothing
  EXPECT_TRUE(e.IsEmpty());
  // Growing an empty envelope gives just that point, without stretching to the origin.
  e.Grow(WKSPoint{3, -2});
  EXPECT_TRUE(Same(e, {3, -2, 3, -2}));
  e.Grow(WKSPoint{NAN, 1});
  e.Union(WKSEnvelope{0, 1, 1, 4});
  EXPECT_TRUE(Same(e, {0, -2, 3, 4}));
  WKSEnvelope never;
  never.SetEmpty();
  e.Union(never);
  EXPECT_TRUE(Same(e, {0, -2, 3, 4}));
}

TEST(WKSEnvelope, Intersects) {
  const WKSEnvelope box{0, 0, 10, 10};
  struct Case {
    WKSEnvelope other;
    bool expected;
  };
  // Edges belong to the envelope: touching at (10, 10) counts, starting at 10.5 does not.
  const Case cases[] = {{{5, 5, 6, 6}, true},      {{10, 10, 12, 12}, true},   {{10.5, 0, 12, 10}, false},
                        {{-5, 3, -1, 4}, false},   {{-5, -5, 20, 20}, true},   {{3, 11, 4, 12}, false},
                        {{6, 6, 5, 5}, false},     {{NAN, 0, NAN, 1}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(box.Intersects(c.other), c.expected) << c.other.XMin << "," << c.other.YMin;
    EXPECT_EQ(c.other.Intersects(box), c.expected);
  }
}

}  // namespace
