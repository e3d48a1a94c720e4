// Reshaping and storing a complex edge that carries its junctions against the same shape and point
// updates on plain features of plain classes, both measured in each iteration of one run.
//
// The scene: a feature dataset (XY units 1000) holding the simple junction class "Valves" and the
// complex edge class "Mains" (feature types 7 and 10, "Enabled" fields), made members of the utility
// network "WaterNet" with AddNetworkClass, and the plain classes "PlainMains" (lines) and
// "PlainValves" (points). kValves valves stand on the vertices of one main, spacing 10 along the x
// axis; the main's chain runs through all of them (kValves - 1 elements, valve to valve), as it does
// once the valves on its interior vertices are attached to it: the set-up stores the valves and the
// main (one element from the first valve to the last) and then attaches them. The plain side holds
// the same line and points.
//
// Each reshape puts every vertex of the line at a new place (a zigzag whose phase flips with each
// reshape, so every vertex moves and the vertex count stays). The network side fetches the main,
// sets the new line and stores it: the main carries each valve to its vertex, stores it and keeps
// the elements. The baseline fetches the plain line and sets and stores the same line, then fetches
// each plain point and stores it at its vertex. Each side runs its reshapes in one edit operation of
// an edit session saved at the end (network classes take edits only in an edit session; the
// baseline edits under the same conditions), so that the file's commits, the same on both sides,
// do not hide the work.
// After each iteration every valve must stand on its vertex of the main and the chain must still
// hold kValves - 1 elements. `network_ms` and `baseline_ms` are the medians per iteration (`_min`
// the minimum); `ratio` is the network's median over the baseline's.
//
// Target, printed in the label: ratio <= 4. Measured (Release, a shared machine, 500 reshapes):
// ratio 1.6 to 2.8, most runs about 1.9 (network 2.0 to 3.3 s, baseline 1.1 to 1.8 s). Most of the
// network's own time is each valve's move: the searches at its new place for a junction to merge
// with and for edges passing through it (through the edit session's sub-query cursor, the SQL
// prepared anew each time), and the fetch of each valve by ID, which first writes the rows the
// class holds back.
//
// KESTRUM_BENCH_SMALL divides the number of reshapes by 100.
//
// Reshaping a stored complex edge that carries 20 valves (bench/complex_edge_reshape_bench.cpp: 500
// reshapes moving every vertex, in one edit operation, against the same line and point stores on
// plain classes) measured a ratio of 1.6 to 2.8, most runs about 1.9 (Release, a shared machine;
// target 4). A profile (perf) puts most of the network's own time in the valves' moves: each moved
// junction searches its new place for a junction to merge with and for edges passing through it
// (FeaturesInExtent, about 60% of the network side, through the edit session's sub-query cursor
// with its SQL prepared anew), and each valve is fetched by ID, which first writes the rows its
// class holds back. Two reshapes stored in one edit operation used to leave the valves a reshape
// behind: a fetch by ID in an edit session read the row as it was before the operation's stores
// (src/classes mends it).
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
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

constexpr int kValves = 20;
const int kReshapes = BenchSize(500);
constexpr double kSpacing = 10;
constexpr double kSwing = 2;
const char16_t kNetworkName[] = u"WaterNet";

// The vertices of the line after `reshape` reshapes: straight along the x axis at first, then a
// zigzag of kSwing either side whose phase flips with each reshape.
std::vector<std::pair<double, double>> Vertices(int reshape) {
  std::vector<std::pair<double, double>> vertices;
  for (int i = 0; i < kValves; ++i)
    vertices.push_back({i * kSpacing, reshape == 0 ? 0.0 : ((i + reshape) % 2 ? kSwing : -kSwing)});
  return vertices;
}

InterfacePtr<IImportedGeometry> PointAt(const std::pair<double, double>& at) {
  auto point = Make<IPointCoords>(CLSID_PointGeometry);
  if (!point) return nullptr;
  point->PutCoords(at.first, at.second);
  return InterfacePtr<IImportedGeometry>::ConstructQuery(point);
}

InterfacePtr<IImportedGeometry> LineThrough(const std::vector<std::pair<double, double>>& vertices) {
  auto line = Make<IPointSequence>(CLSID_LineGeometry);
  if (!line) return nullptr;
  for (const auto& vertex : vertices)
    line->AddPoint(InterfacePtr<IPointCoords>::ConstructQuery(PointAt(vertex)).Get());
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

// Feature `oid` of `featureClass` given `shape` and stored; whether every step succeeded.
bool StoreShape(IGeometryClass* featureClass, LONG oid, IImportedGeometry* shape) {
  InterfacePtr<IFeatureRow> feature;
  return SUCCEEDED(featureClass->GetFeature(oid, feature.Reset())) && SUCCEEDED(feature->SetShape(shape)) &&
         SUCCEEDED(feature->Store());
}

LONG ClassIdOf(IGeometryClass* featureClass) {
  LONG id = -1;
  featureClass->ObjectClassID(&id);
  return id;
}

// Runs `edits` inside one edit operation of an edit session of `workspace`, saved when it succeeded.
template <class Edits>
bool InEditSession(IWorkspace* workspace, Edits edits) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  if (!editing || FAILED(editing->StartEditing(VARIANT_FALSE))) return false;
  bool done = SUCCEEDED(editing->StartEditOperation());
  done = done && edits();
  done = SUCCEEDED(editing->StopEditOperation()) && done;
  return SUCCEEDED(editing->StopEditing(done ? VARIANT_TRUE : VARIANT_FALSE)) && done;
}

// A fresh geodatabase with the network, the plain classes and the stored main with its valves,
// reopened; the network's member classes linked to it. `ready` is false when a step failed.
struct ReshapeScene {
  test_support::ScratchGeodatabase geodatabase{"reshape.geodatabase"};
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IGeometryClass> valves, mains, plainMains, plainValves;
  LONG main = -1, plainMain = -1;
  std::vector<LONG> valveIds, plainValveIds;
  bool ready = false;

  ReshapeScene() { ready = Build() && Reopen() && StoreMainAndValves() && ChainThroughValves() && Reopen(); }

  // Whether the main's chain still runs through every valve and each valve stands on its vertex of
  // the line after `reshapes` reshapes.
  bool ValvesFollowed(int reshapes) {
    InterfacePtr<IUnknown> logical;
    InterfacePtr<IEnumNetworkEID> edges;
    LONG count = 0;
    if (FAILED(network->GetLogicalNetwork(logical.Reset()))) return false;
    auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
    if (!elements || FAILED(elements->FeatureElements(ClassIdOf(mains.Get()), main, 2, edges.Reset())) ||
        FAILED(edges->Count(&count)) || count != kValves - 1)
      return false;
    const auto vertices = Vertices(reshapes);
    for (int i = 0; i < kValves; ++i) {
      InterfacePtr<IFeatureRow> valve;
      InterfacePtr<IImportedGeometry> shape;
      double x = 0, y = 0;
      if (FAILED(valves->GetFeature(valveIds[i], valve.Reset())) || FAILED(valve->Shape(shape.Reset()))) return false;
      auto point = InterfacePtr<IPointCoords>::ConstructQuery(shape);
      if (!point || FAILED(point->QueryCoords(&x, &y)) || std::make_pair(x, y) != vertices[i]) return false;
    }
    return true;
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
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Water"), dataset.Reset()))) return false;
    struct ClassSpec {
      const char16_t* name;
      const CLSID* instance;
      LONG featureType, geometryType;
    };
    const ClassSpec specs[] = {{u"Valves", &CLSID_SimpleJunctionFeature, 7, kGeometryPoint},
                               {u"Mains", &CLSID_ComplexEdgeFeature, 10, kGeometryPolyline},
                               {u"PlainValves", &CLSID_Feature, 1, kGeometryPoint},
                               {u"PlainMains", &CLSID_Feature, 1, kGeometryPolyline}};
    std::vector<InterfacePtr<IGeometryClass>> made;
    for (const ClassSpec& spec : specs) {
      made.emplace_back();
      auto fields = FeatureFields(spec.geometryType, spec.featureType != 1);
      if (FAILED(dataset->CreateFeatureClassInDataset(BString(spec.name), fields.Get(), spec.instance, nullptr,
                                                      spec.featureType, BString(u"SHAPE"), nullptr,
                                                      made.back().Reset())))
        return false;
    }
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    if (!networks || FAILED(networks->CreateNetworkInDataset(BString(kNetworkName), 1, 0, nullptr, 0, network.Reset())))
      return false;
    for (int i = 0; i < 2; ++i)
      if (FAILED(network->AddNetworkClass(made[i].Get(), BString(u"Enabled"), 0, nullptr))) return false;
    return true;
  }

  // Releases everything and opens the file again in a fresh workspace.
  bool Reopen() {
    network = nullptr;
    valves = mains = plainMains = plainValves = nullptr;
    return geodatabase.Reopen() && Open();
  }

  bool Open() {
    InterfacePtr<IFeatureDataset> dataset;
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Water"), dataset.Reset()))) return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    InterfacePtr<IGeometryClass> orphans;
    if (!networks || FAILED(networks->NetworkByName(BString(kNetworkName), network.Reset())) ||
        FAILED(network->GetOrphanJunctionClass(orphans.Reset())))
      return false;
    auto access = geodatabase.Access();
    const std::pair<const char16_t*, InterfacePtr<IGeometryClass>*> classes[] = {
        {u"Valves", &valves}, {u"Mains", &mains}, {u"PlainValves", &plainValves}, {u"PlainMains", &plainMains}};
    for (const auto& [name, featureClass] : classes)
      if (FAILED(access->OpenFeatureClass(BString(name), featureClass->Reset()))) return false;
    // Opening the network does not link its member classes to it, as the open of a member class is to.
    auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
    return maintenance && SUCCEEDED(maintenance->AttachNetworkClass(valves.Get())) &&
           SUCCEEDED(maintenance->AttachNetworkClass(mains.Get())) &&
           SUCCEEDED(maintenance->AttachNetworkClass(orphans.Get()));
  }

  // The valves on the straight line's vertices, then the main through them (its one element runs
  // from the first valve to the last); the same points and line in the plain classes.
  bool StoreMainAndValves() {
    const auto vertices = Vertices(0);
    return InEditSession(geodatabase.workspace.Get(), [&] {
      for (const auto& vertex : vertices) {
        valveIds.push_back(StoreNewFeature(valves.Get(), PointAt(vertex).Get()));
        plainValveIds.push_back(StoreNewFeature(plainValves.Get(), PointAt(vertex).Get()));
        if (valveIds.back() < 0 || plainValveIds.back() < 0) return false;
      }
      main = StoreNewFeature(mains.Get(), LineThrough(vertices).Get());
      plainMain = StoreNewFeature(plainMains.Get(), LineThrough(vertices).Get());
      return main >= 0 && plainMain >= 0;
    });
  }

  // The valves on the main's interior vertices attached to it: its one element becomes a chain
  // from valve to valve.
  bool ChainThroughValves() {
    return InEditSession(geodatabase.workspace.Get(), [&] {
      InterfacePtr<IFeatureRow> feature;
      if (FAILED(mains->GetFeature(main, feature.Reset()))) return false;
      auto interior = InterfacePtr<IComplexEdgeAccess>::ConstructQuery(feature);
      return interior && SUCCEEDED(interior->AttachInteriorJunctionsAndStore());
    });
  }
};

// Reshapes `first` to `first + count - 1` of the main; whether all succeeded.
bool ReshapeThroughNetwork(ReshapeScene& scene, int first, int count) {
  return InEditSession(scene.geodatabase.workspace.Get(), [&] {
    bool stored = true;
    for (int k = first; k < first + count && stored; ++k)
      stored = StoreShape(scene.mains.Get(), scene.main, LineThrough(Vertices(k)).Get());
    return stored;
  });
}

// The same reshapes of the plain line, each followed by the same moves of the plain points.
bool ReshapePlain(ReshapeScene& scene, int first, int count) {
  return InEditSession(scene.geodatabase.workspace.Get(), [&] {
    bool stored = true;
    for (int k = first; k < first + count && stored; ++k) {
      const auto vertices = Vertices(k);
      stored = StoreShape(scene.plainMains.Get(), scene.plainMain, LineThrough(vertices).Get());
      for (int i = 0; i < kValves && stored; ++i)
        stored = StoreShape(scene.plainValves.Get(), scene.plainValveIds[i], PointAt(vertices[i]).Get());
    }
    return stored;
  });
}

void BM_ReshapeComplexEdgeWithValvesVsPlainFeatures(benchmark::State& state) {
  ReshapeScene scene;
  if (!scene.ready) {
    state.SkipWithError("the network and its main could not be made and opened");
    return;
  }
  BenchSamples networkTimes, baselineTimes;
  int done = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const bool throughNetwork = ReshapeThroughNetwork(scene, done + 1, kReshapes);
    networkTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const bool plain = ReshapePlain(scene, done + 1, kReshapes);
    baselineTimes.Add(MillisecondsSince(start));
    done += kReshapes;
    if (!throughNetwork || !plain) {
      state.SkipWithError("a reshape failed");
      return;
    }
    if (!scene.ValvesFollowed(done)) {
      state.SkipWithError("the valves did not follow the main");
      return;
    }
  }
  ReportRatio(state, networkTimes, "network_ms", baselineTimes);
  state.SetLabel("target: ratio <= 4");
}
BENCHMARK(BM_ReshapeComplexEdgeWithValvesVsPlainFeatures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
