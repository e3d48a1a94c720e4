/*
 * Checks the two queries that give the least and greatest cluster tolerance for a rectangle. A
 * table pins exact bounds, a second one pins the error for each bad argument, and seeded random
 * rectangles check repeatability and order. The last test forces a status that both queries then
 * return; that state outlives a call, so it must be cleared before another test runs.
 */
#include "topoengine/mbr_tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double kSteps = 1073741824.0;  // 2^30 grid steps, as an XY domain spans
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr GK_Status kOk{0, 0};

struct BoundsCase {
  const char* what;
  GK_Mbr mbr;
  double minimum, maximum;
};

// The expected minimum is the largest of 2 * longer side / 2^30, 1e-9 * largest coordinate and
// 1e-9. The maximum is a thousandth of the longer side, but not below the minimum: in the last
// case side 1 gives 0.001, which 1e12 * 1e-9 lifts to 1000.
TEST(MbrTolerance, BoundsFollowTheRectangle) {
  const BoundsCase cases[] = {
      {"XY domain of units 1", {0, 0, kSteps, kSteps}, 2.0, kSteps * 1e-3},
      {"XY domain of units 1000 off the origin", {-100, -50, -100 + kSteps / 1000, -50 + kSteps / 1000}, 0.002,
       kSteps / 1e6},
      {"wider than high: the larger side counts", {0, 0, 4000, 10}, 2 * 4000 / kSteps,
       4.0},
      {"a point: both bounds from the magnitude", {5, 5, 5, 5}, 5e-9, 5e-9},
      {"at the origin: the absolute floor", {0, 0, 0, 0}, 1e-9, 1e-9},
      {"huge coordinates, small side: doubles limit the minimum", {1e12 - 1, 1e12 - 1, 1e12, 1e12}, 1000.0, 1000.0},
  };
  for (const auto& c : cases) {
    // No expected bound is negative, so a query that returns success without writing its result
    // fails below.
    double minimum = -1, maximum = -1;
    EXPECT_EQ(GK_Mbr_Get_Minimum_Tolerance(&c.mbr, GK_OPTION_CLUSTER_TOLERANCE, &minimum), kOk) << c.what;
    EXPECT_EQ(GK_Mbr_Get_Maximum_Tolerance(&c.mbr, GK_OPTION_CLUSTER_TOLERANCE, &maximum), kOk) << c.what;
    EXPECT_DOUBLE_EQ(minimum, c.minimum) << c.what;
    EXPECT_DOUBLE_EQ(maximum, c.maximum) << c.what;
  }
}

TEST(MbrTolerance, RefusedCallsWriteNothing) {
  const GK_Mbr good{0, 0, 10, 10};
  struct Refusal {
    const char* what;
    const GK_Mbr* mbr;
    GK_OPTION option;
    bool nullOut;
    int32_t error;
  };
  // The last rectangle has finite corners in the right order, but its width, 3.4e308, overflows a
  // double to infinity.
  const GK_Mbr inverted{10, 0, 0, 10}, flat{0, 10, 10, 0}, nan{0, 0, std::nan(""), 10}, infinite{0, 0, kInf, 10},
      overflowingSide{-1.7e308, 0, 1.7e308, 1};
  // Each row has a single fault, so the expected error does not depend on the order in which
  // arguments are checked.
  const Refusal cases[] = {
      {"null rectangle", nullptr, 40, false, GK_ERROR_NULL_POINTER},
      {"null out value", &good, 40, true, GK_ERROR_NULL_POINTER},
      {"option 39", &good, 39, false, GK_ERROR_UNKNOWN_OPTION},
      {"option 0", &good, 0, false, GK_ERROR_UNKNOWN_OPTION},
      {"xmin above xmax", &inverted, 40, false, GK_ERROR_INVALID_MBR},
      {"ymin above ymax", &flat, 40, false, GK_ERROR_INVALID_MBR},
      {"NaN", &nan, 40, false, GK_ERROR_INVALID_MBR},
      {"infinity", &infinite, 40, false, GK_ERROR_INVALID_MBR},
      {"side beyond double range", &overflowingSide, 40, false, GK_ERROR_INVALID_MBR},
  };
  for (const auto& c : cases) {
    // The list deduces one pointer type, so both queries must keep the same signature.
    for (auto query : {&GK_Mbr_Get_Minimum_Tolerance, &GK_Mbr_Get_Maximum_Tolerance}) {
      double out = 42;
      const GK_Status status = query(c.mbr, c.option, c.nullOut ? nullptr : &out);
      EXPECT_EQ(status, (GK_Status{GK_KIND_ARGUMENT, c.error})) << c.what;
      EXPECT_EQ(out, 42) << c.what;
    }
  }
}

// Random rectangles from a fixed seed: the same answer twice, and minimum <= maximum, both positive.
TEST(MbrTolerance, DeterministicAndOrderedOverRandomRectangles) {
  std::mt19937_64 random(20);
  std::uniform_real_distribution<double> exponent(-6, 12), unit(-1, 1);
  for (int i = 0; i < 20000; ++i) {
    const double x = unit(random) * std::pow(10, exponent(random)), y = unit(random) * std::pow(10, exponent(random));
    // The absolute values keep each maximum at or above its minimum. A tiny side added to a huge
    // coordinate can round away, leaving a valid rectangle without width or height.
    const GK_Mbr mbr{x, y, x + std::fabs(unit(random)) * std::pow(10, exponent(random)),
                     y + std::fabs(unit(random)) * std::pow(10, exponent(random))};
    double min1, min2, max1, max2;
    // ASSERT leaves the test at the first failure, so the uninitialized results are not read after
    // a failed call.
    ASSERT_EQ(GK_Mbr_Get_Minimum_Tolerance(&mbr, 40, &min1), kOk);
    ASSERT_EQ(GK_Mbr_Get_Minimum_Tolerance(&mbr, 40, &min2), kOk);
    ASSERT_EQ(GK_Mbr_Get_Maximum_Tolerance(&mbr, 40, &max1), kOk);
    ASSERT_EQ(GK_Mbr_Get_Maximum_Tolerance(&mbr, 40, &max2), kOk);
    ASSERT_EQ(min1, min2);
    ASSERT_EQ(max1, max2);
    ASSERT_GT(min1, 0);
    ASSERT_LE(min1, max1) << x << " " << y;
  }
}

TEST(MbrTolerance, ForcedStatusFailsUntilCleared) {
  const GK_Mbr mbr{0, 0, 10, 10};
  double out = 42;
  ForceToleranceStatus({3, 206});
  // EXPECT rather than ASSERT lets a failure here still reach the clearing call.
  EXPECT_EQ(GK_Mbr_Get_Minimum_Tolerance(&mbr, 40, &out), (GK_Status{3, 206}));
  EXPECT_EQ(GK_Mbr_Get_Maximum_Tolerance(&mbr, 40, &out), (GK_Status{3, 206}));
  EXPECT_EQ(out, 42);
  ClearForcedToleranceStatus();
  EXPECT_EQ(GK_Mbr_Get_Maximum_Tolerance(&mbr, 40, &out), kOk);
  // A thousandth of side 10; the magnitude term, 1e-8, is far smaller.
  EXPECT_DOUBLE_EQ(out, 0.01);
  ForceToleranceStatus({3, 206});
  ForceToleranceStatus(kOk);  // forcing success clears
  EXPECT_EQ(GK_Mbr_Get_Minimum_Tolerance(&mbr, 40, &out), kOk);
}

}  // namespace
