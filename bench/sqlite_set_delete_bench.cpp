// Deleting a set of 10,000 point features of a feature class of the SQLite provider through the
// class's set delete (IClassSetOperations::DeleteSetWithParts: the delete hooks and events for the
// whole set, then one update cursor over "<oid> IN (...)" deleting every row) against each member's
// own Delete (IStoredRow::Delete, through the class's WriteDeleteRow, an update cursor of its own
// per row). The class's DeleteObjectsOneByOne is not the baseline: its features answer
// IFeatureEditActions, whose set delete hands the whole set to DeleteSetWithParts. In each iteration the class is
// refilled and its rows fetched into an ObjectSet before each side, outside the timing; each side's
// delete runs inside one workspace transaction and only the delete call is timed, so the figure is
// the library's work and not the disk's syncs. `set_ms` and `one_by_one_ms` are the medians per
// pass (`_min` the minimum); `speedup` is the one-by-one median over the set one.
//
// Target, printed in the label: speedup >= 3 (the set delete at least three times as fast).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "point_feature_class.h"
#include "wendle/object_set.h"

namespace {

const int kRows = BenchSize(10000);

// Refills `poles` with kRows points and collects every row of its class in a new object set; null
// when a step failed or the class did not hold exactly kRows rows.
InterfacePtr<IObjectSet> FillAndCollect(PointFeatureClass& poles) {
  InterfacePtr<IObjectSet> objects;
  InterfacePtr<IRowCursor> cursor;
  if (poles.AddPoints(kRows) != kRows || FAILED(objects.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(poles.objectClass->Search(nullptr, VARIANT_FALSE, cursor.Reset())))
    return nullptr;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) objects->Add(row.Get());
  LONG count = 0;
  return SUCCEEDED(objects->Count(&count)) && count == kRows ? objects : nullptr;
}

// Deletes each member of `objects` through its own Delete; the first failure, else S_OK.
HRESULT DeleteEach(IObjectSet* objects) {
  InterfacePtr<IUnknown> member;
  objects->Reset();
  while (objects->Next(member.Reset()) == S_OK) {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    if (!row || FAILED(row->Delete())) return E_FAIL;
  }
  return S_OK;
}

// Deletes `objects` through the class's set delete (`asSet`) or each member's Delete inside one
// transaction; the milliseconds the delete call took, -1 when a step failed or rows were left.
double TimedDelete(PointFeatureClass& poles, IObjectSet* objects, bool asSet) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(poles.geodatabase.workspace);
  auto sets = InterfacePtr<IClassSetOperations>::ConstructQuery(poles.objectClass);
  if (!objects || !transactions || !sets || FAILED(transactions->StartTransaction())) return -1;
  const auto start = std::chrono::steady_clock::now();
  const HRESULT deleted = asSet ? sets->DeleteSetWithParts(objects) : DeleteEach(objects);
  const double elapsed = MillisecondsSince(start);
  LONG left = -1;
  if (FAILED(transactions->CommitTransaction()) || FAILED(deleted) ||
      FAILED(poles.objectClass->RowCount(nullptr, &left)) || left != 0)
    return -1;
  return elapsed;
}

void BM_SetDeleteVsOneByOne(benchmark::State& state) {
  static PointFeatureClass poles(0);
  BenchSamples setTimes, oneByOneTimes;
  for (auto _ : state) {
    const double set = TimedDelete(poles, FillAndCollect(poles).Get(), true);
    const double oneByOne = TimedDelete(poles, FillAndCollect(poles).Get(), false);
    if (set < 0 || oneByOne < 0) {
      state.SkipWithError("a pass did not delete every row");
      break;
    }
    setTimes.Add(set);
    oneByOneTimes.Add(oneByOne);
  }
  setTimes.Report(state, "set_ms");
  oneByOneTimes.Report(state, "one_by_one_ms");
  state.counters["speedup"] = setTimes.Median() > 0 ? oneByOneTimes.Median() / setTimes.Median() : 0;
  state.SetLabel("target: speedup >= 3");
}
BENCHMARK(BM_SetDeleteVsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
