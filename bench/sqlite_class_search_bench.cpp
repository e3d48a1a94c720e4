// A search through a feature class of the SQLite provider (SqliteObjectClass: the object-class
// base's search road, the provider's cursor, rows bound to the class) against the same search of the
// provider's plain table of the same rows (SqliteTable), both measured in each iteration of one run.
// Each search walks every row of 100,000 point features with a recycling cursor and reads each
// row's NAME and object ID. `class_ms` and `table_ms` are the medians per search (`_min` the
// minimum); `ratio` is the class's median over the table's.
//
// Target, printed in the label: ratio <= 1.2.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "point_feature_class.h"
#include "wendle/variant.h"

namespace {

const int kRows = BenchSize(100000);

// Walks every row of `table`'s recycling search, reading NAME and the object ID; the rows seen.
int Walk(IRowTable* table) {
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(table->Search(nullptr, VARIANT_TRUE, cursor.Reset()))) return -1;
  InterfacePtr<IStoredRow> row;
  int seen = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant name;
    LONG oid = 0;
    row->GetValue(1, &name);
    row->OID(&oid);
    benchmark::DoNotOptimize(oid);
    ++seen;
  }
  return seen;
}

void BM_ClassSearchVsTable(benchmark::State& state) {
  static PointFeatureClass poles(kRows);
  BenchSamples classTimes, tableTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int throughClass = Walk(poles.objectClass.Get());
    classTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int throughTable = Walk(poles.table.Get());
    tableTimes.Add(MillisecondsSince(start));
    if (throughClass != kRows || throughTable != kRows) state.SkipWithError("the searches did not see every row");
  }
  classTimes.Report(state, "class_ms");
  tableTimes.Report(state, "table_ms");
  state.counters["ratio"] = tableTimes.Median() > 0 ? classTimes.Median() / tableTimes.Median() : 0;
  state.SetLabel("target: ratio <= 1.2");
}
BENCHMARK(BM_ClassSearchVsTable)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
