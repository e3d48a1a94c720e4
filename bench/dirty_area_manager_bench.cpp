// Recording dirty areas (IDirtyAreaManager::AddDirtyArea outside an edit session: each area merged
// into the open row of the topology's dirty-area table and written at once, rows retired at 250
// vertices) against GEOS's cascaded union (GEOSUnaryUnion) of the same rectangles, built from their
// coordinates, both measured in each iteration of one run. The scene: a feature dataset (XY units
// 1000) with the polygon class "Parcels", a member of the topology "Land_Topology" whose four
// tables are made, the file reopened before measuring. Each iteration empties the dirty-area table
// (not timed) and records kRectangles rectangle polygons of 1 to 8 units a side, placed at random
// (fixed seed) on whole coordinates in a square of 2,000 units, so that many overlap. After each
// iteration the union of the stored rows must cover the area of GEOS's union. `manager_ms` and
// `baseline_ms` are the medians per iteration (`_min` the minimum); `ratio` is the manager's median
// over the baseline's. The same for the process's CPU time: `manager_cpu_ms`, `baseline_cpu_ms`,
// `cpu_ratio`.
//
// Target, printed in the label: ratio <= 20. Measured once (Release, a shared machine, 10,000
// rectangles): manager 51.4 s, baseline 0.96 s, ratio 53; CPU 20.9 s against 0.96 s, cpu_ratio
// 21.7. Out of reach for a structural reason: every area is written at once, one committed
// transaction (with its file syncs) per area, and per area the manager searches the open row and
// unions a polygon of up to 250 vertices that the baseline unions once for all.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench_samples.h"
#include "dirty_area_scene.h"

namespace {

using namespace dirty_area_scene;

// Every polygon recorded; false on a failure.
bool RecordAll(IDirtyAreaManager* manager, const std::vector<InterfacePtr<IImportedGeometry>>& polygons) {
  for (const auto& polygon : polygons)
    if (FAILED(manager->AddDirtyArea(polygon.Get(), -1))) return false;
  return true;
}

void BM_AddDirtyAreaVsCascadedUnion(benchmark::State& state) {
  static TopologyScene scene;
  if (!scene.manager) {
    state.SkipWithError("the topology and its tables could not be made and opened");
    return;
  }
  const auto rects = Rectangles();
  const auto polygons = Polygons(rects);
  GEOSContextHandle_t context = GEOS_init_r();
  BenchSamples managerTimes, baselineTimes, managerCpu, baselineCpu;
  for (auto _ : state) {
    if (!scene.EmptyTable()) {
      state.SkipWithError("the dirty-area table could not be emptied");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ProcessCpuMilliseconds();
    const bool recorded = RecordAll(scene.manager.Get(), polygons);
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
  }
  GEOS_finish_r(context);
  ReportRatio(state, managerTimes, "manager_ms", baselineTimes);
  managerCpu.Report(state, "manager_cpu_ms");
  baselineCpu.Report(state, "baseline_cpu_ms");
  state.counters["cpu_ratio"] = managerCpu.Median() / baselineCpu.Median();
  state.SetLabel("target: ratio <= 20");
}
BENCHMARK(BM_AddDirtyAreaVsCascadedUnion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
