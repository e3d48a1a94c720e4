// Recording dirty areas (IDirtyAreaManager::AddDirtyArea outside an edit session: each area merged
// into the open row of the topology's dirty-area table and written at once, rows retired at 250
// vertices) against GEOS's cascaded union (GEOSUnaryUnion) of the same rectangles, built from their
// coordinates, both measured in each iteration of one run. The scene: a feature dataset (XY units
// 1000) with the polygon class "Parcels", a member of the topology "Land_Topology" whose four
// tables are made, the file reopened before measuring. Each iteration empties the dirty-area table
// (not timed) and records kRectangles rectangle polygons of 1 to 8 units a side, placed at random
// (fixed seed) on whole coordinates in a square of 2,000 units, so that many overlap. After each
// iteration the union of the stored rows must cover the area of GEOS's union. `manager_ms` and
// `baseline_ms` are the medians per iteration (`_min` the minimum); `ratio` is the manager's median
// over the baseline's. The same for the process's CPU time: `manager_cpu_ms`, `baseline_cpu_ms`,
// `cpu_ratio`.
//
// Target, printed in the label: ratio <= 20. Measured once (Release, a shared machine, 10,000
// rectangles): manager 51.4 s, baseline 0.96 s, ratio 53; CPU 20.9 s against 0.96 s, cpu_ratio
// 21.7. Out of reach for a structural reason: every area is written at once, one committed
// transaction (with its file syncs) per area, and per area the manager searches the open row and
// unions a polygon of up to 250 vertices that the baseline unions once for all.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/fields.h"
#include "interfaces/topology.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "topology/topology.h"
#include "wendle/bstring.h"

namespace {

const int kRectangles = BenchSize(10000);
constexpr double kSquare = 2000;
const char16_t kTopologyName[] = u"Land_Topology";

struct Rect {
  double xMin, yMin, xMax, yMax;
};

std::vector<Rect> Rectangles() {
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> place(0, int(kSquare) - 8), size(1, 8);
  std::vector<Rect> rects;
  for (int i = 0; i < kRectangles; ++i) {
    const double x = place(random), y = place(random);
    rects.push_back({x, y, x + size(random), y + size(random)});
  }
  return rects;
}

// The topology and its tables in a geodatabase file, reopened after they were made. `manager` is
// empty when a step failed.
struct TopologyScene {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IFeatureDataset> dataset;
  InterfacePtr<ITopologyDataset> topology;
  InterfacePtr<IDirtyAreaManager> manager;
  std::u16string table;

  TopologyScene() {
    if (!Build() || !Reopen()) return;
    auto areas = InterfacePtr<ITopologyDirtyAreas>::ConstructQuery(topology);
    InterfacePtr<IGeometryClass> dirtyAreaClass;
    if (!areas || FAILED(areas->GetTopologyDirtyAreaClass(dirtyAreaClass.Reset())) ||
        FAILED(areas->GetDirtyAreaManager(manager.Reset())))
      manager = nullptr;
  }

 private:
  bool Build() {
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    if (!precision || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) || !workspace ||
        FAILED(workspace->CreateFeatureDataset(BString(u"Land"), reference.Get(), nullptr)) ||
        FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Land"), dataset.Reset())))
      return false;
    LONG classId = 0, topologyId = 0;
    if (!MakeClassAndTopology(&classId, &topologyId)) return false;
    table = u"T_" + Utf8ToUtf16(std::to_string(topologyId)) + u"_DirtyAreas";
    return true;
  }

  // The class "Parcels" and the topology in the dataset. Every reference to what they are made in
  // is given back on return, so that the file can be opened anew.
  bool MakeClassAndTopology(LONG* classId, LONG* topologyId) {
    InterfacePtr<IGeometryClass> parcels;
    auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
    return SUCCEEDED(dataset->CreateFeatureClassInDataset(BString(u"Parcels"), PolygonFields().Get(), nullptr,
                                                          nullptr, 1, BString(u"SHAPE"), nullptr, parcels.Reset())) &&
           SUCCEEDED(parcels->ObjectClassID(classId)) && topologies &&
           SUCCEEDED(topologies->CreateTopologyInDataset(BString(kTopologyName), 0.01, 100, nullptr,
                                                         topology.Reset())) &&
           SUCCEEDED(topology->TopologyID(topologyId)) &&
           SUCCEEDED(topology->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE));
  }

  // Releases everything, opens the file again and the topology through its dataset.
  bool Reopen() {
    topology = nullptr;
    dataset = nullptr;
    geodatabase.workspace = nullptr;
    auto factory = test_support::NewSqliteFactory();
    if (!factory || FAILED(factory->OpenFromFile(BString(Utf8ToUtf16(geodatabase.file).c_str()), 0,
                                                 geodatabase.workspace.Reset())) ||
        FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Land"), dataset.Reset())))
      return false;
    auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
    return topologies && SUCCEEDED(topologies->GetTopologyByName(BString(kTopologyName), topology.Reset()));
  }

  static InterfacePtr<IFieldListEdit> PolygonFields() {
    auto fields = Make<IFieldListEdit>(CLSID_Fields);
    for (const auto& [name, type] : {std::pair{u"OBJECTID", kFieldTypeOID}, std::pair{u"SHAPE", kFieldTypeGeometry}}) {
      auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
      field->SetName(BString(name));
      field->SetType(type);
      if (type == kFieldTypeGeometry) {
        auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
        geometry->SetGeometryType(kGeometryPolygon);
        field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
      }
      fields->AddField(InterfacePtr<IFieldDefinition>::ConstructQuery(field).Get());
    }
    return fields;
  }
};

// The rectangles as polygons of the geometry library, made before the timer starts.
std::vector<InterfacePtr<IImportedGeometry>> Polygons(const std::vector<Rect>& rects) {
  std::vector<InterfacePtr<IImportedGeometry>> polygons;
  auto box = Make<IImportedShape>(CLSID_EnvelopeGeometry);
  for (const Rect& r : rects) {
    auto polygon = Make<IPolygonShape>(CLSID_PolygonGeometry);
    box->PutCoords(r.xMin, r.yMin, r.xMax, r.yMax);
    polygon->SetRectangle(box.Get());
    polygons.push_back(InterfacePtr<IImportedGeometry>::ConstructQuery(polygon));
  }
  return polygons;
}

// The CPU time the process has used, in milliseconds.
double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Every polygon recorded; false on a failure.
bool RecordAll(IDirtyAreaManager* manager, const std::vector<InterfacePtr<IImportedGeometry>>& polygons) {
  for (const auto& polygon : polygons)
    if (FAILED(manager->AddDirtyArea(polygon.Get(), -1))) return false;
  return true;
}

// GEOS's union of the rectangles, built from their coordinates; the area of the union, -1 on a
// failure.
double CascadedUnionArea(GEOSContextHandle_t context, const std::vector<Rect>& rects) {
  std::vector<GEOSGeometry*> parts;
  parts.reserve(rects.size());
  for (const Rect& r : rects) parts.push_back(GEOSGeom_createRectangle_r(context, r.xMin, r.yMin, r.xMax, r.yMax));
  GEOSGeometry* all = GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, parts.data(), unsigned(parts.size()));
  GEOSGeometry* merged = all ? GEOSUnaryUnion_r(context, all) : nullptr;
  double area = -1;
  if (merged) GEOSArea_r(context, merged, &area);
  if (merged) GEOSGeom_destroy_r(context, merged);
  if (all) GEOSGeom_destroy_r(context, all);
  return area;
}

// The area the stored rows cover, through the manager's union of them; -1 on a failure.
double StoredArea(IDirtyAreaManager* manager) {
  InterfacePtr<IPolygonShape> all;
  double area = -1;
  auto surface = SUCCEEDED(manager->GetAllDirtyAreas(all.Reset())) ? InterfacePtr<ISurfaceGeometry>::ConstructQuery(all)
                                                                   : InterfacePtr<ISurfaceGeometry>();
  if (surface) surface->Area(&area);
  return area;
}

void BM_AddDirtyAreaVsCascadedUnion(benchmark::State& state) {
  static TopologyScene scene;
  if (!scene.manager) {
    state.SkipWithError("the topology and its tables could not be made and opened");
    return;
  }
  const auto rects = Rectangles();
  const auto polygons = Polygons(rects);
  const std::u16string empty = u"DELETE FROM " + scene.table;
  GEOSContextHandle_t context = GEOS_init_r();
  BenchSamples managerTimes, baselineTimes, managerCpu, baselineCpu;
  for (auto _ : state) {
    if (FAILED(scene.geodatabase.workspace->ExecuteSQL(BString(empty.c_str())))) {
      state.SkipWithError("the dirty-area table could not be emptied");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ProcessCpuMilliseconds();
    const bool recorded = RecordAll(scene.manager.Get(), polygons);
    managerTimes.Add(MillisecondsSince(start));
    managerCpu.Add(ProcessCpuMilliseconds() - cpuStart);
    start = std::chrono::steady_clock::now();
    cpuStart = ProcessCpuMilliseconds();
    const double area = CascadedUnionArea(context, rects);
    baselineTimes.Add(MillisecondsSince(start));
    baselineCpu.Add(ProcessCpuMilliseconds() - cpuStart);
    if (!recorded || area <= 0 || std::fabs(StoredArea(scene.manager.Get()) - area) > 1e-6 * area) {
      state.SkipWithError("the stored rows do not cover the union of the rectangles");
      break;
    }
  }
  GEOS_finish_r(context);
  ReportRatio(state, managerTimes, "manager_ms", baselineTimes);
  managerCpu.Report(state, "manager_cpu_ms");
  baselineCpu.Report(state, "baseline_cpu_ms");
  state.counters["cpu_ratio"] = managerCpu.Median() / baselineCpu.Median();
  state.SetLabel("target: ratio <= 20");
}
BENCHMARK(BM_AddDirtyAreaVsCascadedUnion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
