// FIDSet, called through IObjectIdSet as its clients call it, against std::set<int32_t> doing the
// same work, both measured in each iteration of one run. Counters: the milliseconds of each side
// and `ratio`, FIDSet's time over std::set's (below 1 is faster).
//
//   Insert: Add of 1,000,000 random IDs to a new set vs std::set::insert.
//   Walk:   Reset and Next through all of them in ascending order vs iterating the std::set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <set>
#include <vector>

#include "bench_size.h"
#include "com/interface_ptr.h"
#include "schema/fid_set.h"

namespace {

using Clock = std::chrono::steady_clock;

const int32_t kIdCount = BenchSize<int32_t>(1000000);

const std::vector<LONG>& RandomIds() {
  static const std::vector<LONG> ids = [] {
    std::mt19937 random(42);
    std::vector<LONG> values(kIdCount);
    for (LONG& id : values) id = LONG(random() & 0x7FFFFFFF);
    return values;
  }();
  return ids;
}

InterfacePtr<IObjectIdSet> NewFilledSet(const std::vector<LONG>& ids) {
  InterfacePtr<IObjectIdSet> set;
  set.Attach(NewComObject<FIDSet>(nullptr));
  for (LONG id : ids) set->Add(id);
  return set;
}

// Seconds spent in `work`.
template <class Work>
double Timed(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(benchmark::State& state, double fidSetSeconds, double stdSeconds) {
  const double n = double(state.iterations());
  state.counters["fidset_ms"] = fidSetSeconds / n * 1e3;
  state.counters["std_ms"] = stdSeconds / n * 1e3;
  state.counters["ratio"] = fidSetSeconds / stdSeconds;
}

void FIDSetInsertVsSet(benchmark::State& state) {
  const std::vector<LONG>& ids = RandomIds();
  double fidSetSeconds = 0, stdSeconds = 0;
  for (auto _ : state) {
    fidSetSeconds += Timed([&] {
      auto set = NewFilledSet(ids);
      LONG count = 0;
      set->Count(&count);
      benchmark::DoNotOptimize(count);
    });
    stdSeconds += Timed([&] {
      std::set<LONG> set;
      for (LONG id : ids) set.insert(id);
      benchmark::DoNotOptimize(set.size());
    });
  }
  Report(state, fidSetSeconds, stdSeconds);
}

void FIDSetWalkVsSet(benchmark::State& state) {
  const std::vector<LONG>& ids = RandomIds();
  const auto fidSet = NewFilledSet(ids);
  const std::set<LONG> stdSet(ids.begin(), ids.end());
  double fidSetSeconds = 0, stdSeconds = 0;
  for (auto _ : state) {
    fidSetSeconds += Timed([&] {
      int64_t sum = 0;
      LONG id = 0;
      fidSet->Reset();
      while (fidSet->Next(&id) == S_OK) sum += id;
      benchmark::DoNotOptimize(sum);
    });
    stdSeconds += Timed([&] {
      int64_t sum = 0;
      for (LONG id : stdSet) sum += id;
      benchmark::DoNotOptimize(sum);
    });
  }
  Report(state, fidSetSeconds, stdSeconds);
}

}  // namespace

BENCHMARK(FIDSetInsertVsSet)->Unit(benchmark::kMillisecond);
BENCHMARK(FIDSetWalkVsSet)->Unit(benchmark::kMillisecond);
