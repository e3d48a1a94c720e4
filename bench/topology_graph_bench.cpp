// A topology graph's BuildCache over the whole extent of the overlap grid stored in a topology
// (overlap_topology_scene.h), against GEOSNode of the same squares' boundaries:
//   - the graph: the topology's own graph (ITopologyDataset::GetTopologyGraph) builds over an
//     envelope a unit beyond the grid: it reads every feature of Parcels from the file, the engine
//     integrates them within the cluster tolerance (0.001) and cuts the shared edges and nodes, and
//     the graph makes an edge with its parents, sides and part records for each, the nodes at the
//     edge ends, and dissolves the nodes that only join two edges of the same features;
//   - GEOS: each square's boundary made a line string from its coordinates, all of them one
//     collection, noded (GEOSNode).
// The scene is built once and opened in a new workspace before the clock starts; every iteration
// rebuilds the same graph (clearing the last one first, as any rebuild does). GEOS neither
// tolerates nor rounds, and finds no parents or sides.
//
// The sanity check compares the graph's live edges (the count of its edge list) with GEOSNode's
// lines: both cut the linework at every point where three or more sides meet or cross, so they
// agree but for the few points where only two lines meet: the graph dissolves such a node when
// both edges have the same parents, while GEOSNode ends a line wherever an input ring starts (the
// grid's lower-left corner, for one). Both must find at least the 2·n·(n + 1) sides of the bare n
// by n grid and lie within 1 % of each other; otherwise the benchmark stops with an error.
//
// Counters (medians over the iterations): build_ms, baseline_ms and ratio (BuildCache over GEOS);
// edges (the graph's) and lines (GEOSNode's). Target: ratio <= 8. Measured (Release, a shared
// 8-core machine under load, 10,000 polygons): 20,784 edges against 20,787 lines, BuildCache 480 to
// 500 ms against GEOS 230 ms, ratio 2.0 to 2.2 over three runs.
//
// KESTRUM_BENCH_SMALL keeps a hundredth of the polygons (a 10 by 10 grid).
#include <benchmark/benchmark.h>

#ifndef GEOS_USE_ONLY_R_API
#define GEOS_USE_ONLY_R_API
#endif
#include <geos_c.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "overlap_grid.h"
#include "overlap_topology_scene.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"

namespace topology_graph_bench {

using namespace overlap_grid;

// The live edges of `graph`; -1 when they cannot be counted.
LONG LiveEdges(IGraphCache* graph) {
  InterfacePtr<IGraphEdgeEnumerator> edges;
  LONG count = -1;
  if (FAILED(graph->GetEdges(edges.Reset())) || !edges || FAILED(edges->GetCount(&count))) return -1;
  return count;
}

// Every square's boundary as a GEOS line string, all in one collection, noded; the lines GEOSNode
// gave, -1 on a failure.
long NodeBoundaries(GEOSContextHandle_t context) {
  std::vector<GEOSGeometry*> rings;
  for (const Square& square : Squares()) rings.push_back(GEOSGeom_createLineString_r(context, SquareRing(context, square)));
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(context, GEOS_MULTILINESTRING, rings.data(), unsigned(rings.size()));
  if (!all) return -1;
  GEOSGeometry* noded = GEOSNode_r(context, all);
  const long lines = noded ? long(GEOSGetNumGeometries_r(context, noded)) : -1;
  if (noded) GEOSGeom_destroy_r(context, noded);
  GEOSGeom_destroy_r(context, all);
  return lines;
}

// Whether the graph's edges and GEOSNode's lines are both a plausible noding of the grid.
bool SaneCounts(LONG edges, long lines) {
  const long bareSides = 2L * kSide * (kSide + 1);
  return edges >= bareSides && lines >= bareSides && std::abs(edges - lines) * 100 <= lines;
}

void BM_BuildCacheAgainstGeosNode(benchmark::State& state) {
  TempFolder folder;
  ScopedEnv environment;
  environment.Set("KESTRUM_REGISTRY", folder.path() + "/registry.db");
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<ITopologyDataset> topology;
  InterfacePtr<IUnknown> graphObject;
  if (overlap_topology_scene::MakeSceneFile(folder.path(), "scene.geodatabase"))
    overlap_topology_scene::OpenScene(folder.path() + "/scene.geodatabase", workspace, topology);
  if (topology) topology->GetTopologyGraph(graphObject.Reset());
  auto graph = InterfacePtr<IGraphCache>::ConstructQuery(graphObject);
  auto extent = Make<IImportedShape>(CLSID_EnvelopeGeometry);
  if (!graph || !extent || FAILED(extent->PutCoords(-1, -1, GridEdge() + 1, GridEdge() + 1))) {
    state.SkipWithError("the scene or its topology's graph cannot be made");
    return;
  }
  GEOSContextHandle_t context = GEOS_init_r();
  BenchSamples building, baseline;
  LONG edges = 0;
  long lines = 0;
  for (auto _ : state) {
    const bool done = TimeSideBySide(
        building, [&] { return graph->BuildCache(extent.Get(), VARIANT_FALSE) == S_OK; }, baseline,
        [&] { return (lines = NodeBoundaries(context)) > 0; });
    edges = LiveEdges(graph.Get());
    if (!done || !SaneCounts(edges, lines)) {
      state.SkipWithError(("a side failed or their edges disagree: graph " + std::to_string(edges) + ", GEOS " +
                           std::to_string(lines))
                              .c_str());
      break;
    }
  }
  GEOS_finish_r(context);
  graph->Clear();
  ReportRatio(state, building, "build_ms", baseline);
  state.counters["edges"] = double(edges);
  state.counters["lines"] = double(lines);
  state.SetLabel("target: ratio <= 8");
}

BENCHMARK(BM_BuildCacheAgainstGeosNode)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace topology_graph_bench
