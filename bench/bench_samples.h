// BenchSamples: the times one figure of a benchmark took over its iterations, reported as their
// median and their minimum, so that a figure measured on a shared machine is read from the quiet
// iterations rather than from a sum that one disturbed iteration skews. A benchmark function keeps
// one per figure, adds a time per iteration and reports them after the loop.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

class BenchSamples {
 public:
  void Add(double value) { values_.push_back(value); }
  double Min() const { return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end()); }
  double Median() const {
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    if (n == 0) return 0;
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  // Writes the median as `name` and the minimum as `name`_min.
  void Report(benchmark::State& state, const std::string& name) const {
    state.counters[name] = Median();
    state.counters[name + "_min"] = Min();
  }

 private:
  std::vector<double> values_;
};

// Reports `measured` as `name` and `baseline` as "baseline_ms" (BenchSamples::Report), and the ratio
// of their medians as "ratio".
inline void ReportRatio(benchmark::State& state, const BenchSamples& measured, const std::string& name,
                        const BenchSamples& baseline) {
  measured.Report(state, name);
  baseline.Report(state, "baseline_ms");
  state.counters["ratio"] = measured.Median() / baseline.Median();
}

// The CPU time the process has used, in milliseconds: on a shared machine a figure that other
// programs' load disturbs less than the time on the clock.
inline double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The milliseconds since `start` on the steady clock.
inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One iteration of a side-by-side benchmark: `measured` then `baseline` run and each timed into its
// samples. Whether both succeeded.
template <class Measured, class Baseline>
bool TimeSideBySide(BenchSamples& measuredTimes, Measured measured, BenchSamples& baselineTimes, Baseline baseline) {
  auto start = std::chrono::steady_clock::now();
  const bool measuredDone = measured();
  measuredTimes.Add(MillisecondsSince(start));
  start = std::chrono::steady_clock::now();
  const bool baselineDone = baseline();
  baselineTimes.Add(MillisecondsSince(start));
  return measuredDone && baselineDone;
}
