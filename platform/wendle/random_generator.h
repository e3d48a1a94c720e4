// RandomGenerator: a seeded pseudo-random source with one draw rule, so that the same seed and the
// same calls give the same results on every run (skip-list levels depend on it).
// Draw rule: std::minstd_rand seeded as given; u = next() / 2^31; FindRandomIndex answers the first
// index i with u < table[i] (the table holds ascending cumulative probabilities ending with 1.0).
#pragma once

#include <random>

#include "ole/types.h"

class RandomGenerator {
 public:
  explicit RandomGenerator(uint32_t seed = 1);

  // An index into `table` (of `count` entries, ascending, last 1.0); count - 1 when u is not below any.
  int FindRandomIndex(const double* table, int count);
  // A uniform number in [0, 1).
  double NextUnit();

 private:
  std::minstd_rand engine_;
};
