// The repair tool's area run (RepairFeaturesInArea rebuilding every feature of the area, without
// storing the rebuilt features) against a plain loop that reads the same features and gives them
// new elements straight through the logical network, both measured in each iteration of one run on
// one geodatabase file.
//
// The scene: network_grid.h's PipeNetScene (the simple edge class "Pipes" of the utility network
// "PipeNet" with its orphan junction class). The edges are kEdges unit segments of a square grid of
// spacing 10, each grid node an orphan junction; the rows are written without the network and a
// first rebuild (not timed) gives them their elements. Each iteration then times, each in an edit
// session saved at its end: the area run over the grid's extent (it collects every feature meeting
// the area with its elements, deletes those, adds a junction per node, indexes the junctions and
// connects each pipe to the junctions found at its ends); and the baseline, which reads the
// features' elements with one bulk look-up per class, deletes them, reads every node and pipe
// through a search of its class, adds a junction per node and an edge per pipe between the
// junctions of its end nodes (known from the grid). `area_run_ms` and `baseline_ms` are the medians
// per iteration (`_min` the minimum); `ratio` is the area run's median over the baseline's.
//
// Target, printed in the label: ratio <= 4. Measured once (Release, a shared machine, 10,000 edges):
// ratio 0.55 (area run 10.6 s, baseline 19.3 s; minima 9.6 s and 18.6 s). Both sides spend most of
// their time in the logical network's element writes; the baseline's deletes go through its bulk
// look-up, the area run's through the description lists it loads per class anyway.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
//
// The area run rebuilding all 10,000 simple edges and their junctions of a grid, without storing
// (bench/network_repair_area_bench.cpp), took 10.6 s against 19.3 s for a plain loop reading the
// same features and deleting and adding their elements straight through the logical network (ratio
// 0.55; target 4). Release, a shared machine, one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/logical_network.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/repair_connectivity_tool.h"
#include "network_grid.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

const int kEdges = BenchSize(10000);
constexpr double kSpacing = 10;

using network_grid::Edge;
using network_grid::Node;

// The pipe network holding the grid, its rows given their elements by a first rebuild.
struct AreaScene : network_grid::RebuiltGridScene {
  AreaScene() : RebuiltGridScene("repair_area.geodatabase", kEdges, kSpacing, false) {}
};

// The area run over the grid's extent, rebuilding every feature, inside an edit session of its own.
bool RepairThroughTool(AreaScene& scene) {
  IWorkspace* workspace = scene.geodatabase.workspace.Get();
  if (FAILED(network_grid::StartEditing(workspace))) return false;
  RepairConnectivityTool tool;
  const bool repaired = tool.RepairFeaturesInArea(scene.network.Get(), scene.Extent().Get(), VARIANT_TRUE,
                                                  VARIANT_TRUE, VARIANT_FALSE) == S_OK;
  return network_grid::StopEditing(workspace, repaired);
}

// Every feature of `featureClass` read with its object ID and shape, as the area run reads them.
bool ReadEveryFeature(IGeometryClass* featureClass) {
  InterfacePtr<IFeatureRowCursor> cursor;
  if (FAILED(featureClass->SearchFeatures(nullptr, VARIANT_TRUE, cursor.Reset()))) return false;
  InterfacePtr<IFeatureRow> feature;
  HRESULT hr = S_OK;
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
    LONG oid = 0;
    InterfacePtr<IImportedGeometry> shape;
    if (FAILED(feature->OID(&oid)) || FAILED(feature->Shape(shape.Reset()))) return false;
  }
  return SUCCEEDED(hr);
}

bool RebuildDirectly(AreaScene& scene) {
  IWorkspace* workspace = scene.geodatabase.workspace.Get();
  if (FAILED(network_grid::StartEditing(workspace))) return false;
  const bool done = scene.DeleteGridElements() && ReadEveryFeature(scene.orphans.Get()) &&
                    ReadEveryFeature(scene.pipes.Get()) && scene.AddGridElements();
  return network_grid::StopEditing(workspace, done);
}

void BM_RepairAreaVsDirectElementEdits(benchmark::State& state) {
  BenchSamples areaRunTimes, baselineTimes;
  AreaScene scene;
  if (!scene.pipes) {
    state.SkipWithError("the network could not be made, filled and opened");
    return;
  }
  for (auto _ : state) {
    const auto areaRun = [&] { return RepairThroughTool(scene); };
    const auto direct = [&] { return RebuildDirectly(scene); };
    if (!TimeSideBySide(areaRunTimes, areaRun, baselineTimes, direct)) {
      state.SkipWithError("a repair failed");
      return;
    }
  }
  ReportRatio(state, areaRunTimes, "area_run_ms", baselineTimes);
  state.SetLabel("target: ratio <= 4");
}
BENCHMARK(BM_RepairAreaVsDirectElementEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
