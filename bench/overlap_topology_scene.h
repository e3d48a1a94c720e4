// The overlap grid (overlap_grid.h) stored in a topology, as the topology benchmarks read it: the
// class Parcels of the feature dataset Land (XY units 1000) holds the grid's squares as stored
// features; it joined the topology Land_Topology (cluster tolerance 0.001), with the rule "Parcels
// must not overlap" (type 3), after they were stored, which left its whole extent dirty.
// MakeSceneFile builds the scene into a new geodatabase file and closes it; OpenScene opens such a
// file in a new workspace.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_objects.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "overlap_grid.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace overlap_topology_scene {

inline constexpr char16_t kDataset[] = u"Land";
inline constexpr char16_t kTopology[] = u"Land_Topology";
constexpr LONG kMustNotOverlap = 3;

// `squares` (the overlap grid's by default) stored in `parcels` through one buffered insert cursor;
// false when a step failed.
inline bool StoreSquares(IGeometryClass* parcels,
                         const std::vector<overlap_grid::Square>& squares = overlap_grid::Squares()) {
  auto table = InterfacePtr<IRowTable>::ConstructQuery(parcels);
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (!table || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
    return false;
  auto box = Make<IImportedShape>(CLSID_EnvelopeGeometry);
  for (const overlap_grid::Square& square : squares) {
    auto polygon = Make<IPolygonShape>(CLSID_PolygonGeometry);
    if (!box || !polygon ||
        FAILED(box->PutCoords(square.xmin, square.ymin, square.xmin + overlap_grid::kCell,
                              square.ymin + overlap_grid::kCell)) ||
        FAILED(polygon->SetRectangle(box.Get())) ||
        FAILED(buffer->PutValue(1, Variant(static_cast<IUnknown*>(polygon.Get())))) ||
        FAILED(cursor->InsertRow(buffer.Get(), nullptr)))
      return false;
  }
  return SUCCEEDED(cursor->Flush());
}

// The rule "Parcels must not overlap" added to `topology`.
inline bool AddOverlapRule(ITopologyDataset* topology, LONG parcelsId) {
  auto rule = Make<ITopologyRuleDefinition>(CLSID_TopologyRule);
  auto rules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(topology);
  return rule && rules && SUCCEEDED(rule->SetTopologyRuleType(kMustNotOverlap)) &&
         SUCCEEDED(rule->SetOriginClassID(parcelsId)) && SUCCEEDED(rule->SetAllOriginSubtypes(VARIANT_TRUE)) &&
         SUCCEEDED(rules->AddRule(rule.Get()));
}

// The dataset Land (XY units 1000) in `geodatabase` and its class Parcels holding `squares`; false
// when a step failed.
inline bool CreateParcels(IWorkspace* geodatabase, const std::vector<overlap_grid::Square>& squares,
                          InterfacePtr<IFeatureDataset>& land, InterfacePtr<IGeometryClass>& parcels) {
  auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase);
  auto fields = FeatureFields(kGeometryPolygon, false);
  return precision && workspace && fields && SUCCEEDED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) &&
         SUCCEEDED(workspace->CreateFeatureDataset(BString(kDataset), reference.Get(), land.Reset())) &&
         SUCCEEDED(land->CreateFeatureClassInDataset(BString(u"Parcels"), fields.Get(), nullptr, nullptr, 1,
                                                     BString(u"SHAPE"), nullptr, parcels.Reset())) &&
         StoreSquares(parcels.Get(), squares);
}

// The scene in `geodatabase`: the dataset, Parcels with the squares, the topology over Parcels
// with its rule. False when a step failed.
inline bool BuildScene(IWorkspace* geodatabase) {
  InterfacePtr<IFeatureDataset> land;
  InterfacePtr<IGeometryClass> parcels;
  if (!CreateParcels(geodatabase, overlap_grid::Squares(), land, parcels)) return false;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(land);
  InterfacePtr<ITopologyDataset> topology;
  LONG parcelsId = -1;
  return topologies && SUCCEEDED(parcels->ObjectClassID(&parcelsId)) &&
         SUCCEEDED(topologies->CreateTopologyInDataset(BString(kTopology), 0.001, 1000000, nullptr,
                                                       topology.Reset())) &&
         SUCCEEDED(topology->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE)) &&
         AddOverlapRule(topology.Get(), parcelsId);
}

// The scene built into the new file `folder`/`name`, closed again; false when a step failed.
inline bool MakeSceneFile(const std::string& folder, const std::string& name) {
  auto factory = test_support::NewSqliteFactory();
  InterfacePtr<IWorkspace> workspace;
  return factory && SUCCEEDED(test_support::CreateGeodatabase(factory.Get(), folder, name)) &&
         SUCCEEDED(factory->OpenFromFile(BString(Utf8ToUtf16(folder + "/" + name).c_str()), 0, workspace.Reset())) &&
         BuildScene(workspace.Get());
}

// The scene file `path` opened in a new workspace, and its topology; `topology` is left empty when a
// step failed.
inline void OpenScene(const std::string& path, InterfacePtr<IWorkspace>& workspace,
                      InterfacePtr<ITopologyDataset>& topology) {
  auto factory = test_support::NewSqliteFactory();
  if (!factory || FAILED(factory->OpenFromFile(BString(Utf8ToUtf16(path).c_str()), 0, workspace.Reset()))) return;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IFeatureDataset> land;
  if (!access || FAILED(access->OpenFeatureDataset(BString(kDataset), land.Reset()))) return;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(land);
  if (topologies) topologies->GetTopologyByName(BString(kTopology), topology.Reset());
}

// A copy of a scene file, opened in a new workspace: the workspace and its topology. `topology` is
// empty when a step failed.
struct SceneCopy {
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<ITopologyDataset> topology;

  SceneCopy(const std::string& from, const std::string& to) {
    std::error_code failed;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, failed);
    if (!failed) OpenScene(to, workspace, topology);
  }

  // ValidateArea over the square from (-1, -1) to (edge + 1, edge + 1); whether it succeeded.
  bool Validate(double edge) {
    auto area = Make<IImportedShape>(CLSID_EnvelopeGeometry);
    InterfacePtr<IImportedShape> validated;
    return area && SUCCEEDED(area->PutCoords(-1, -1, edge + 1, edge + 1)) &&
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

  // The rows of the error table of `kind` (1 points, 4 polygons); -1 when they cannot be counted.
  LONG Errors(LONG kind) {
    auto store = InterfacePtr<ITopologyErrorStore>::ConstructQuery(topology);
    InterfacePtr<IGeometryClass> errors;
    LONG count = -1;
    if (!store || FAILED(store->GetErrorTable(kind, errors.Reset())) || !errors ||
        FAILED(errors->FeatureCount(nullptr, &count)))
      return -1;
    return count;
  }
};

}  // namespace overlap_topology_scene
