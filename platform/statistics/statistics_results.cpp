/*
 * Folds each added value into a running accumulation without storing it; finishing copies that
 * accumulation to the published one, which is all the getters read.
 */
#include "statistics/statistics_results.h"

#include <climits>
#include <cmath>

void StatisticsResults::Run::Add(double value) noexcept {
  minimum = count == 0 ? value : std::fmin(minimum, value);
  maximum = count == 0 ? value : std::fmax(maximum, value);
  ++count;
  sum += value;
  // Welford's update: delta uses the mean before this value, the last factor the mean after it, so
  // the order matters. Adding 2 then 4 gives mean 3 and squaredDeviations 2 * (4 - 3) = 2.
  const double delta = value - mean;
  mean += delta / double(count);
  squaredDeviations += delta * (value - mean);
}

HRESULT StatisticsResults::AddValue(double value) {
  running_.Add(value);
  return S_OK;
}

HRESULT StatisticsResults::Finish() {
  published_ = running_;
  running_ = Run{};
  return S_OK;
}

HRESULT StatisticsResults::Reset() {
  running_ = Run{};
  return S_OK;
}

// A count above LONG_MAX is reported as LONG_MAX.
HRESULT StatisticsResults::Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = published_.count > LONG_MAX ? LONG_MAX : LONG(published_.count);
  return S_OK;
}

HRESULT StatisticsResults::Sum(double* sum) {
  if (!sum) return E_POINTER;
  *sum = published_.sum;
  return S_OK;
}

HRESULT StatisticsResults::Minimum(double* minimum) { return HandOut(published_.minimum, minimum); }
HRESULT StatisticsResults::Maximum(double* maximum) { return HandOut(published_.maximum, maximum); }
HRESULT StatisticsResults::Mean(double* mean) { return HandOut(published_.mean, mean); }

HRESULT StatisticsResults::StandardDeviation(double* deviation) {
  // The check keeps an empty run from dividing by zero.
  const double variance = published_.count ? published_.squaredDeviations / double(published_.count) : 0;
  return HandOut(std::sqrt(variance), deviation);
}

// The count decides the answer, so a genuine result of 0 still gets S_OK.
HRESULT StatisticsResults::HandOut(double value, double* out) const noexcept {
  if (!out) return E_POINTER;
  *out = published_.count ? value : 0;
  return published_.count ? S_OK : S_FALSE;
}
