// Validating network features against the network's connectivity rules, against reading the same
// features with the junction features they connect to, both measured in each iteration of one run
// on one geodatabase file.
//
// The scene: a feature dataset (XY units 1000) holding the simple junction class "Valves" and the
// simple edge class "Pipes" (feature types 7 and 8, an "Enabled" field each), members of the utility
// network "PipeNet" through AddNetworkClass, with one edge rule Pipes-Pipes through Valves (and the
// junction rule Pipes-Valves it implies). kEdges pipes of length 10 run end to end along one line,
// a valve at each end point, all stored through the network in one edit session; then the file is
// reopened. The network side fetches each pipe by object ID and asks the network to validate it
// (IGeometricNetworkAccess's INetworkRuleValidation::ValidateNetworkFeature): every pipe is valid,
// and each looks at the two valves at its ends and the other pipe at each of them. The baseline
// fetches each pipe and the two valves at its ends by object ID. `network_ms` and `baseline_ms`
// are the medians per iteration (`_min` the minimum); `ratio` is the network's median over the
// baseline's.
//
// Target, printed in the label: ratio <= 3. Measured once (Release, a shared machine at load 11,
// 10,000 pipes): ratio 1.45 (network 2.40 s, baseline 1.66 s). The validation of a pipe fetches the
// pipe, its two valves and the other pipe at each valve (five fetches to the baseline's three);
// the logical network's look-ups and the rule walk add little.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
//
// Validating 10,000 pipes laid end to end between valves
// (bench/geometric_network_validation_bench.cpp, each pipe fetched and validated, against fetching
// each pipe with its two valves) measured a ratio of 1.45 (Release, a shared machine; target 3): a
// pipe's validation fetches its two valves and the other pipe at each, each junction's owner once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/workspace.h"
#include "network_grid.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

const int kEdges = BenchSize(10000);
constexpr double kLength = 10;
const char16_t kNetworkName[] = u"PipeNet";

InterfacePtr<IImportedGeometry> PointAt(double x) {
  auto point = Make<IPointCoords>(CLSID_PointGeometry);
  point->PutCoords(x, 0);
  return InterfacePtr<IImportedGeometry>::ConstructQuery(point);
}

InterfacePtr<IImportedGeometry> LineFrom(double x) {
  auto line = Make<IPointSequence>(CLSID_LineGeometry);
  for (double at : {x, x + kLength}) line->AddPoint(InterfacePtr<IPointCoords>::ConstructQuery(PointAt(at)).Get());
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

// The network with its rule and its stored valves and pipes, reopened; the member classes linked to
// it. `pipes` is empty when a step failed. pipeIds[i] runs from valveIds[i] to valveIds[i + 1].
struct ValidationScene {
  test_support::ScratchGeodatabase geodatabase{"validation.geodatabase"};
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IGeometryClass> valves, pipes;
  std::vector<LONG> valveIds, pipeIds;

  ValidationScene() {
    if (!Build() || !Open() || !AddRule() || !StoreFeatures()) {
      pipes = nullptr;
      return;
    }
    network = nullptr;
    valves = pipes = nullptr;
    if (!geodatabase.Reopen() || !Open())
      pipes = nullptr;
  }

 private:
  bool Build() {
    InterfacePtr<IFeatureDataset> dataset = network_grid::MakeGridDataset(geodatabase, u"Water");
    InterfacePtr<IGeometryClass> junctions, edges;
    if (!dataset ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Valves"), FeatureFields(kGeometryPoint, true).Get(),
                                                    &CLSID_SimpleJunctionFeature, nullptr, 7, BString(u"SHAPE"),
                                                    nullptr, junctions.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Pipes"), FeatureFields(kGeometryPolyline, true).Get(),
                                                    &CLSID_SimpleEdgeFeature, nullptr, 8, BString(u"SHAPE"), nullptr,
                                                    edges.Reset())))
      return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    InterfacePtr<IGeometricNetworkAccess> made;
    return networks &&
           SUCCEEDED(networks->CreateNetworkInDataset(BString(kNetworkName), 1, 0, nullptr, 0, made.Reset())) &&
           SUCCEEDED(made->AddNetworkClass(junctions.Get(), BString(u"Enabled"), 0, nullptr)) &&
           SUCCEEDED(made->AddNetworkClass(edges.Get(), BString(u"Enabled"), 0, nullptr));
  }

  // The network and its member classes, linked to it as the open of a member class is to.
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
    return maintenance && SUCCEEDED(maintenance->AttachNetworkClass(valves.Get())) &&
           SUCCEEDED(maintenance->AttachNetworkClass(pipes.Get())) &&
           SUCCEEDED(maintenance->AttachNetworkClass(orphans.Get()));
  }

  bool AddRule() {
    LONG valvesId = -1, pipesId = -1;
    if (FAILED(valves->ObjectClassID(&valvesId)) || FAILED(pipes->ObjectClassID(&pipesId))) return false;
    auto rule = Make<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
    rule->SetFromEdgeClassID(pipesId);
    rule->SetFromEdgeSubtype(0);
    rule->SetToEdgeClassID(pipesId);
    rule->SetToEdgeSubtype(0);
    return SUCCEEDED(rule->AddJunction(valvesId, 0)) &&
           SUCCEEDED(network->AddConnectivityRule(InterfacePtr<IValidationRule>::ConstructQuery(rule).Get()));
  }

  bool StoreFeatures() {
    auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(geodatabase.workspace);
    if (!editing || FAILED(editing->StartEditing(VARIANT_FALSE))) return false;
    bool stored = SUCCEEDED(editing->StartEditOperation());
    for (int i = 0; stored && i <= kEdges; ++i) {
      valveIds.push_back(StoreNewFeature(valves.Get(), PointAt(i * kLength).Get()));
      stored = valveIds.back() >= 0;
    }
    for (int i = 0; stored && i < kEdges; ++i) {
      pipeIds.push_back(StoreNewFeature(pipes.Get(), LineFrom(i * kLength).Get()));
      stored = pipeIds.back() >= 0;
    }
    stored = stored && SUCCEEDED(editing->StopEditOperation());
    return SUCCEEDED(editing->StopEditing(stored ? VARIANT_TRUE : VARIANT_FALSE)) && stored;
  }
};

// Each pipe fetched and validated; whether every step succeeded and every pipe was valid.
bool ValidatePipes(ValidationScene& scene) {
  auto validation = InterfacePtr<INetworkRuleValidation>::ConstructQuery(scene.network);
  if (!validation) return false;
  for (LONG oid : scene.pipeIds) {
    InterfacePtr<IFeatureRow> pipe;
    BString message;
    VARIANT_BOOL valid = VARIANT_FALSE;
    if (FAILED(scene.pipes->GetFeature(oid, pipe.Reset())) ||
        FAILED(validation->ValidateNetworkFeature(pipe.Get(), &message, &valid)) || !valid)
      return false;
  }
  return true;
}

// Each pipe fetched with the valves at its two ends; whether every fetch succeeded.
bool ReadPipesWithValves(ValidationScene& scene) {
  for (size_t i = 0; i < scene.pipeIds.size(); ++i) {
    InterfacePtr<IFeatureRow> pipe, from, to;
    if (FAILED(scene.pipes->GetFeature(scene.pipeIds[i], pipe.Reset())) ||
        FAILED(scene.valves->GetFeature(scene.valveIds[i], from.Reset())) ||
        FAILED(scene.valves->GetFeature(scene.valveIds[i + 1], to.Reset())))
      return false;
  }
  return true;
}

void BM_ValidatePipesVsReadingThemWithTheirValves(benchmark::State& state) {
  ValidationScene scene;
  if (!scene.pipes) {
    state.SkipWithError("the network could not be made, filled and opened");
    return;
  }
  BenchSamples networkTimes, baselineTimes;
  for (auto _ : state) {
    const auto validate = [&] { return ValidatePipes(scene); };
    const auto read = [&] { return ReadPipesWithValves(scene); };
    if (!TimeSideBySide(networkTimes, validate, baselineTimes, read)) {
      state.SkipWithError("a validation or a read failed");
      return;
    }
  }
  ReportRatio(state, networkTimes, "network_ms", baselineTimes);
  state.SetLabel("target: ratio <= 3");
}
BENCHMARK(BM_ValidatePipesVsReadingThemWithTheirValves)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
