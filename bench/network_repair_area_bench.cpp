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
// Target, printed in the label: ratio <= 4. Measured once: see src/network/README.md.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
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

InterfacePtr<IImportedGeometry> PointAt(const Node& node) { return network_grid::GridPoint(node, kSpacing); }
InterfacePtr<IImportedGeometry> LineOf(const Edge& edge) { return network_grid::GridLine(edge, kSpacing); }

// A row of `featureClass` with `shape` written as it is, without the network; its object ID or -1.
LONG StoreRowOnly(IGeometryClass* featureClass, IImportedGeometry* shape) {
  InterfacePtr<IFeatureRow> feature;
  LONG oid = -1;
  auto storage = [&] { return InterfacePtr<IRowStorage>::ConstructQuery(feature); };
  if (FAILED(featureClass->CreateFeature(feature.Reset())) || FAILED(feature->SetShape(shape)) || !storage() ||
      FAILED(storage()->StoreNewRow()) || FAILED(feature->OID(&oid)))
    return -1;
  return oid;
}

HRESULT StartEditing(IWorkspace* workspace) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  return editing ? editing->StartEditing(VARIANT_FALSE) : E_NOINTERFACE;
}

bool StopEditing(IWorkspace* workspace, bool save) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  return editing && SUCCEEDED(editing->StopEditing(save ? VARIANT_TRUE : VARIANT_FALSE)) && save;
}

// The pipe network with the grid's rows, written without the network and given
// their elements by a first rebuild. `pipes` is empty when a step failed.
struct AreaScene : network_grid::PipeNetScene {
  std::vector<Edge> edges = network_grid::GridEdges(kEdges);
  std::vector<LONG> pipeIds;    // by edge
  std::map<Node, LONG> nodeIds;  // orphan junction object IDs by grid node
  LONG pipesId = -1, orphansId = -1;

  AreaScene() : PipeNetScene("repair_area.geodatabase") {
    if (!pipes || FAILED(pipes->ObjectClassID(&pipesId)) || FAILED(orphans->ObjectClassID(&orphansId)) || !WriteRows())
      pipes = nullptr;
  }

  InterfacePtr<IImportedShape> Extent() const {
    const int side = int(std::ceil(std::sqrt(kEdges / 2.0)));
    auto box = Make<IImportedShape>(CLSID_EnvelopeGeometry);
    box->PutCoords(-1, -1, (side + 1) * kSpacing + 1, (kEdges / side + 2) * kSpacing + 1);
    return box;
  }

 private:
  // Every pipe and node as a row of the network's classes, then a first
  // rebuild that gives the network's rows their elements.
  bool WriteRows() {
    if (FAILED(StartEditing(geodatabase.workspace.Get()))) return false;
    bool written = true;
    for (const Edge& edge : edges) {
      pipeIds.push_back(StoreRowOnly(pipes.Get(), LineOf(edge).Get()));
      written = written && pipeIds.back() >= 0;
      for (const Node& node : {edge.first, edge.second}) {
        if (nodeIds.count(node)) continue;
        nodeIds[node] = StoreRowOnly(orphans.Get(), PointAt(node).Get());
        written = written && nodeIds[node] >= 0;
      }
    }
    auto tools = InterfacePtr<INetworkConnectivityTools>::ConstructQuery(network);
    written = written && tools && SUCCEEDED(tools->RebuildConnectivity(Extent().Get()));
    return StopEditing(geodatabase.workspace.Get(), written);
  }
};

// The area run over the grid's extent, rebuilding every feature, inside an edit session of its own.
bool RepairThroughTool(AreaScene& scene) {
  IWorkspace* workspace = scene.geodatabase.workspace.Get();
  if (FAILED(StartEditing(workspace))) return false;
  RepairConnectivityTool tool;
  const bool repaired = tool.RepairFeaturesInArea(scene.network.Get(), scene.Extent().Get(), VARIANT_TRUE,
                                                  VARIANT_TRUE, VARIANT_FALSE) == S_OK;
  return StopEditing(workspace, repaired);
}

// The elements of `oids` of class `classId` and `type`, through one bulk look-up.
bool ReadElements(ILogicalNetworkBulkLookup* lookup, LONG classId, LONG type, const std::vector<LONG>& oids,
                  std::vector<LONG>* eids) {
  InterfacePtr<IEnumNetworkEID> list;
  if (FAILED(lookup->ElementsOfFeatures(classId, type, LONG(oids.size()), oids.data(), list.Reset())) || !list)
    return false;
  LONG eid = 0;
  while (list->Next(&eid) == S_OK) eids->push_back(eid);
  return true;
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
  InterfacePtr<IUnknown> logical;
  if (FAILED(scene.network->GetLogicalNetwork(logical.Reset()))) return false;
  auto lookup = InterfacePtr<ILogicalNetworkBulkLookup>::ConstructQuery(logical);
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical);
  auto descriptor = Make<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor);
  if (!lookup || !edit || !ids || FAILED(StartEditing(workspace))) return false;
  std::vector<LONG> nodeOids, junctions, edges;
  for (const auto& [node, oid] : scene.nodeIds) nodeOids.push_back(oid);
  bool done = ReadElements(lookup.Get(), scene.orphansId, 1, nodeOids, &junctions) &&
              ReadElements(lookup.Get(), scene.pipesId, 2, scene.pipeIds, &edges) &&
              SUCCEEDED(edit->DeleteElements(1, LONG(junctions.size()), junctions.data())) &&
              SUCCEEDED(edit->DeleteElements(2, LONG(edges.size()), edges.data())) &&
              ReadEveryFeature(scene.orphans.Get()) && ReadEveryFeature(scene.pipes.Get());
  std::map<Node, LONG> junctionAt;
  for (const auto& [node, oid] : scene.nodeIds) {
    LONG eid = 0;
    done = done && SUCCEEDED(descriptor->SetElementType(1)) && SUCCEEDED(descriptor->SetUserClassID(scene.orphansId)) &&
           SUCCEEDED(descriptor->SetUserID(oid)) && SUCCEEDED(descriptor->SetUserSubID(0)) &&
           SUCCEEDED(edit->AddJunction(ids.Get(), &eid));
    junctionAt[node] = eid;
  }
  for (size_t i = 0; i < scene.edges.size(); ++i) {
    LONG eid = 0;
    done = done && SUCCEEDED(descriptor->SetElementType(2)) && SUCCEEDED(descriptor->SetUserClassID(scene.pipesId)) &&
           SUCCEEDED(descriptor->SetUserID(scene.pipeIds[i])) && SUCCEEDED(descriptor->SetUserSubID(0)) &&
           SUCCEEDED(edit->AddEdge(ids.Get(), junctionAt[scene.edges[i].first], junctionAt[scene.edges[i].second], &eid));
  }
  return StopEditing(workspace, done);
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
