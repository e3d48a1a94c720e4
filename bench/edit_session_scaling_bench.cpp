// How editing in a workspace's edit session grows with the amount edited, and what one small edit
// operation costs, each measured on fresh geodatabase files (PipeNetScene: the utility network
// "PipeNet" over the edge class "Pipes", and the plain line class "PlainPipes" beside it).
//
// BM_EditSessionScaling: for N = 1,000, 2,000, 4,000 and 8,000, on a fresh file, N unit segments of
// a square grid (network_grid::GridEdges) are stored one by one (CreateFeature, SetShape, Store) in
// one edit operation of one edit session, the class is searched in full (every row read), and the
// session is saved. This is done for the plain class ("plain") and for the network's edge class
// ("network": each edge finds or makes the junctions at its ends and connects to them). The
// figures are the microseconds per feature of the whole (stores, search and save) per N, and the
// log-log slope of the total time over N (least squares over the four sizes): 1 when the time per
// feature stays flat, 2 when it grows with N.
//
// BM_SmallEditOperation: kOperations edit operations of one edit session, each storing one point of
// the plain class "PlainNodes" (`operation_ms`, per operation), against the same stores through the
// plain class, each in a workspace transaction of its own (`baseline_ms`, per transaction).
//
// Targets, printed in the labels: slope <= 1.15 for both; an edit operation costs no more than a
// committed transaction (ratio <= 1: at most the one file sync a transaction makes).
//
// KESTRUM_BENCH_SMALL divides the counts by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "network_grid.h"

namespace {

const std::vector<int> kSizes = {BenchSize(1000), BenchSize(2000), BenchSize(4000), BenchSize(8000)};
const int kOperations = BenchSize(200) + 1;
constexpr double kSpacing = 10;

struct Scene : network_grid::PipeNetScene {
  Scene() : PipeNetScene("scaling.geodatabase") {}
};

// The rows of a full search of `featureClass`, every value of each read; -1 when a step failed.
int ReadAll(IGeometryClass* featureClass) {
  auto table = InterfacePtr<IRowTable>::ConstructQuery(featureClass);
  InterfacePtr<IRowCursor> cursor;
  if (!table || FAILED(table->Search(nullptr, VARIANT_TRUE, cursor.Reset())) || !cursor) return -1;
  int rows = 0;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant shape;
    if (FAILED(row->GetValue(1, &shape))) return -1;
    ++rows;
  }
  return rows;
}

// Stores `count` grid segments one by one into `featureClass` in one edit operation of a new edit
// session, searches the class in full and saves; whether every step succeeded.
bool EditStoreSearchSave(IWorkspace* workspace, IGeometryClass* featureClass, int count) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  if (!editing || FAILED(editing->StartEditing(VARIANT_FALSE))) return false;
  bool done = SUCCEEDED(editing->StartEditOperation());
  for (const network_grid::Edge& edge : network_grid::GridEdges(count))
    done = done && StoreNewFeature(featureClass, network_grid::GridLine(edge, kSpacing).Get()) >= 0;
  done = done && SUCCEEDED(editing->StopEditOperation()) && ReadAll(featureClass) == count;
  return SUCCEEDED(editing->StopEditing(done ? VARIANT_TRUE : VARIANT_FALSE)) && done;
}

// The least-squares slope of log(total) over log(size).
double LogLogSlope(const std::vector<int>& sizes, const std::vector<double>& totals) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = double(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const double x = std::log(double(sizes[i])), y = std::log(totals[i]);
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double denominator = n * sxx - sx * sx;
  return denominator > 0 ? (n * sxy - sx * sy) / denominator : 0;
}

void BM_EditSessionScaling(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> plainTotals, networkTotals;
    for (int size : kSizes) {
      state.PauseTiming();
      Scene scene;
      state.ResumeTiming();
      if (!scene.pipes) {
        state.SkipWithError("the network could not be made and opened");
        return;
      }
      IWorkspace* workspace = scene.geodatabase.workspace.Get();
      BenchSamples plain, network;
      if (!TimeSideBySide(plain, [&] { return EditStoreSearchSave(workspace, scene.plainPipes.Get(), size); }, network,
                          [&] { return EditStoreSearchSave(workspace, scene.pipes.Get(), size); })) {
        state.SkipWithError("a store, the search or the save failed");
        return;
      }
      plainTotals.push_back(plain.Median());
      networkTotals.push_back(network.Median());
      const std::string n = std::to_string(size);
      state.counters["plain_us_" + n] = 1000 * plain.Median() / size;
      state.counters["network_us_" + n] = 1000 * network.Median() / size;
    }
    state.counters["plain_slope"] = LogLogSlope(kSizes, plainTotals);
    state.counters["network_slope"] = LogLogSlope(kSizes, networkTotals);
  }
  state.SetLabel("target: slopes <= 1.15");
}
BENCHMARK(BM_EditSessionScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

// One point stored in an edit operation of its own; whether every step succeeded.
bool StoreInEditOperation(IWorkspaceEditing* editing, IGeometryClass* points, int i) {
  return SUCCEEDED(editing->StartEditOperation()) &&
         StoreNewFeature(points, network_grid::GridPoint({i, 0}, kSpacing).Get()) >= 0 &&
         SUCCEEDED(editing->StopEditOperation());
}

// One point stored in a transaction of its own; whether every step succeeded.
bool StoreInTransaction(IWorkspaceTransactions* transactions, IGeometryClass* points, int i) {
  return SUCCEEDED(transactions->StartTransaction()) &&
         StoreNewFeature(points, network_grid::GridPoint({i, 1}, kSpacing).Get()) >= 0 &&
         SUCCEEDED(transactions->CommitTransaction());
}

void BM_SmallEditOperation(benchmark::State& state) {
  Scene scene;
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(scene.geodatabase.workspace);
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(scene.geodatabase.workspace);
  if (!scene.pipes || !editing || !transactions) {
    state.SkipWithError("the geodatabase could not be made");
    return;
  }
  BenchSamples operationTimes, transactionTimes;
  for (auto _ : state) {
    if (FAILED(editing->StartEditing(VARIANT_FALSE))) {
      state.SkipWithError("the edit session could not start");
      return;
    }
    bool done = true;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOperations; ++i) done = done && StoreInEditOperation(editing.Get(), scene.plainNodes.Get(), i);
    operationTimes.Add(MillisecondsSince(start) / kOperations);
    done = SUCCEEDED(editing->StopEditing(VARIANT_TRUE)) && done;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOperations; ++i) done = done && StoreInTransaction(transactions.Get(), scene.plainNodes.Get(), i);
    transactionTimes.Add(MillisecondsSince(start) / kOperations);
    if (!done) {
      state.SkipWithError("a store, an edit operation or a transaction failed");
      return;
    }
  }
  ReportRatio(state, operationTimes, "operation_ms", transactionTimes);
  state.SetLabel("target: ratio <= 1");
}
BENCHMARK(BM_SmallEditOperation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
