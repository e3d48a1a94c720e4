#include "wendle/random_generator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Twelve ascending cumulative probabilities, as skip lists pass them.
const double kLevels[12] = {0.5, 0.75, 0.875, 0.9375, 0.96875, 0.984375, 0.9921875, 0.99609375,
                            0.998046875, 0.9990234375, 0.99951171875, 1.0};

std::vector<int> Draw(uint32_t seed, int count) {
  RandomGenerator generator(seed);
  std::vector<int> indexes;
  for (int i = 0; i < count; ++i) indexes.push_back(generator.FindRandomIndex(kLevels, 12));
  return indexes;
}

TEST(RandomGenerator, SameSeedSameIndexes) {
  std::vector<int> first = Draw(1, 5000);
  EXPECT_EQ(first, Draw(1, 5000));
  EXPECT_NE(first, Draw(2, 5000));
  EXPECT_EQ(Draw(0, 100), Draw(1, 100));  // seed 0 is taken as 1
  int zeros = 0;
  for (int index : first) {
    ASSERT_GE(index, 0);
    ASSERT_LT(index, 12);
    zeros += index == 0;
  }
  EXPECT_NEAR(zeros, 2500, 200);
}

// The draw rule is fixed: minstd_rand as seeded, u = next / 2^31.
TEST(RandomGenerator, DrawRuleIsFixed) {
  RandomGenerator generator(1);
  EXPECT_EQ(generator.NextUnit(), 48271.0 / 2147483648.0);
  EXPECT_EQ(generator.NextUnit(), 182605794.0 / 2147483648.0);
  const double table[3] = {0.25, 0.5, 1.0};
  RandomGenerator again(1);
  EXPECT_EQ(again.FindRandomIndex(table, 3), 0);  // u = 0.0000225 < 0.25
}

}  // namespace
