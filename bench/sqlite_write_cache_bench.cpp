// Stores of changed features of a feature class of the SQLite provider through the class's write
// cache (IClassWriteCache Begin ... End: the class holds the rows back and writes them a thousand at
// a time through one update cursor) against the same stores direct (each row written at its Store
// through an update cursor of its own), both measured in each iteration of one run. Each side walks
// the 100,000 point features of one class with a search cursor, puts a new NAME into each row and
// stores it; both run inside one workspace transaction, so the figure is the library's work and not
// the disk's syncs. `cached_ms` and `direct_ms` are the medians per pass (`_min` the minimum);
// `speedup` is the direct median over the cached one.
//
// Target, printed in the label: speedup >= 2 (the write cache at least twice as fast).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "point_feature_class.h"
#include "wendle/variant.h"

namespace {

const int kRows = BenchSize(100000);

// Puts `name` into every row of `poles` and stores it, inside one transaction, with the class's
// write cache on when `cached`; the rows stored (-1 when a step failed).
int StoreAll(IWorkspace* workspace, IRowTable* poles, const std::u16string& name, bool cached) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  auto cache = InterfacePtr<IClassWriteCache>::ConstructQuery(poles);
  InterfacePtr<IRowCursor> cursor;
  if (!transactions || !cache || FAILED(transactions->StartTransaction())) return -1;
  if (cached && FAILED(cache->BeginWriteCache())) return -1;
  int stored = FAILED(poles->Search(nullptr, VARIANT_FALSE, cursor.Reset())) ? -1 : 0;
  InterfacePtr<IStoredRow> row;
  const Variant value{std::u16string_view(name)};
  while (stored >= 0 && cursor->NextRow(row.Reset()) == S_OK)
    stored = SUCCEEDED(row->PutValue(1, value)) && SUCCEEDED(row->Store()) ? stored + 1 : -1;
  row = nullptr;
  cursor = nullptr;
  if (cached && FAILED(cache->EndWriteCache())) stored = -1;
  return SUCCEEDED(transactions->CommitTransaction()) ? stored : -1;
}

void BM_WriteCacheVsDirectStores(benchmark::State& state) {
  static PointFeatureClass poles(kRows);
  BenchSamples cachedTimes, directTimes;
  int pass = 0;
  for (auto _ : state) {
    ++pass;
    auto start = std::chrono::steady_clock::now();
    const int cached = StoreAll(poles.geodatabase.workspace.Get(), poles.objectClass.Get(),
                                u"cached " + std::u16string(1, char16_t(u'a' + pass % 26)), true);
    cachedTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int direct = StoreAll(poles.geodatabase.workspace.Get(), poles.objectClass.Get(),
                                u"direct " + std::u16string(1, char16_t(u'a' + pass % 26)), false);
    directTimes.Add(MillisecondsSince(start));
    if (cached != kRows || direct != kRows) state.SkipWithError("a pass did not store every row");
  }
  cachedTimes.Report(state, "cached_ms");
  directTimes.Report(state, "direct_ms");
  state.counters["speedup"] = cachedTimes.Median() > 0 ? directTimes.Median() / cachedTimes.Median() : 0;
  state.SetLabel("target: speedup >= 2");
}
BENCHMARK(BM_WriteCacheVsDirectStores)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
