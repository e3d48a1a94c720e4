// Recording dirty areas inside a workspace edit session with undo and redo (each area added in an
// edit operation of its own, so that the dirty-area manager keeps a change record per operation
// and applies it to its cached rows; the rows written when the session is saved) against GEOS's
// cascaded union (GEOSUnaryUnion) of the same rectangles, built from their coordinates, both
// measured in each iteration of one run. The scene and the rectangles are those of
// dirty_area_manager_bench.cpp (dirty_area_scene.h). Each iteration empties the dirty-area table
// (not timed), then times the workspace's StartEditing with undo, per rectangle StartEditOperation,
// IDirtyAreaManager::AddDirtyArea and StopEditOperation, and StopEditing with save. Before the save
// the manager must hold undoable operations (the session reached it); after it the union of the
// stored rows must cover the area of GEOS's union. `session_ms` and `baseline_ms` are the medians
// per iteration (`_min` the minimum); `ratio` is the session's median over the baseline's. The
// same for the process's CPU time: `session_cpu_ms`, `baseline_cpu_ms`, `cpu_ratio`.
//
// Target, printed in the label: ratio <= 12. Measured (Release, a shared and loaded machine, 10,000
// rectangles): session 4.98 s, baseline 1.03 s, ratio 4.8; CPU 3.04 s against 1.01 s, cpu_ratio
// 3.0. With a hundredth: ratio 13 to 15, cpu_ratio 9 (the session's start, its save and the rows it
// inserts weigh more). Most of the session's CPU is GEOS merging each area into the open row (up to
// 250 vertices); then the workspace's edit operations (their participants listed twice per
// operation); the time beyond the CPU is the file syncs of the operations that insert a row.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench_samples.h"
#include "dirty_area_scene.h"
#include "interfaces/editing.h"

namespace {

using namespace dirty_area_scene;

// Every polygon recorded in an edit operation of its own, in one edit session with undo that is
// saved; false on a failure, or when the manager held no undoable operation before the save.
bool RecordInSession(IWorkspaceEditing* editing, IDirtyAreaManager* manager,
                     const std::vector<InterfacePtr<IImportedGeometry>>& polygons) {
  if (FAILED(editing->StartEditing(VARIANT_TRUE))) return false;
  bool recorded = true;
  for (const auto& polygon : polygons) {
    recorded = SUCCEEDED(editing->StartEditOperation()) && SUCCEEDED(manager->AddDirtyArea(polygon.Get(), -1)) &&
               SUCCEEDED(editing->StopEditOperation());
    if (!recorded) break;
  }
  auto session = InterfacePtr<IEditSessionSink>::ConstructQuery(manager);
  VARIANT_BOOL undos = VARIANT_FALSE;
  const bool tracked = session && SUCCEEDED(session->HasUndos(&undos)) && (undos || polygons.size() < 2);
  return SUCCEEDED(editing->StopEditing(recorded ? VARIANT_TRUE : VARIANT_FALSE)) && recorded && tracked;
}

void BM_SessionDirtyAreasVsCascadedUnion(benchmark::State& state) {
  static TopologyScene scene;
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(scene.geodatabase.workspace);
  if (!scene.manager || !editing) {
    state.SkipWithError("the topology and its tables could not be made and opened");
    return;
  }
  const auto rects = Rectangles();
  const auto polygons = Polygons(rects);
  GEOSContextHandle_t context = GEOS_init_r();
  BenchSamples sessionTimes, baselineTimes, sessionCpu, baselineCpu;
  for (auto _ : state) {
    if (!scene.EmptyTable()) {
      state.SkipWithError("the dirty-area table could not be emptied");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ProcessCpuMilliseconds();
    const bool recorded = RecordInSession(editing.Get(), scene.manager.Get(), polygons);
    sessionTimes.Add(MillisecondsSince(start));
    sessionCpu.Add(ProcessCpuMilliseconds() - cpuStart);
    start = std::chrono::steady_clock::now();
    cpuStart = ProcessCpuMilliseconds();
    const double area = CascadedUnionArea(context, rects);
    baselineTimes.Add(MillisecondsSince(start));
    baselineCpu.Add(ProcessCpuMilliseconds() - cpuStart);
    if (!recorded) {
      state.SkipWithError("the edit session did not record the areas in the manager's operations");
      break;
    }
    if (area <= 0 || std::fabs(StoredArea(scene.manager.Get()) - area) > 1e-6 * area) {
      state.SkipWithError("the stored rows do not cover the union of the rectangles");
      break;
    }
  }
  GEOS_finish_r(context);
  ReportRatio(state, sessionTimes, "session_ms", baselineTimes);
  sessionCpu.Report(state, "session_cpu_ms");
  baselineCpu.Report(state, "baseline_cpu_ms");
  state.counters["cpu_ratio"] = sessionCpu.Median() / baselineCpu.Median();
  state.SetLabel("target: ratio <= 12");
}
BENCHMARK(BM_SessionDirtyAreasVsCascadedUnion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
