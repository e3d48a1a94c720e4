// Moving a junction with its connected edges through the geometric network's MoveFeatures, against
// the same feature updates in plain classes, both measured in each iteration of one run on one
// geodatabase file.
//
// The scene: a feature dataset (XY units 1000) holding the simple junction class "Valves" and the
// simple edge class "Pipes", members of the utility network "PipeNet" through AddNetworkClass, and
// the plain classes "PlainValves" (points) and "PlainPipes" (lines). One valve at (0, 0) with
// kEdges pipes of length 10 running out from it (their far ends on orphan junctions), and the same
// point and lines in the plain classes, stored in one edit session; then the file is reopened and an
// edit session started. Each iteration makes kMoves moves, one edit operation each, of 1 unit along
// x, back and forth: the network side fetches the valve and moves it through MoveFeatures (the
// trace, the valve moved with its element, each pipe following it, stored once through the classes'
// set operations); the baseline fetches the plain point and each plain line, sets the moved point
// and each line with its first vertex moved, and stores them one by one (kEdges + 1 updates).
// `network_ms` and `baseline_ms` are the medians per iteration (`_min` the minimum); `ratio` is the
// network's median over the baseline's.
//
// Target, printed in the label: ratio <= 5. Measured once (Release, a shared machine at load 12,
// 50 pipes, 20 moves): ratio 0.83 (network 278 ms, baseline 333 ms). The move fetches the 50 pipes
// with one fetch by IDs and writes them through one set store per class, where the baseline fetches
// and stores each line on its own; the trace and the valve's re-placed element add little.
//
// KESTRUM_BENCH_SMALL makes it one move per iteration.
//
// Moving a valve with 50 pipes (bench/geometric_network_move_bench.cpp: 20 moves through
// MoveFeatures against fetching, setting and storing the plain point and 50 lines one by one)
// measured a ratio of 0.83 (Release, a shared machine; target 5): the move fetches the pipes by IDs
// at once and writes each class's features through one set store.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/affine_transformation.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace {

constexpr int kEdges = 50;
const int kMoves = BenchSize(20);
constexpr double kLength = 10;
const char16_t kNetworkName[] = u"PipeNet";

InterfacePtr<IPointCoords> PointAt(double x, double y) {
  auto point = Make<IPointCoords>(CLSID_PointGeometry);
  point->PutCoords(x, y);
  return point;
}

// Pipe `k` from (x, 0) out to its far end.
InterfacePtr<IImportedGeometry> PipeFrom(double x, int k) {
  const double angle = 2 * std::numbers::pi * k / kEdges;
  auto line = Make<IPointSequence>(CLSID_LineGeometry);
  line->AddPoint(PointAt(x, 0).Get());
  line->AddPoint(PointAt(kLength * std::cos(angle), kLength * std::sin(angle)).Get());
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

InterfacePtr<IImportedGeometry> ValveAt(double x) { return InterfacePtr<IImportedGeometry>::ConstructQuery(PointAt(x, 0)); }

// The network and the plain classes with the valve and its pipes stored, reopened, the member
// classes linked to the network and an edit session started. `valves` is empty when a step failed.
struct MoveScene {
  test_support::ScratchGeodatabase geodatabase{"moves.geodatabase"};
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IGeometryClass> valves, pipes, plainValves, plainPipes;
  LONG valve = -1, plainValve = -1;
  std::vector<LONG> plainPipeIds;

  MoveScene() {
    if (!Build() || !Open() || !Store()) {
      valves = nullptr;
      return;
    }
    network = nullptr;
    valves = pipes = plainValves = plainPipes = nullptr;
    auto editing = InterfacePtr<IWorkspaceEditing>();
    if (!geodatabase.Reopen() || !Open() || FAILED(editing.QueryFrom(geodatabase.workspace)) ||
        FAILED(editing->StartEditing(VARIANT_FALSE)))
      valves = nullptr;
  }
  ~MoveScene() {
    if (auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(geodatabase.workspace))
      editing->StopEditing(VARIANT_FALSE);
  }

 private:
  bool Build() {
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    if (!precision || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) || !workspace ||
        FAILED(workspace->CreateFeatureDataset(BString(u"Water"), reference.Get(), nullptr)))
      return false;
    InterfacePtr<IFeatureDataset> dataset;
    InterfacePtr<IGeometryClass> junctions, edges, plain;
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Water"), dataset.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Valves"), FeatureFields(kGeometryPoint, true).Get(),
                                                    &CLSID_SimpleJunctionFeature, nullptr, 7, BString(u"SHAPE"),
                                                    nullptr, junctions.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Pipes"), FeatureFields(kGeometryPolyline, true).Get(),
                                                    &CLSID_SimpleEdgeFeature, nullptr, 8, BString(u"SHAPE"), nullptr,
                                                    edges.Reset())))
      return false;
    for (const auto& [name, type] : {std::pair{u"PlainValves", kGeometryPoint}, std::pair{u"PlainPipes", kGeometryPolyline}})
      if (FAILED(dataset->CreateFeatureClassInDataset(BString(name), FeatureFields(type, false).Get(), &CLSID_Feature,
                                                      nullptr, 1, BString(u"SHAPE"), nullptr, plain.Reset())))
        return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    InterfacePtr<IGeometricNetworkAccess> made;
    return networks &&
           SUCCEEDED(networks->CreateNetworkInDataset(BString(kNetworkName), 1, 0, nullptr, 0, made.Reset())) &&
           SUCCEEDED(made->AddNetworkClass(junctions.Get(), BString(u"Enabled"), 0, nullptr)) &&
           SUCCEEDED(made->AddNetworkClass(edges.Get(), BString(u"Enabled"), 0, nullptr));
  }

  // The network and the four classes, the members linked to the network as the open of a member
  // class links it.
  bool Open() {
    InterfacePtr<IFeatureDataset> dataset;
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Water"), dataset.Reset()))) return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    InterfacePtr<IEnumDatasetClasses> junctionClasses, edgeClasses;
    InterfacePtr<IGeometryClass> orphans;
    if (!networks || FAILED(networks->NetworkByName(BString(kNetworkName), network.Reset())) ||
        FAILED(network->GetMemberClassesOfType(7, junctionClasses.Reset())) ||
        junctionClasses->Next(valves.Reset()) != S_OK ||
        FAILED(network->GetMemberClassesOfType(8, edgeClasses.Reset())) || edgeClasses->Next(pipes.Reset()) != S_OK ||
        FAILED(network->GetOrphanJunctionClass(orphans.Reset())))
      return false;
    auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
    if (!maintenance || FAILED(maintenance->AttachNetworkClass(valves.Get())) ||
        FAILED(maintenance->AttachNetworkClass(pipes.Get())) || FAILED(maintenance->AttachNetworkClass(orphans.Get())))
      return false;
    InterfacePtr<IRowTable> table;
    return SUCCEEDED(geodatabase.Access()->OpenTable(BString(u"PlainValves"), table.Reset())) &&
           SUCCEEDED(plainValves.QueryFrom(table.Get())) &&
           SUCCEEDED(geodatabase.Access()->OpenTable(BString(u"PlainPipes"), table.Reset())) &&
           SUCCEEDED(plainPipes.QueryFrom(table.Get()));
  }

  bool Store() {
    auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(geodatabase.workspace);
    if (!editing || FAILED(editing->StartEditing(VARIANT_FALSE))) return false;
    valve = StoreNewFeature(valves.Get(), ValveAt(0).Get());
    plainValve = StoreNewFeature(plainValves.Get(), ValveAt(0).Get());
    bool stored = valve >= 0 && plainValve >= 0;
    for (int k = 0; stored && k < kEdges; ++k) {
      plainPipeIds.push_back(StoreNewFeature(plainPipes.Get(), PipeFrom(0, k).Get()));
      stored = StoreNewFeature(pipes.Get(), PipeFrom(0, k).Get()) >= 0 && plainPipeIds.back() >= 0;
    }
    return SUCCEEDED(editing->StopEditing(stored ? VARIANT_TRUE : VARIANT_FALSE)) && stored;
  }
};

// The valve moved `kMoves` times through the network, one edit operation each, from x = 0 to 1 and
// back; whether every move succeeded.
bool MoveThroughNetwork(MoveScene& scene) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(scene.geodatabase.workspace);
  for (int move = 0; move < kMoves; ++move) {
    InterfacePtr<IFeatureRow> valve;
    InterfacePtr<IObjectSet> set;
    auto description = Make<IAffineTransformation>(CLSID_ImportedGeometryHelper);
    if (!description || FAILED(description->Translate(move % 2 == 0 ? 1 : -1, 0)) ||
        FAILED(editing->StartEditOperation()) || FAILED(scene.valves->GetFeature(scene.valve, valve.Reset())) ||
        FAILED(set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) || FAILED(set->Add(valve.Get())) ||
        FAILED(scene.network->MoveFeatures(set.Get(), 1, description.Get())) || FAILED(editing->StopEditOperation()))
      return false;
  }
  return true;
}

// The same moves as plain updates: the point and each line fetched, its shape set and stored.
bool MovePlainFeatures(MoveScene& scene) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(scene.geodatabase.workspace);
  for (int move = 0; move < kMoves; ++move) {
    const double x = move % 2 == 0 ? 1 : 0;
    InterfacePtr<IFeatureRow> point;
    if (FAILED(editing->StartEditOperation()) || FAILED(scene.plainValves->GetFeature(scene.plainValve, point.Reset())) ||
        FAILED(point->SetShape(ValveAt(x).Get())) || FAILED(point->Store()))
      return false;
    for (int k = 0; k < kEdges; ++k) {
      InterfacePtr<IFeatureRow> line;
      if (FAILED(scene.plainPipes->GetFeature(scene.plainPipeIds[k], line.Reset())) ||
          FAILED(line->SetShape(PipeFrom(x, k).Get())) || FAILED(line->Store()))
        return false;
    }
    if (FAILED(editing->StopEditOperation())) return false;
  }
  return true;
}

void BM_MoveJunctionWithEdgesVsPlainUpdates(benchmark::State& state) {
  MoveScene scene;
  if (!scene.valves) {
    state.SkipWithError("the network could not be made, filled and opened");
    return;
  }
  BenchSamples networkTimes, baselineTimes;
  for (auto _ : state) {
    const auto move = [&] { return MoveThroughNetwork(scene); };
    const auto update = [&] { return MovePlainFeatures(scene); };
    if (!TimeSideBySide(networkTimes, move, baselineTimes, update)) {
      state.SkipWithError("a move or an update failed");
      return;
    }
  }
  ReportRatio(state, networkTimes, "network_ms", baselineTimes);
  state.SetLabel("target: ratio <= 5");
}
BENCHMARK(BM_MoveJunctionWithEdgesVsPlainUpdates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
