// The scene and the baseline of the dirty-area benchmarks: a topology whose dirty-area manager
// records rectangles, and GEOS's cascaded union (GEOSUnaryUnion) of the same rectangles, built from
// their coordinates. The scene is a feature dataset (XY units 1000) with the polygon class
// "Parcels", a member of the topology "Land_Topology" whose four tables are made, the file reopened
// before the manager is reached. The rectangles (kDirtyRectangles of them, a hundredth with
// KESTRUM_BENCH_SMALL) are 1 to 8 units a side, placed at random (fixed seed) on whole coordinates
// in a square of 2,000 units, so that many overlap.
#pragma once

#include <geos_c.h>

#include <random>
#include <string>
#include <utility>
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
#include "wendle/bstring.h"

namespace dirty_area_scene {

inline const int kDirtyRectangles = BenchSize(10000);
constexpr double kSquare = 2000;
inline const char16_t kTopologyName[] = u"Land_Topology";

struct Rect {
  double xMin, yMin, xMax, yMax;
};

inline std::vector<Rect> Rectangles() {
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> place(0, int(kSquare) - 8), size(1, 8);
  std::vector<Rect> rects;
  for (int i = 0; i < kDirtyRectangles; ++i) {
    const double x = place(random), y = place(random);
    rects.push_back({x, y, x + size(random), y + size(random)});
  }
  return rects;
}

// The topology and its tables in a geodatabase file, reopened after they were made. `manager` is
// empty when a step failed; `table` names the dirty-area table.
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

  // Deletes every row of the dirty-area table; false on a failure.
  bool EmptyTable() {
    const std::u16string empty = u"DELETE FROM " + table;
    return SUCCEEDED(geodatabase.workspace->ExecuteSQL(BString(empty.c_str())));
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
    if (!geodatabase.Reopen() ||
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
inline std::vector<InterfacePtr<IImportedGeometry>> Polygons(const std::vector<Rect>& rects) {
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

// GEOS's union of the rectangles, built from their coordinates; the area of the union, -1 on a
// failure.
inline double CascadedUnionArea(GEOSContextHandle_t context, const std::vector<Rect>& rects) {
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
inline double StoredArea(IDirtyAreaManager* manager) {
  InterfacePtr<IPolygonShape> all;
  double area = -1;
  auto surface = SUCCEEDED(manager->GetAllDirtyAreas(all.Reset())) ? InterfacePtr<ISurfaceGeometry>::ConstructQuery(all)
                                                                   : InterfacePtr<ISurfaceGeometry>();
  if (surface) surface->Area(&area);
  return area;
}

}  // namespace dirty_area_scene
