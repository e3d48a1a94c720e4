// The container templates against the standard containers doing the same work, both measured in
// each iteration of one run. Counters: the milliseconds (or nanoseconds per look-up) of each side
// and `ratio`, the library's time over the standard container's (below 1 is faster).
//
//   IdSkipList: insert 1,000,000 random IDs as an ID set does (find, then insert when absent)
//               vs std::set::insert; an ordered walk of them vs iterating the std::set.
//   StringHash: look-ups of every key vs std::unordered_map, for 50 field names in 17 buckets
//               (the common table) and for 100,000 keys in 100,003 buckets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_size.h"
#include "com/id_skip_list.h"
#include "com/string_hash.h"

namespace {

using Clock = std::chrono::steady_clock;

const int32_t kIdCount = BenchSize<int32_t>(1000000);

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int CompareIds(const void* key, const void* value, IdSkipList::Iterator*) {
  const int32_t a = *static_cast<const int32_t*>(key), b = *static_cast<const int32_t*>(value);
  return a < b ? -1 : a > b ? 1 : 0;
}

const std::vector<int32_t>& RandomIds() {
  static const std::vector<int32_t> ids = [] {
    std::mt19937 random(42);
    std::vector<int32_t> values(kIdCount);
    for (int32_t& id : values) id = int32_t(random() & 0x7FFFFFFF);
    return values;
  }();
  return ids;
}

void AddIds(IdSkipList& list, const std::vector<int32_t>& ids) {
  for (int32_t id : ids) {
    uint8_t found = 0;
    list.Find(&id, &found);
    if (found) continue;
    *static_cast<int32_t*>(list.PendingCell()) = id;
    list.Insert(false);
  }
}

// Adds the two timings of one iteration to the running totals and reports their means and ratio.
struct PairTimer {
  double library = 0, standard = 0;
  void Report(benchmark::State& state, const char* unit, double scale) {
    const double n = double(state.iterations());
    state.counters[std::string("kes_") + unit] = library / n * scale;
    state.counters[std::string("std_") + unit] = standard / n * scale;
    state.counters["ratio"] = library / standard;
  }
};

void IdSkipListInsertVsSet(benchmark::State& state) {
  const std::vector<int32_t>& ids = RandomIds();
  PairTimer timer;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    {
      IdSkipList list(CompareIds, sizeof(int32_t), 32, false);
      AddIds(list, ids);
      benchmark::DoNotOptimize(list.Count());
    }
    timer.library += SecondsSince(start);
    start = Clock::now();
    {
      std::set<int32_t> set;
      for (int32_t id : ids) set.insert(id);
      benchmark::DoNotOptimize(set.size());
    }
    timer.standard += SecondsSince(start);
  }
  timer.Report(state, "ms", 1e3);
}

void IdSkipListWalkVsSet(benchmark::State& state) {
  const std::vector<int32_t>& ids = RandomIds();
  IdSkipList list(CompareIds, sizeof(int32_t), 32, false);
  AddIds(list, ids);
  const std::set<int32_t> set(ids.begin(), ids.end());
  PairTimer timer;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int64_t sum = 0;
    for (IdSkipList::Node* node = list.First(); node != list.End(); node = list.Step())
      sum += *static_cast<int32_t*>(IdSkipList::ValueOf(node));
    benchmark::DoNotOptimize(sum);
    timer.library += SecondsSince(start);
    start = Clock::now();
    sum = 0;
    for (int32_t id : set) sum += id;
    benchmark::DoNotOptimize(sum);
    timer.standard += SecondsSince(start);
  }
  timer.Report(state, "ms", 1e3);
}

std::vector<std::u16string> Keys(int32_t count) {
  std::vector<std::u16string> keys;
  for (int32_t i = 0; i < count; ++i) {
    std::u16string key = u"field_";
    for (char c : std::to_string(i * 7919)) key += char16_t(c);
    keys.push_back(key);
  }
  return keys;
}

// Arguments: key count, bucket count of the StringHash.
void StringHashFindVsUnorderedMap(benchmark::State& state) {
  const std::vector<std::u16string> keys = Keys(int32_t(state.range(0)));
  StringHash<int> table(int32_t(state.range(1)));
  std::unordered_map<std::u16string, int> map;
  for (size_t i = 0; i < keys.size(); ++i) {
    table.Set(keys[i].c_str(), int(i));
    map[keys[i]] = int(i);
  }
  PairTimer timer;
  const int rounds = std::max<int>(1, 1000000 / int(keys.size()));
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int64_t sum = 0;
    for (int round = 0; round < rounds; ++round)
      for (const std::u16string& key : keys) sum += *table.Find(key.c_str());
    benchmark::DoNotOptimize(sum);
    timer.library += SecondsSince(start);
    start = Clock::now();
    sum = 0;
    for (int round = 0; round < rounds; ++round)
      for (const std::u16string& key : keys) sum += map.find(key)->second;
    benchmark::DoNotOptimize(sum);
    timer.standard += SecondsSince(start);
  }
  timer.Report(state, "ns_per_find", 1e9 / double(rounds * keys.size()));
}

BENCHMARK(IdSkipListInsertVsSet)->Unit(benchmark::kMillisecond);
BENCHMARK(IdSkipListWalkVsSet)->Unit(benchmark::kMillisecond);
BENCHMARK(StringHashFindVsUnorderedMap)->Args({50, 17})->Args({100000, 100003})->Unit(benchmark::kMillisecond);

}  // namespace
