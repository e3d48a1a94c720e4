// RebuildElements of a geometric network's reconcile re-creating the new edges of the chosen side in
// the current network, against adding the same elements to the current network directly.
//
// The scene, made once: a base geodatabase file with the feature dataset "Water", the simple junction
// class "Valves" and the simple edge class "Mains" made members of the utility network "WaterNet";
// the first side is the base with kEdges new mains in a chain (main i from valve i's junction to valve
// i + 1's, every second edge disabled), the second side the base unchanged. Each iteration copies the
// base to a fresh current file for each side of the comparison. The reconcile side opens the network
// over the versioning double of tests/support (version_fakes.h: the four files joined by a
// VersionWorkspace, every valve and main in change state 0 of side 1, so that each is re-created)
// and times BeginReconcile (first side), RebuildElements and EndReconcile inside one workspace
// transaction: the differences against the base, the change-state questions, one junction map
// look-up per edge end, and the adds with their disabled states. The baseline adds the kEdges + 1
// junctions and the kEdges edges through ILogicalNetworkEdit and sets each one's disabled state,
// inside one transaction. `reconcile_ms` and `baseline_ms` are the medians (`_min` the minimum);
// `ratio` is the reconcile's median over the baseline's.
//
// Target, printed in the label: ratio <= 2. Measured once (Release, a shared machine, 10,000 edges):
// ratio 1.29 (reconcile 305 ms, baseline 237 ms).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
//
// RebuildElements re-creating 10,000 new edges and their 10,001 junctions from the first side
// (bench/network_reconcile_bench.cpp: the differences, the change-state questions, the junction map
// and the adds with their disabled states, in one transaction) took 305 ms against 237 ms for the
// same adds and states made directly through the logical network (ratio 1.29; target 2). Release, a
// shared machine, one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/logical_network.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "test_support/temp_folder.h"
#include "test_support/version_fakes.h"
#include "wendle/bstring.h"

namespace {

const LONG kEdges = BenchSize(LONG(10000));
const char16_t kNetworkName[] = u"WaterNet";

InterfacePtr<IWorkspace> OpenFile(const std::string& path) {
  InterfacePtr<IWorkspace> workspace;
  auto factory = test_support::NewSqliteFactory();
  if (factory) factory->OpenFromFile(BString(Utf8ToUtf16(path).c_str()), 0, workspace.Reset());
  return workspace;
}

InterfacePtr<IUnknown> LogicalNetworkOf(IWorkspace* workspace) {
  InterfacePtr<IUnknown> network;
  auto container = InterfacePtr<ILogicalNetworkContainer>::ConstructQuery(workspace);
  if (container) container->OpenLogicalNetwork(BString(kNetworkName), 1, 1, network.Reset());
  return network;
}

// Adds junctions of valves 1 to kEdges + 1 and the chain of mains 1 to kEdges between them to
// `network`, every second main disabled, in one transaction of `workspace`. Whether all went in.
bool AddChain(IWorkspace* workspace, IUnknown* network, LONG valvesId, LONG mainsId) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(network);
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(network);
  InterfacePtr<INetworkElementDescriptor> descriptor;
  if (!transactions || !edit || !attributes ||
      FAILED(descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(transactions->StartTransaction()))
    return false;
  auto owner = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor);
  bool added = true;
  LONG first = 0, previous = 0, eid = 0;
  descriptor->SetUserClassID(valvesId);
  for (LONG i = 1; added && i <= kEdges + 1; ++i) {
    descriptor->SetUserID(i);
    added = SUCCEEDED(edit->AddJunction(owner.Get(), &eid)) && SUCCEEDED(attributes->SetDisabled(eid, 1, VARIANT_FALSE));
    if (i == 1) first = eid;
  }
  descriptor->SetUserClassID(mainsId);
  previous = first;
  for (LONG i = 1; added && i <= kEdges; ++i) {
    descriptor->SetUserID(i);
    added = SUCCEEDED(edit->AddEdge(owner.Get(), previous, previous + 1, &eid)) &&
            SUCCEEDED(attributes->SetDisabled(eid, 2, i % 2 ? VARIANT_FALSE : VARIANT_TRUE));
    ++previous;
  }
  return SUCCEEDED(transactions->CommitTransaction()) && added;
}

// The base, first-side and second-side files, made once.
struct ReconcileScene {
  TempFolder folder;
  LONG networkId = -1, valvesId = -1, mainsId = -1;
  bool ready = false;

  std::string PathOf(const std::string& name) const { return folder.path() + "/" + name + ".geodatabase"; }

  ReconcileScene() {
    auto factory = test_support::NewSqliteFactory();
    ready = factory && SUCCEEDED(test_support::CreateGeodatabase(factory.Get(), folder.path(), "base.geodatabase")) &&
            BuildBase();
    if (!ready) return;
    std::filesystem::copy_file(PathOf("base"), PathOf("first"));
    std::filesystem::copy_file(PathOf("base"), PathOf("second"));
    auto first = OpenFile(PathOf("first"));
    ready = first && AddChain(first.Get(), LogicalNetworkOf(first.Get()).Get(), valvesId, mainsId);
  }

 private:
  bool BuildBase() {
    auto workspace = OpenFile(PathOf("base"));
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
    auto* provider = dynamic_cast<SqliteWorkspace*>(workspace.Get());
    if (!precision || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) || !provider ||
        FAILED(provider->CreateFeatureDataset(BString(u"Water"), reference.Get(), nullptr)))
      return false;
    InterfacePtr<IFeatureDataset> dataset;
    InterfacePtr<IGeometryClass> valves, mains;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    if (FAILED(access->OpenFeatureDataset(BString(u"Water"), dataset.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Valves"), FeatureFields(kGeometryPoint, true).Get(),
                                                    &CLSID_SimpleJunctionFeature, nullptr, 7, BString(u"SHAPE"),
                                                    nullptr, valves.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Mains"), FeatureFields(kGeometryPolyline, true).Get(),
                                                    &CLSID_SimpleEdgeFeature, nullptr, 8, BString(u"SHAPE"), nullptr,
                                                    mains.Reset())))
      return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    InterfacePtr<IGeometricNetworkAccess> network;
    if (!networks ||
        FAILED(networks->CreateNetworkInDataset(BString(kNetworkName), 1, 0, nullptr, 0, network.Reset())) ||
        FAILED(network->AddNetworkClass(valves.Get(), BString(u"Enabled"), 0, nullptr)) ||
        FAILED(network->AddNetworkClass(mains.Get(), BString(u"Enabled"), 0, nullptr)))
      return false;
    auto id = InterfacePtr<IDeletableDataset>::ConstructQuery(network);
    return id && SUCCEEDED(id->DatasetID(&networkId)) && SUCCEEDED(valves->ObjectClassID(&valvesId)) &&
           SUCCEEDED(mains->ObjectClassID(&mainsId));
  }
};

// One iteration's current file opened as the reconcile opens it: the network over the version
// workspace of the four files, every valve and main changed on the first side.
struct ReconcileRun {
  InterfacePtr<IWorkspace> current, base, first, second, versions;
  InterfacePtr<IDataset> dataset;
  InterfacePtr<IGeometricNetworkAccess> network;

  ReconcileRun(const ReconcileScene& scene, const std::string& currentPath) {
    current = OpenFile(currentPath);
    base = OpenFile(scene.PathOf("base"));
    first = OpenFile(scene.PathOf("first"));
    second = OpenFile(scene.PathOf("second"));
    InterfacePtr<IFeatureDataset> real;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(current);
    if (!access || !base || !first || !second || FAILED(access->OpenFeatureDataset(BString(u"Water"), real.Reset())))
      return;
    versions = sqlite_test::VersionWorkspace::Over(current.Get(), base.Get(), first.Get(), second.Get());
    dataset = sqlite_test::VersionFeatureDataset::Over(real.Get(), versions.Get());
    if (FAILED(sqlite_test::VersionFeatureDataset::Of(dataset.Get())
                   .OpenNetwork(scene.networkId, kNetworkName, network.Reset())))
      return;
    auto container = InterfacePtr<IClassContainer>::ConstructQuery(network);
    for (const char16_t* name : {u"Valves", u"Mains"}) {
      InterfacePtr<IGeometryClass> member;
      if (FAILED(container->ClassByName(BString(name), member.Reset()))) {
        network = nullptr;
        return;
      }
      auto& states = sqlite_test::ChangeSetFeatureClass::Of(member.Get()).changeStates;
      for (LONG i = 1; i <= kEdges + 1; ++i) states.insert({i, 1, 0});
    }
  }
  ~ReconcileRun() { network = nullptr; }

  bool Rebuild() {
    auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
    auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(current);
    if (!maintenance || !transactions || FAILED(transactions->StartTransaction())) return false;
    const bool rebuilt = SUCCEEDED(maintenance->BeginReconcile(VARIANT_TRUE)) &&
                         SUCCEEDED(maintenance->RebuildElements());
    maintenance->EndReconcile();
    return SUCCEEDED(transactions->CommitTransaction()) && rebuilt;
  }
};

// The reconcile's result checked: the last main ends on the last valve's new junction.
bool ChainRebuilt(IWorkspace* workspace, LONG valvesId, LONG mainsId) {
  auto network = InterfacePtr<ILogicalNetwork>::ConstructQuery(LogicalNetworkOf(workspace));
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(network);
  LONG edge = 0, junction = 0, from = 0, to = 0;
  return network && topology && SUCCEEDED(network->ElementEID(mainsId, kEdges, -1, 2, &edge)) && edge &&
         SUCCEEDED(network->ElementEID(valvesId, kEdges + 1, -1, 1, &junction)) &&
         SUCCEEDED(topology->EdgeEnds(edge, &from, &to)) && to == junction;
}

void BM_RebuildElementsVsDirectAdds(benchmark::State& state) {
  ReconcileScene scene;
  if (!scene.ready) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  BenchSamples reconcileTimes, baselineTimes;
  int iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string reconciled = scene.PathOf("current" + std::to_string(iteration));
    const std::string direct = scene.PathOf("direct" + std::to_string(iteration++));
    std::filesystem::copy_file(scene.PathOf("base"), reconciled);
    std::filesystem::copy_file(scene.PathOf("base"), direct);
    bool done = false;
    {
      ReconcileRun run(scene, reconciled);
      auto plain = OpenFile(direct);
      auto plainNetwork = LogicalNetworkOf(plain.Get());
      state.ResumeTiming();
      done = run.network && plainNetwork &&
             TimeSideBySide(
                 reconcileTimes, [&] { return run.Rebuild(); }, baselineTimes,
                 [&] { return AddChain(plain.Get(), plainNetwork.Get(), scene.valvesId, scene.mainsId); });
      state.PauseTiming();
      done = done && ChainRebuilt(run.current.Get(), scene.valvesId, scene.mainsId);
    }
    state.ResumeTiming();
    if (!done) {
      state.SkipWithError("the rebuild or the adds failed");
      return;
    }
  }
  ReportRatio(state, reconcileTimes, "reconcile_ms", baselineTimes);
  state.SetLabel("target: ratio <= 2");
}
BENCHMARK(BM_RebuildElementsVsDirectAdds)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
