// BenchSize: the amount of data a benchmark builds and works on. The full size, unless the
// environment variable KESTRUM_BENCH_SMALL is set: then a hundredth of it (at least 1), which
// scripts/test uses to run every benchmark once so that none rots, not to measure anything.
#pragma once

#include <algorithm>
#include <cstdlib>

template <class Count>
Count BenchSize(Count full) {
  return std::getenv("KESTRUM_BENCH_SMALL") ? std::max<Count>(1, full / 100) : full;
}
