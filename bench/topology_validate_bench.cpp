// A topology's ValidateArea over the whole extent of a polygon class of the overlap grid
// (overlap_grid.h), with one rule of type 3 (must not overlap), against GEOS finding the same
// overlaps directly on the same polygons (overlap_grid::GeosOverlaps):
//   - the topology: the class Parcels of the feature dataset Land (XY units 1000) holds the grid's
//     squares as stored features; it joined the topology Land_Topology (cluster tolerance 0.001)
//     after they were stored, which left its whole extent dirty. ValidateArea over the grid's extent
//     reads every feature from the file, integrates them (the shifted squares' corners crack their
//     neighbours' edges, which are stored back through the class), checks the rule, stores one
//     polygon error per overlap and clears the dirty area, each cell in its own transaction;
//   - GEOS: the polygons made from their coordinates, an STRtree, intersects and the
//     interior-overlap relate for each pair of candidates.
// The scene is built once into a template file; every iteration validates a fresh copy of it,
// opened in a new workspace before the clock starts, so that each run finds the same features, no
// errors and the whole extent dirty. Both sides must find one overlap per shifted square, and the
// validation must leave nothing dirty; otherwise the benchmark stops with an error. The registry
// and the temporary folder (the validation log) are the scratch folder's, so that every run
// validates with the default settings.
//
// Counters (medians over the iterations): validate_ms, baseline_ms and ratio (ValidateArea over
// GEOS). Target: ratio <= 8. Measured (Release, a shared 8-core machine, 10,000 polygons, 100
// overlaps, load varying): ratio 2.5 to 3.2 over four runs (ValidateArea 1.0 to 1.5 s, GEOS 320 to
// 620 ms); the engine's own run of the same grid (topoengine_validate_bench) is about 0.9 s of it.
//
// KESTRUM_BENCH_SMALL keeps a hundredth of the polygons (a 10 by 10 grid).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_objects.h"
#include "bench_samples.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "interfaces/classes.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "overlap_grid.h"
#include "overlap_topology_scene.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"

namespace topology_validate_bench {

using namespace overlap_grid;
using namespace overlap_topology_scene;

void BM_ValidateAreaAgainstGeos(benchmark::State& state) {
  TempFolder folder;
  ScopedEnv environment;
  environment.Set("KESTRUM_REGISTRY", folder.path() + "/registry.db");
  environment.Set("TMPDIR", folder.path());
  const std::string scene = folder.path() + "/scene.geodatabase";
  if (!MakeSceneFile(folder.path(), "scene.geodatabase")) {
    state.SkipWithError("the scene cannot be built");
    return;
  }
  BenchSamples validating, baseline;
  int run = 0;
  for (auto _ : state) {
    SceneCopy copy(scene, folder.path() + "/run" + std::to_string(++run) + ".geodatabase");
    if (!copy.topology) {
      state.SkipWithError("a copy of the scene cannot be opened");
      return;
    }
    size_t geosFound = 0;
    const bool done = TimeSideBySide(validating, [&] { return copy.Validate(GridEdge()); }, baseline,
                                     [&] { return (geosFound = GeosOverlaps()) > 0; });
    if (!done || !copy.Clean() || copy.Errors(4) != LONG(ExpectedOverlaps()) ||
        geosFound != ExpectedOverlaps()) {
      state.SkipWithError("a side did not find the overlaps of the grid, or dirty areas were left");
      return;
    }
  }
  ReportRatio(state, validating, "validate_ms", baseline);
  state.SetLabel("target: ratio <= 8");
}

BENCHMARK(BM_ValidateAreaAgainstGeos)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace topology_validate_bench
