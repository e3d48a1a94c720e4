// Storing simple edges through a geometric network against storing the same shapes in plain feature
// classes, both measured in each iteration of one run, each on a fresh geodatabase file.
//
// The scene: a feature dataset (XY units 1000) holding the simple edge class "Pipes" (feature type
// 8, an "Enabled" field), made a member of the utility network "PipeNet" with AddNetworkClass (which
// makes the orphan junction class "PipeNet_Junctions"), and the plain classes "PlainPipes" (lines)
// and "PlainNodes" (points). The edges are kEdges unit segments of a square grid of spacing 10,
// horizontal and vertical ones in row order, so each end either creates a new orphan junction or
// meets one an earlier edge made. The network side stores each edge as a client does (CreateFeature,
// SetShape, Store: the edge makes its element between its end junctions, making orphans at free
// ends, and the network connects its ends) inside one edit operation of an edit session saved at the
// end (network classes take edits only in an edit session). The baseline stores each line and, the
// first time a grid node is met, its point, through CreateFeature, SetShape and Store of the plain
// classes, inside one transaction. `network_ms` and `baseline_ms` are the medians per iteration
// (`_min` the minimum); `ratio` is the network's median over the baseline's.
//
// Target, printed in the label: ratio <= 6. Measured (Release, 10,000 edges, a machine shared with
// a load of 7 to 13 on 8 cores, runs of the former and the present build alternating): ratio 8.0
// to 8.5 once the edge kept the end junctions it found or made; then 5.2 to 10.8 (median 9.0 of
// nine runs; network median 5.6 s) before and 3.9 to 7.6 (median 6.35; network median 3.85 s)
// after a search envelope decided lines on their stored coordinates, the connection kept its
// translated where clauses, a point and a line were measured with GEOS's arithmetic without GEOS's
// shapes and the geometry was found as a ShapeSource without a cast through the class hierarchy.
// Not reliably at 6: a profile (perf, after) puts 50% of the run in the spatial searches at each
// edge's ends (FeaturesInExtent), of which 20% is the class writing its queued rows (each new row
// written once when it is created and again when it is stored) through the session's update
// cursor before the search, and 7% in creating the rows in the session, where the plain store
// does one insert per row and searches nothing. Since each store is written at once through the
// session's set write (one delta statement, no update cursor), four alternating pairs on a machine
// at a load of 18 on 8 cores: network median 6.5, 6.8, 6.8, 5.0 s before and 5.8, 8.6, 6.5, 6.2 s
// after (minimum 6.0, 6.3, 6.1, 4.8 against 5.0, 5.6, 6.4, 5.4 s), ratio 4.2 to 8.5 before and
// 4.2 to 7.0 after: even within the noise.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/workspace.h"
#include "network_grid.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

const int kEdges = BenchSize(10000);
constexpr double kSpacing = 10;

using network_grid::Edge;
using network_grid::Node;

std::vector<Edge> GridEdges() { return network_grid::GridEdges(kEdges); }
InterfacePtr<IImportedGeometry> PointAt(const Node& node) { return network_grid::GridPoint(node, kSpacing); }
InterfacePtr<IImportedGeometry> LineOf(const Edge& edge) { return network_grid::GridLine(edge, kSpacing); }

// The network and the plain classes in a fresh geodatabase.
struct EdgeStoreScene : network_grid::PipeNetScene {
  EdgeStoreScene() : PipeNetScene("edges.geodatabase") {}
};

// Every edge through the network in one edit session; whether every store and the save succeeded.
bool StoreThroughNetwork(EdgeStoreScene& scene, const std::vector<Edge>& edges) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(scene.geodatabase.workspace);
  if (!editing || FAILED(editing->StartEditing(VARIANT_FALSE))) return false;
  bool stored = SUCCEEDED(editing->StartEditOperation());
  for (const Edge& edge : edges) stored = stored && StoreNewFeature(scene.pipes.Get(), LineOf(edge).Get()) >= 0;
  stored = stored && SUCCEEDED(editing->StopEditOperation());
  return SUCCEEDED(editing->StopEditing(stored ? VARIANT_TRUE : VARIANT_FALSE)) && stored;
}

// Every edge's line and each grid node's point, the first time it is met, in one transaction.
bool StorePlain(EdgeStoreScene& scene, const std::vector<Edge>& edges) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(scene.geodatabase.workspace);
  if (!transactions || FAILED(transactions->StartTransaction())) return false;
  std::set<Node> met;
  bool stored = true;
  for (const Edge& edge : edges) {
    stored = stored && StoreNewFeature(scene.plainPipes.Get(), LineOf(edge).Get()) >= 0;
    for (const Node& node : {edge.first, edge.second})
      if (met.insert(node).second) stored = stored && StoreNewFeature(scene.plainNodes.Get(), PointAt(node).Get()) >= 0;
  }
  return SUCCEEDED(transactions->CommitTransaction()) && stored;
}

void BM_StoreGridEdgesThroughNetworkVsPlainClasses(benchmark::State& state) {
  const std::vector<Edge> edges = GridEdges();
  BenchSamples networkTimes, baselineTimes;
  for (auto _ : state) {
    state.PauseTiming();
    EdgeStoreScene scene;
    state.ResumeTiming();
    if (!scene.pipes) {
      state.SkipWithError("the network could not be made and opened");
      return;
    }
    const auto storeThroughNetwork = [&] { return StoreThroughNetwork(scene, edges); };
    const auto storePlain = [&] { return StorePlain(scene, edges); };
    if (!TimeSideBySide(networkTimes, storeThroughNetwork, baselineTimes, storePlain)) {
      state.SkipWithError("a store failed");
      return;
    }
  }
  ReportRatio(state, networkTimes, "network_ms", baselineTimes);
  state.SetLabel("target: ratio <= 6");
}
BENCHMARK(BM_StoreGridEdgesThroughNetworkVsPlainClasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
