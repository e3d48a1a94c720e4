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

#include <filesystem>
#include <string>
#include <system_error>

#include "bench_objects.h"
#include "bench_samples.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "overlap_grid.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace topology_validate_bench {

using namespace overlap_grid;

constexpr char16_t kDataset[] = u"Land";
constexpr char16_t kTopology[] = u"Land_Topology";
constexpr LONG kMustNotOverlap = 3;

// The squares stored in `parcels` through one buffered insert cursor; false when a step failed.
bool StoreSquares(IGeometryClass* parcels) {
  auto table = InterfacePtr<IRowTable>::ConstructQuery(parcels);
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (!table || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
    return false;
  auto box = Make<IImportedShape>(CLSID_EnvelopeGeometry);
  for (const Square& square : Squares()) {
    auto polygon = Make<IPolygonShape>(CLSID_PolygonGeometry);
    if (!box || !polygon ||
        FAILED(box->PutCoords(square.xmin, square.ymin, square.xmin + kCell, square.ymin + kCell)) ||
        FAILED(polygon->SetRectangle(box.Get())) ||
        FAILED(buffer->PutValue(1, Variant(static_cast<IUnknown*>(polygon.Get())))) ||
        FAILED(cursor->InsertRow(buffer.Get(), nullptr)))
      return false;
  }
  return SUCCEEDED(cursor->Flush());
}

// The rule "Parcels must not overlap" added to `topology`.
bool AddOverlapRule(ITopologyDataset* topology, LONG parcelsId) {
  auto rule = Make<ITopologyRuleDefinition>(CLSID_TopologyRule);
  auto rules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(topology);
  return rule && rules && SUCCEEDED(rule->SetTopologyRuleType(kMustNotOverlap)) &&
         SUCCEEDED(rule->SetOriginClassID(parcelsId)) && SUCCEEDED(rule->SetAllOriginSubtypes(VARIANT_TRUE)) &&
         SUCCEEDED(rules->AddRule(rule.Get()));
}

// The scene in `geodatabase`: the dataset, Parcels with the squares, the topology over Parcels
// with its rule. False when a step failed.
bool BuildScene(IWorkspace* geodatabase) {
  auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase);
  InterfacePtr<IFeatureDataset> land;
  InterfacePtr<IGeometryClass> parcels;
  auto fields = FeatureFields(kGeometryPolygon, false);
  if (!precision || !workspace || !fields || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) ||
      FAILED(workspace->CreateFeatureDataset(BString(kDataset), reference.Get(), land.Reset())) ||
      FAILED(land->CreateFeatureClassInDataset(BString(u"Parcels"), fields.Get(), nullptr, nullptr, 1,
                                               BString(u"SHAPE"), nullptr, parcels.Reset())) ||
      !StoreSquares(parcels.Get()))
    return false;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(land);
  InterfacePtr<ITopologyDataset> topology;
  LONG parcelsId = -1;
  return topologies && SUCCEEDED(parcels->ObjectClassID(&parcelsId)) &&
         SUCCEEDED(topologies->CreateTopologyInDataset(BString(kTopology), 0.001, 1000000, nullptr,
                                                       topology.Reset())) &&
         SUCCEEDED(topology->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE)) &&
         AddOverlapRule(topology.Get(), parcelsId);
}

// A copy of the scene, opened: the workspace and its topology. `topology` is empty when a step failed.
struct SceneCopy {
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<ITopologyDataset> topology;

  SceneCopy(const std::string& from, const std::string& to) {
    std::error_code failed;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, failed);
    auto factory = test_support::NewSqliteFactory();
    if (failed || !factory || FAILED(factory->OpenFromFile(BString(Utf8ToUtf16(to).c_str()), 0, workspace.Reset())))
      return;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    InterfacePtr<IFeatureDataset> land;
    if (!access || FAILED(access->OpenFeatureDataset(BString(kDataset), land.Reset()))) return;
    auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(land);
    if (topologies) topologies->GetTopologyByName(BString(kTopology), topology.Reset());
  }

  // ValidateArea over the grid's extent; whether it succeeded.
  bool Validate() {
    auto area = Make<IImportedShape>(CLSID_EnvelopeGeometry);
    InterfacePtr<IImportedShape> validated;
    return area && SUCCEEDED(area->PutCoords(-1, -1, GridEdge() + 1, GridEdge() + 1)) &&
           topology->ValidateArea(area.Get(), validated.Reset()) == S_OK;
  }

  // Whether no dirty area is left.
  bool Clean() {
    auto definition = InterfacePtr<ITopologyDefinition>::ConstructQuery(topology);
    InterfacePtr<IPolygonShape> dirty;
    VARIANT_BOOL empty = VARIANT_FALSE;
    auto geometry = definition && SUCCEEDED(definition->AllDirtyAreas(dirty.Reset()))
                        ? InterfacePtr<IImportedGeometry>::ConstructQuery(dirty)
                        : InterfacePtr<IImportedGeometry>();
    return geometry && SUCCEEDED(geometry->IsEmpty(&empty)) && empty != VARIANT_FALSE;
  }

  // The rows of the polygon error table; -1 when they cannot be counted.
  LONG PolygonErrors() {
    auto store = InterfacePtr<ITopologyErrorStore>::ConstructQuery(topology);
    InterfacePtr<IGeometryClass> errors;
    LONG count = -1;
    if (!store || FAILED(store->GetErrorTable(4, errors.Reset())) || !errors ||
        FAILED(errors->FeatureCount(nullptr, &count)))
      return -1;
    return count;
  }
};

// The scene built into the new file `folder`/`name`, closed again; false when a step failed.
bool MakeSceneFile(const std::string& folder, const std::string& name) {
  auto factory = test_support::NewSqliteFactory();
  InterfacePtr<IWorkspace> workspace;
  return factory && SUCCEEDED(test_support::CreateGeodatabase(factory.Get(), folder, name)) &&
         SUCCEEDED(factory->OpenFromFile(BString(Utf8ToUtf16(folder + "/" + name).c_str()), 0, workspace.Reset())) &&
         BuildScene(workspace.Get());
}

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
    const bool done = TimeSideBySide(validating, [&] { return copy.Validate(); }, baseline,
                                     [&] { return (geosFound = GeosOverlaps()) > 0; });
    if (!done || !copy.Clean() || copy.PolygonErrors() != LONG(ExpectedOverlaps()) ||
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
