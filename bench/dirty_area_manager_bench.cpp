// Recording dirty areas (IDirtyAreaManager::AddDirtyArea outside an edit session: each area merged
// into the open row of the topology's dirty-area table, rows retired at 250 vertices) against GEOS's
// cascaded union (GEOSUnaryUnion) of the same rectangles, built from their coordinates, both
// measured in each iteration of one run. The scene: a feature dataset (XY units 1000) with the
// polygon class "Parcels", a member of the topology "Land_Topology" whose four tables are made, the
// file reopened before measuring. Each iteration empties the dirty-area table (not timed) and
// records kRectangles rectangle polygons of 1 to 8 units a side, placed at random (fixed seed) on
// whole coordinates in a square of 2,000 units, so that many overlap. After each iteration the union
// of the stored rows must cover the area of GEOS's union.
//
// Two ways of calling:
// - BM_AddDirtyAreaVsCascadedUnion: each call on its own, so each is one committed transaction of
//   the file (what a caller outside a transaction asks for: the area is stored when the call
//   answers). Beside it, the floor of that: as many committed transactions of plain SQLite on a file
//   in the same folder (same disk, journal and sync level), each rewriting a row's blob of an open
//   row's size (`floor_ms`, `floor_ratio` over the baseline).
// - BM_AddDirtyAreaInTransactionVsCascadedUnion: every call inside one transaction of the caller,
//   committed at the end (the areas are written once, when it commits).
// `manager_ms` and `baseline_ms` are the medians per iteration (`_min` the minimum); `ratio` is the
// manager's median over the baseline's. The same for the process's CPU time: `manager_cpu_ms`,
// `baseline_cpu_ms`, `cpu_ratio`.
//
// Target, printed in the label: ratio <= 20. Measured (Release, a machine under a load of about 20
// on 8 cores and a shared disk, 10,000 rectangles): each call on its own, manager 226 s against the
// baseline's 1.54 s, ratio 147, and the floor 190 s (floor_ratio 124); CPU 28.7 s against 1.24 s
// (cpu_ratio 23). In a caller's transaction: 6.7 s against 1.73 s, ratio 3.9 (cpu_ratio 2.7). With a
// hundredth: 147 with the floor at 140; in a transaction 23 (cpu_ratio 6.7), its one commit taking
// more than the union of a hundred rectangles. Out of reach for a structural reason: an area recorded
// outside a transaction is stored when the call answers, and the commit that stores it (four file
// syncs and the journal's removal, as plain SQLite's) is alone over a hundred times the union's share
// of one rectangle; the manager's work beyond the commits is a sixth of its time.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "bench_samples.h"
#include "dirty_area_scene.h"
#include "interfaces/provider.h"

namespace {

using namespace dirty_area_scene;

// Every polygon recorded; false on a failure.
bool RecordAll(IDirtyAreaManager* manager, const std::vector<InterfacePtr<IImportedGeometry>>& polygons) {
  for (const auto& polygon : polygons)
    if (FAILED(manager->AddDirtyArea(polygon.Get(), -1))) return false;
  return true;
}

// Every polygon recorded inside one transaction of the workspace, committed at the end.
bool RecordInTransaction(IWorkspace* workspace, IDirtyAreaManager* manager,
                         const std::vector<InterfacePtr<IImportedGeometry>>& polygons) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (!transactions || transactions->StartTransaction() != S_OK) return false;
  if (!RecordAll(manager, polygons)) {
    transactions->AbortTransaction();
    return false;
  }
  return SUCCEEDED(transactions->CommitTransaction());
}

// `count` committed transactions of plain SQLite on a new file in `folder`, each rewriting one row's
// blob of an open dirty-area row's size (250 vertices); false on a failure.
bool CommitFloor(const std::string& folder, int count) {
  const std::string file = folder + "/floor.sqlite";
  std::remove(file.c_str());
  sqlite3* db = nullptr;
  bool done = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB); INSERT INTO t VALUES(1, NULL)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* update = nullptr;
  done = done && sqlite3_prepare_v2(db, "UPDATE t SET b = ?1 WHERE id = 1", -1, &update, nullptr) == SQLITE_OK;
  std::vector<char> blob(250 * 16, 1);
  for (int i = 0; done && i < count; ++i) {
    blob[size_t(i) % blob.size()] ^= 1;  // a row written unchanged would not be written at all
    done = sqlite3_bind_blob(update, 1, blob.data(), int(blob.size()), SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_step(update) == SQLITE_DONE && sqlite3_reset(update) == SQLITE_OK;
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
  std::remove(file.c_str());
  return done;
}

// The scene both benchmarks record into (emptied before every iteration).
TopologyScene& Scene() {
  static TopologyScene scene;
  return scene;
}

// The side-by-side loop: per iteration the table emptied, `record` and the baseline timed (wall and
// CPU), the stored area checked against the union's, then `floor` (when given) timed into
// `floorTimes`.
void MeasureAgainstUnion(benchmark::State& state, const std::function<bool(IDirtyAreaManager*)>& record,
                         const std::function<bool()>& floor = nullptr, BenchSamples* floorTimes = nullptr) {
  TopologyScene& scene = Scene();
  if (!scene.manager) {
    state.SkipWithError("the topology and its tables could not be made and opened");
    return;
  }
  const auto rects = Rectangles();
  GEOSContextHandle_t context = GEOS_init_r();
  BenchSamples managerTimes, baselineTimes, managerCpu, baselineCpu;
  for (auto _ : state) {
    if (!scene.EmptyTable()) {
      state.SkipWithError("the dirty-area table could not be emptied");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ProcessCpuMilliseconds();
    const bool recorded = record(scene.manager.Get());
    managerTimes.Add(MillisecondsSince(start));
    managerCpu.Add(ProcessCpuMilliseconds() - cpuStart);
    start = std::chrono::steady_clock::now();
    cpuStart = ProcessCpuMilliseconds();
    const double area = CascadedUnionArea(context, rects);
    baselineTimes.Add(MillisecondsSince(start));
    baselineCpu.Add(ProcessCpuMilliseconds() - cpuStart);
    if (!recorded || area <= 0 || std::fabs(StoredArea(scene.manager.Get()) - area) > 1e-6 * area) {
      state.SkipWithError("the stored rows do not cover the union of the rectangles");
      break;
    }
    if (floor) {
      start = std::chrono::steady_clock::now();
      if (!floor()) {
        state.SkipWithError("the floor's transactions failed");
        break;
      }
      floorTimes->Add(MillisecondsSince(start));
    }
  }
  GEOS_finish_r(context);
  ReportRatio(state, managerTimes, "manager_ms", baselineTimes);
  managerCpu.Report(state, "manager_cpu_ms");
  baselineCpu.Report(state, "baseline_cpu_ms");
  state.counters["cpu_ratio"] = managerCpu.Median() / baselineCpu.Median();
  if (floorTimes) {
    floorTimes->Report(state, "floor_ms");
    state.counters["floor_ratio"] = floorTimes->Median() / baselineTimes.Median();
  }
  state.SetLabel("target: ratio <= 20");
}

void BM_AddDirtyAreaVsCascadedUnion(benchmark::State& state) {
  const auto polygons = Polygons(Rectangles());
  BenchSamples floorTimes;
  MeasureAgainstUnion(
      state, [&](IDirtyAreaManager* manager) { return RecordAll(manager, polygons); },
      [&] { return CommitFloor(Scene().geodatabase.folder.path(), kDirtyRectangles); }, &floorTimes);
}
BENCHMARK(BM_AddDirtyAreaVsCascadedUnion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddDirtyAreaInTransactionVsCascadedUnion(benchmark::State& state) {
  const auto polygons = Polygons(Rectangles());
  MeasureAgainstUnion(state, [&](IDirtyAreaManager* manager) {
    return RecordInTransaction(Scene().geodatabase.workspace.Get(), manager, polygons);
  });
}
BENCHMARK(BM_AddDirtyAreaInTransactionVsCascadedUnion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
