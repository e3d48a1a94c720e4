// New features of a feature class of the SQLite provider stored one by one against the provider's
// buffered insert cursor, both measured in each iteration of one run. The stored side makes each
// feature through the class (IGeometryClass::CreateFeature: a RowObject of the class's instance
// class), puts a NAME and a new point shape into it and calls Store, all inside one workspace
// transaction; the baseline puts the same values into one row buffer of the provider's plain table
// under the class and inserts it through one buffered insert cursor (its own write batch). So the
// figure is the library's work per feature, not the disk's syncs. `store_ms` and `insert_ms` are
// the medians per pass (`_min` the minimum); `ratio` is the store median over the insert one.
//
// Target, printed in the label: ratio <= 3 (stores at most three times the insert cursor's time).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string_view>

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

const int kFeatures = BenchSize(100000);

// A new point at grid position `i`.
InterfacePtr<IPointCoords> PointAt(int i) {
  InterfacePtr<IPointCoords> point;
  if (SUCCEEDED(point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER)))
    point->PutCoords(i % 1000, i / 1000);
  return point;
}

// Creates and stores kFeatures features through `poles`, in one transaction; the count stored (-1
// when a step failed).
int StoreFeatures(IWorkspace* workspace, IRowTable* poles) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  auto features = InterfacePtr<IGeometryClass>::ConstructQuery(poles);
  if (!transactions || !features || FAILED(transactions->StartTransaction())) return -1;
  int stored = 0;
  for (int i = 0; i < kFeatures && stored >= 0; ++i) {
    InterfacePtr<IFeatureRow> feature;
    auto point = PointAt(i);
    auto shape = InterfacePtr<IImportedGeometry>::ConstructQuery(point);
    const bool ok = SUCCEEDED(features->CreateFeature(feature.Reset())) &&
                    SUCCEEDED(feature->PutValue(1, Variant(std::u16string_view(i % 2 ? u"odd" : u"even")))) &&
                    SUCCEEDED(feature->SetShape(shape.Get())) && SUCCEEDED(feature->Store());
    stored = ok ? stored + 1 : -1;
  }
  return SUCCEEDED(transactions->CommitTransaction()) ? stored : -1;
}

// Inserts kFeatures rows of the same values into `table` through one buffered insert cursor; the
// count inserted (-1 when a step failed).
int InsertFeatures(IRowTable* table) {
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
    return -1;
  int inserted = 0;
  for (int i = 0; i < kFeatures && inserted >= 0; ++i) {
    auto point = PointAt(i);
    const bool ok = SUCCEEDED(buffer->PutValue(1, Variant(std::u16string_view(i % 2 ? u"odd" : u"even")))) &&
                    SUCCEEDED(buffer->PutValue(2, Variant(static_cast<IUnknown*>(point.Get())))) &&
                    SUCCEEDED(cursor->InsertRow(buffer.Get(), nullptr));
    inserted = ok ? inserted + 1 : -1;
  }
  return SUCCEEDED(cursor->Flush()) ? inserted : -1;
}

void BM_FeatureStoresVsBufferedInserts(benchmark::State& state) {
  static PointFeatureClass poles(0);
  BenchSamples storeTimes, insertTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int stored = StoreFeatures(poles.geodatabase.workspace.Get(), poles.objectClass.Get());
    storeTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int inserted = InsertFeatures(poles.table.Get());
    insertTimes.Add(MillisecondsSince(start));
    if (stored != kFeatures || inserted != kFeatures) state.SkipWithError("a pass did not write every feature");
  }
  storeTimes.Report(state, "store_ms");
  insertTimes.Report(state, "insert_ms");
  state.counters["ratio"] = insertTimes.Median() > 0 ? storeTimes.Median() / insertTimes.Median() : 0;
  state.SetLabel("target: ratio <= 3");
}
BENCHMARK(BM_FeatureStoresVsBufferedInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
