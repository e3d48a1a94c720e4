// The connectivity rebuild of a geometric network (RebuildConnectivity over an extent) against the
// same element deletes and adds made directly through the logical network plus a plain store of
// each feature, both measured in each iteration of one run on one geodatabase file.
//
// The scene: network_grid.h's PipeNetScene (the simple edge class "Pipes" of the utility network
// "PipeNet" with its orphan junction class, and the plain classes "PlainPipes" and "PlainNodes"),
// the plain classes holding the same shapes as the network's. The edges are
// kEdges unit segments of a square grid of spacing 10, each grid node an orphan junction. The rows
// are written without the network and a first rebuild (not timed) gives them their elements. Each
// iteration then times, each in an edit session saved at its end: the rebuild over the grid's
// extent (it deletes every element, adds a junction per node and an edge per pipe between the
// junctions found at its ends, connects the junctions and stores every feature); and the baseline,
// which reads the features' elements with one bulk look-up per class, deletes them, adds a junction
// per node and an edge per pipe between the junctions of its end nodes (known from the grid), and
// stores every plain feature once. `rebuild_ms` and `baseline_ms` are the medians per iteration
// (`_min` the minimum); `ratio` is the rebuild's median over the baseline's.
//
// Target, printed in the label: ratio <= 3. Measured once (Release, a shared machine, 5,000 edges):
// ratio 1.96 (rebuild 37.9 s, baseline 19.3 s; minima 18.7 s and 15.7 s). Both sides spend most of
// their time in the logical network's element writes; the rebuild adds the searches for the
// features in the extent and for the junctions at each edge end.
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
#include "network_grid.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

const int kEdges = BenchSize(5000);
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

// The pipe network and its plain copies with the grid's rows, written without the network and given
// their elements by a first rebuild. `pipes` is empty when a step failed.
struct RebuildScene : network_grid::PipeNetScene {
  std::vector<Edge> edges = network_grid::GridEdges(kEdges);
  std::vector<LONG> pipeIds;    // by edge
  std::map<Node, LONG> nodeIds;  // orphan junction object IDs by grid node
  LONG pipesId = -1, orphansId = -1;

  RebuildScene() : PipeNetScene("rebuild.geodatabase") {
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
  // Every pipe and node as a row of the network's classes and of the plain ones, then a first
  // rebuild that gives the network's rows their elements.
  bool WriteRows() {
    if (FAILED(StartEditing(geodatabase.workspace.Get()))) return false;
    bool written = true;
    for (const Edge& edge : edges) {
      pipeIds.push_back(StoreRowOnly(pipes.Get(), LineOf(edge).Get()));
      written = written && pipeIds.back() >= 0 && StoreNewFeature(plainPipes.Get(), LineOf(edge).Get()) >= 0;
      for (const Node& node : {edge.first, edge.second}) {
        if (nodeIds.count(node)) continue;
        nodeIds[node] = StoreRowOnly(orphans.Get(), PointAt(node).Get());
        written = written && nodeIds[node] >= 0 && StoreNewFeature(plainNodes.Get(), PointAt(node).Get()) >= 0;
      }
    }
    auto tools = InterfacePtr<INetworkConnectivityTools>::ConstructQuery(network);
    written = written && tools && SUCCEEDED(tools->RebuildConnectivity(Extent().Get()));
    return StopEditing(geodatabase.workspace.Get(), written);
  }
};

bool RebuildThroughNetwork(RebuildScene& scene) {
  IWorkspace* workspace = scene.geodatabase.workspace.Get();
  auto tools = InterfacePtr<INetworkConnectivityTools>::ConstructQuery(scene.network);
  if (!tools || FAILED(StartEditing(workspace))) return false;
  const bool rebuilt = SUCCEEDED(tools->RebuildConnectivity(scene.Extent().Get()));
  return StopEditing(workspace, rebuilt);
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

// Every plain feature of `featureClass` fetched and stored once.
bool StoreEveryFeature(IGeometryClass* featureClass) {
  InterfacePtr<IFeatureRowCursor> cursor;
  if (FAILED(featureClass->SearchFeatures(nullptr, VARIANT_FALSE, cursor.Reset()))) return false;
  InterfacePtr<IFeatureRow> feature;
  HRESULT hr = S_OK;
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature)
    if (FAILED(feature->Store())) return false;
  return SUCCEEDED(hr);
}

bool RebuildDirectly(RebuildScene& scene) {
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
              SUCCEEDED(edit->DeleteElements(2, LONG(edges.size()), edges.data()));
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
  done = done && StoreEveryFeature(scene.plainPipes.Get()) && StoreEveryFeature(scene.plainNodes.Get());
  return StopEditing(workspace, done);
}

void BM_RebuildGridConnectivityVsDirectElementEdits(benchmark::State& state) {
  BenchSamples rebuildTimes, baselineTimes;
  RebuildScene scene;
  if (!scene.pipes) {
    state.SkipWithError("the network could not be made, filled and opened");
    return;
  }
  for (auto _ : state) {
    const auto rebuild = [&] { return RebuildThroughNetwork(scene); };
    const auto direct = [&] { return RebuildDirectly(scene); };
    if (!TimeSideBySide(rebuildTimes, rebuild, baselineTimes, direct)) {
      state.SkipWithError("a rebuild failed");
      return;
    }
  }
  ReportRatio(state, rebuildTimes, "rebuild_ms", baselineTimes);
  state.SetLabel("target: ratio <= 3");
}
BENCHMARK(BM_RebuildGridConnectivityVsDirectElementEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
