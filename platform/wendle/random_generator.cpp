/*
 * Turns a seeded engine's output into table indexes; each draw advances the engine, and seeds 0
 * and 1 give one sequence.
 */
#include "wendle/random_generator.h"

RandomGenerator::RandomGenerator(uint32_t seed) : engine_(seed == 0 ? 1u : seed) {}

double RandomGenerator::NextUnit() { return double(engine_()) / 2147483648.0; }

int RandomGenerator::FindRandomIndex(const double* table, int count) {
  double u = NextUnit();
  for (int i = 0; i < count; ++i)
    if (u < table[i]) return i;
  return count - 1;
}
