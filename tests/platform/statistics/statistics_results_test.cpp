/*
 * Drives the statistics component through two interfaces of one object: values go in through the
 * accumulator and published figures come out through the results. AddValue extends the running
 * series, Finish publishes it and starts the next, and Reset discards it. The helpers create the
 * object, query it for the results interface and collect the figures while checking each HRESULT.
 */
#include "statistics/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "ole/held_ref.h"
#include "ole/object_creation.h"

namespace {

// The starting values expose a getter that reports success without writing: NAN equals nothing, so
// a comparison with an unwritten field fails.
struct Published {
  LONG count = -1;
  double minimum = NAN, maximum = NAN, sum = NAN, mean = NAN, deviation = NAN;
};

Published Read(IStatisticsResults* results) {
  Published p;
  EXPECT_EQ(results->Count(&p.count), S_OK);
  EXPECT_EQ(results->Sum(&p.sum), S_OK);
  // Count has to be read before this line. An empty run still has a sum, but its minimum, maximum,
  // mean and deviation answer S_FALSE.
  const HRESULT expected = p.count ? S_OK : S_FALSE;
  EXPECT_EQ(results->Minimum(&p.minimum), expected);
  EXPECT_EQ(results->Maximum(&p.maximum), expected);
  EXPECT_EQ(results->Mean(&p.mean), expected);
  EXPECT_EQ(results->StandardDeviation(&p.deviation), expected);
  return p;
}

// The component as a client gets it: created by class ID through the class table.
ole::HeldRef<IStatisticsAccumulator> NewComponent() {
  IStatisticsAccumulator* accumulator = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_StatisticsResults, nullptr, CLSCTX_INPROC_SERVER, IID_IStatisticsAccumulator,
                             reinterpret_cast<void**>(&accumulator)),
            S_OK);
  return ole::HeldRef<IStatisticsAccumulator>(accumulator);
}

ole::HeldRef<IStatisticsResults> ResultsOf(IStatisticsAccumulator* accumulator) {
  IStatisticsResults* results = nullptr;
  EXPECT_EQ(accumulator->QueryInterface(IID_IStatisticsResults, reinterpret_cast<void**>(&results)), S_OK);
  return ole::HeldRef<IStatisticsResults>(results);
}

// Runs of random values from a fixed seed, checked against a two-pass computation of the same
// figures; values far from zero with a small spread are where a one-pass sum of squares goes wrong.
TEST(StatisticsResults, EachFinishedRunMatchesATwoPassModel) {
  auto accumulator = NewComponent();
  ASSERT_TRUE(accumulator);
  auto results = ResultsOf(accumulator.get());
  std::mt19937 random(7);
  for (const double offset : {0.0, -250.0, 1e9}) {
    std::uniform_real_distribution<double> draw(offset - 3, offset + 3);
    // The length is 1 to 500, so the model never divides by zero.
    std::vector<double> values(1 + random() % 500);
    for (double& value : values) {
      value = draw(random);
      ASSERT_EQ(accumulator->AddValue(value), S_OK);
    }
    ASSERT_EQ(accumulator->Finish(), S_OK);

    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    const double mean = sum / double(values.size());
    double squares = 0;
    for (double value : values) squares += (value - mean) * (value - mean);
    const Published p = Read(results.get());
    EXPECT_EQ(p.count, LONG(values.size()));
    EXPECT_EQ(p.minimum, *std::min_element(values.begin(), values.end()));
    EXPECT_EQ(p.maximum, *std::max_element(values.begin(), values.end()));
    // The relative part serves large sums: 500 values near 1e9 allow about 0.5. The absolute part
    // keeps the bound above zero when the sum is near 0.
    EXPECT_NEAR(p.sum, sum, std::abs(sum) * 1e-12 + 1e-9);
    EXPECT_NEAR(p.mean, mean, std::abs(mean) * 1e-12 + 1e-12);
    EXPECT_NEAR(p.deviation, std::sqrt(squares / double(values.size())), 1e-6);
  }
}

TEST(StatisticsResults, ResetDropsTheRunningValuesAndLeavesThePublishedOnes) {
  auto accumulator = NewComponent();
  auto results = ResultsOf(accumulator.get());
  Published p = Read(results.get());  // nothing published yet
  EXPECT_EQ(p.count, 0);
  EXPECT_EQ(p.sum, 0);
  EXPECT_EQ(p.mean, 0);

  accumulator->AddValue(2);
  accumulator->AddValue(4);
  accumulator->Finish();
  accumulator->AddValue(1000);  // a run that is dropped
  ASSERT_EQ(accumulator->Reset(), S_OK);
  p = Read(results.get());
  EXPECT_EQ(p.count, 2);
  EXPECT_EQ(p.mean, 3);
  // The divisor is the count: 2 and 4 have mean 3 and squares 1 + 1, so the root of 2 / 2 is 1.
  EXPECT_EQ(p.deviation, 1);

  accumulator->AddValue(-5);
  accumulator->Finish();
  p = Read(results.get());
  // Had the dropped 1000 survived Reset, the count would be 2 and the maximum 1000.
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.minimum, -5);
  EXPECT_EQ(p.maximum, -5);
  EXPECT_EQ(p.deviation, 0);

  accumulator->Finish();  // an empty run
  EXPECT_EQ(Read(results.get()).count, 0);

  EXPECT_EQ(results->Count(nullptr), E_POINTER);
  EXPECT_EQ(results->StandardDeviation(nullptr), E_POINTER);
}

}  // namespace
