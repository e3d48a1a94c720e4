// Random doubles of every size, for tests of what extreme coordinates do: a random sign and a binary
// exponent drawn evenly from the least subnormal's to the largest double's, so that subnormal, tiny,
// ordinary and huge values come alike (zero now and then), never an infinity or a NaN.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>

#include "wendle/wks.h"

namespace test_support {

inline double AnyMagnitude(std::mt19937_64& random) {
  std::uniform_int_distribution<int> exponent(-1075, 1023);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  const double value = std::ldexp(mantissa(random), exponent(random));
  return random() % 2 ? -value : value;
}

// An envelope of AnyMagnitude bounds; one in four a point.
inline WKSEnvelope AnyEnvelope(std::mt19937_64& random) {
  const double x[] = {AnyMagnitude(random), AnyMagnitude(random)}, y[] = {AnyMagnitude(random), AnyMagnitude(random)};
  const double xMin = std::min(x[0], x[1]), yMin = std::min(y[0], y[1]);
  return random() % 4 ? WKSEnvelope{xMin, yMin, std::max(x[0], x[1]), std::max(y[0], y[1])}
                      : WKSEnvelope{xMin, yMin, xMin, yMin};
}

}  // namespace test_support
