// GK_Graph_Validate with one overlap rule (rule type 3) over a grid of polygons, against GEOS finding
// the same overlaps directly:
//   - the engine, through the in-memory caller of the tests (test_support/engine_harness.h): every
//     polygon read through the callbacks, integrated within the block's tolerance (the shifted
//     polygons' corners crack their neighbours' edges, which are written back), checked with rule
//     type 3 and each overlap written as a new error;
//   - GEOS: the same polygons made from their coordinates, an STRtree over them, and for each pair
//     of candidates an intersects test and then the interior-overlap relate ("2********").
// The layout and the GEOS side are overlap_grid.h's. Both sides must find one overlap per shifted
// square; a difference aborts the run.
//
// Counters (medians over the iterations): engine_ms, baseline_ms and ratio (engine over GEOS).
// Target: ratio <= 4. Measured once (Release, a shared 8-core machine under load, 10,000 polygons,
// 100 overlaps): ratio 2.6 (engine 957 ms, GEOS 368 ms).
//
// KESTRUM_BENCH_SMALL keeps a hundredth of the polygons (a 10 by 10 grid).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_samples.h"
#include "overlap_grid.h"
#include "test_support/engine_harness.h"

namespace topoengine_validate_bench {

using namespace overlap_grid;

// The engine: validate the whole grid; the number of errors it added.
size_t EngineOverlaps(test_support::EngineHarness& harness) {
  if (harness.Open() != GK_Status{0, 0}) return 0;
  harness.added.clear();
  GK_RuleInstance overlap{3, 1, 1, 1, 0, 0, 0, 0};
  GK_RuleInstance* rules[] = {&overlap, nullptr};
  const double edge = GridEdge() + 1;
  const std::vector<uint8_t> area = test_support::RectangleBuffer(-1, -1, edge, edge);
  const GK_Status status = GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, rules);
  harness.Close();
  harness.ClearLog();
  return status == GK_Status{0, 0} ? harness.added.size() : 0;
}

void BM_ValidateOverlapsAgainstGeos(benchmark::State& state) {
  test_support::EngineHarness harness;
  auto& parcels = harness.AddClass("parcels", GK_CLASS_POLYGON);
  int32_t id = 0;
  for (const Square& square : Squares()) {
    parcels.features.emplace_back(++id, test_support::RectangleBuffer(square.xmin, square.ymin, square.xmin + kCell,
                                                                      square.ymin + kCell));
  }
  harness.AddClass("errors", GK_CLASS_POLYGON_ERRORS);
  BenchSamples engine, baseline;
  for (auto _ : state) {
    size_t engine_found = 0, geos_found = 0;
    TimeSideBySide(engine, [&] { return (engine_found = EngineOverlaps(harness)) > 0; }, baseline,
                   [&] { return (geos_found = GeosOverlaps()) > 0; });
    if (engine_found != ExpectedOverlaps() || geos_found != ExpectedOverlaps()) {
      std::fprintf(stderr, "overlaps: engine %zu, GEOS %zu, expected %zu\n", engine_found, geos_found,
                   ExpectedOverlaps());
      std::abort();
    }
  }
  ReportRatio(state, engine, "engine_ms", baseline);
}

BENCHMARK(BM_ValidateOverlapsAgainstGeos)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace topoengine_validate_bench
