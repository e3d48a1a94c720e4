// The complex features of a geometric network: a feature dataset Supply with the valves and water
// mains of the network SupplyNet. A water main is a complex edge: one feature that the network keeps
// as a chain of edge elements, one per stretch between the junctions on it.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "quickstart.h"
#include "sqlite/sqlite_workspace.h"
#include "wendle/bstring.h"

namespace quickstart {
namespace {

InterfacePtr<IImportedGeometry> PointGeometry(double x, double y) {
  InterfacePtr<IPointCoords> point;
  if (FAILED(point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_SERVER_CONTEXTS)) || FAILED(point->PutCoords(x, y)))
    return nullptr;
  return InterfacePtr<IImportedGeometry>::ConstructQuery(point);
}

InterfacePtr<IImportedGeometry> Polyline(const std::vector<std::pair<double, double>>& vertices) {
  InterfacePtr<IPointSequence> line;
  if (FAILED(line.CreateInstance(CLSID_LineGeometry, nullptr, CLSCTX_SERVER_CONTEXTS))) return nullptr;
  for (const auto& [x, y] : vertices) {
    auto point = InterfacePtr<IPointCoords>::ConstructQuery(PointGeometry(x, y));
    if (!point || FAILED(line->AddPoint(point.Get()))) return nullptr;
  }
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

// The network SupplyNet and its member classes, each with the names of its class ID.
struct Supply {
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IGeometryClass> valves, mains;
  std::map<LONG, std::string> names;  // class ID to the name printed for its features
};

// A network class `name` in `dataset` whose rows are `instanceClass` objects, with the small-integer
// field Enabled, made a member of `network`.
InterfacePtr<IGeometryClass> AddMemberClass(IFeatureDataset* dataset, IGeometricNetworkAccess* network,
                                            const char16_t* name, REFCLSID instanceClass, LONG featureType,
                                            LONG geometryType) {
  InterfacePtr<IGeometryClass> made;
  InterfacePtr<IFieldListEdit> fields = ShapeFields(geometryType);
  if (!fields || !Check(fields->AddField(NewField(u"Enabled", kFieldTypeSmallInteger).Get()), "Adding Enabled") ||
      !Check(dataset->CreateFeatureClassInDataset(BString(name), fields.Get(), &instanceClass, nullptr, featureType,
                                                  BString(u"SHAPE"), nullptr, made.Reset()),
             "Creating a class in Supply") ||
      !Check(network->AddNetworkClass(made.Get(), BString(u"Enabled"), 0, nullptr), "Adding a class to SupplyNet"))
    return nullptr;
  return made;
}

bool BuildSupplyNet(IWorkspace* workspace, Supply& supply) {
  auto* geodatabase = dynamic_cast<SqliteWorkspace*>(workspace);
  InterfacePtr<ISpatialReference> reference = WaterReference();
  InterfacePtr<IFeatureDataset> dataset;
  if (!reference || !Check(geodatabase ? geodatabase->CreateFeatureDataset(BString(u"Supply"), reference.Get(),
                                                                           dataset.Reset())
                                       : E_NOINTERFACE,
                           "Creating the feature dataset Supply"))
    return false;
  auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
  if (!networks || !Check(networks->CreateNetworkInDataset(BString(u"SupplyNet"), 1, 0, nullptr, 0,
                                                           supply.network.Reset()),
                          "Creating the network SupplyNet"))
    return false;
  supply.valves = AddMemberClass(dataset.Get(), supply.network.Get(), u"SupplyValves", CLSID_SimpleJunctionFeature, 7,
                                 kGeometryPoint);
  supply.mains = AddMemberClass(dataset.Get(), supply.network.Get(), u"WaterMains", CLSID_ComplexEdgeFeature, 10,
                                kGeometryPolyline);
  if (!supply.valves || !supply.mains) return false;
  const std::pair<IGeometryClass*, const char*> named[] = {{supply.valves.Get(), "valve"}, {supply.mains.Get(), "main"}};
  for (const auto& [member, label] : named) {
    LONG id = -1;
    if (!Check(member->ObjectClassID(&id), "Reading a class ID")) return false;
    supply.names[id] = label;
  }
  std::printf("Built the utility network SupplyNet over SupplyValves and WaterMains (complex edges) in the feature "
              "dataset Supply\n");
  return true;
}

// A new feature of `featureClass` with `shape`, stored (the network gives it its elements); its
// object ID, -1 on failure.
LONG StoreNew(IGeometryClass* featureClass, IImportedGeometry* shape, const char* what) {
  InterfacePtr<IFeatureRow> feature;
  LONG oid = -1;
  if (!Check(featureClass->CreateFeature(feature.Reset()), what) || !Check(feature->SetShape(shape), what) ||
      !Check(feature->Store(), what) || !Check(feature->OID(&oid), what))
    return -1;
  return oid;
}

// The junction element `eid` as its owner: "valve 2".
std::string JunctionName(const Supply& supply, ILogicalNetwork* elements, LONG eid) {
  LONG classId = 0, userId = 0, subId = 0;
  if (FAILED(elements->ElementOwner(eid, 1, &classId, &userId, &subId))) return "junction " + std::to_string(eid);
  const auto found = supply.names.find(classId);
  return (found != supply.names.end() ? found->second : "orphan junction") + " " + std::to_string(userId);
}

// The edge elements of main `oid` in chain order, each with the junctions it runs between.
bool PrintMainElements(const Supply& supply, LONG oid, const char* when) {
  InterfacePtr<IUnknown> logical;
  InterfacePtr<IFeatureRow> main;
  LONG mainsId = -1;
  if (!Check(supply.network->GetLogicalNetwork(logical.Reset()), "Reading SupplyNet's logical network") ||
      !Check(supply.mains->GetFeature(oid, main.Reset()), "Fetching the main") ||
      !Check(supply.mains->ObjectClassID(&mainsId), "Reading the ID of WaterMains"))
    return false;
  auto chain = InterfacePtr<IEdgeElementMaintenance>::ConstructQuery(main);
  auto source = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logical);
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  InterfacePtr<IEnumNetworkEID> ordered;
  LONG count = 0;
  if (!chain || !source || !elements || !topology ||
      !Check(chain->EdgeElementsFor(source.Get(), mainsId, oid, ordered.Reset()), "Reading the main's chain") ||
      !Check(ordered->Count(&count), "Counting the main's elements"))
    return false;
  std::printf("  main %d %s: %d edge element(s)\n", oid, when, count);
  LONG edge = 0;
  ordered->Reset();
  while (ordered->Next(&edge) == S_OK) {
    LONG from = 0, to = 0;
    if (!Check(topology->EdgeEnds(edge, &from, &to), "Reading an element's ends")) return false;
    std::printf("    element %d: %s to %s\n", edge, JunctionName(supply, elements.Get(), from).c_str(),
                JunctionName(supply, elements.Get(), to).c_str());
  }
  return true;
}

// Three valves along a line and a water main laid over them: the main's ends meet the first and the
// last valve, and the network gives it one element between them.
bool LayMainOverValves(const Supply& supply, LONG* main) {
  std::vector<LONG> valves;
  for (double x : {3000.0, 3100.0, 3200.0})
    valves.push_back(StoreNew(supply.valves.Get(), PointGeometry(x, 1000).Get(), "Storing a valve"));
  *main = StoreNew(supply.mains.Get(), Polyline({{3000, 1000}, {3100, 1000}, {3200, 1000}}).Get(),
                   "Laying the water main");
  if (valves[0] < 0 || valves[1] < 0 || valves[2] < 0 || *main < 0) return false;
  std::printf("Laid water main %d over valves %d, %d and %d: it ends on the first and the last\n", *main, valves[0],
              valves[1], valves[2]);
  return PrintMainElements(supply, *main, "as laid");
}

// The edits in one edit session, saved when every step succeeded (else discarded).
bool EditSupplyNet(IWorkspace* workspace, const Supply& supply) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  if (!editing || !Check(editing->StartEditing(VARIANT_FALSE), "Starting to edit SupplyNet")) return false;
  LONG main = -1;
  const bool edited = LayMainOverValves(supply, &main);
  if (!Check(editing->StopEditing(edited ? VARIANT_TRUE : VARIANT_FALSE), "Stopping the edits of SupplyNet") || !edited)
    return false;
  std::printf("Saved the edits of SupplyNet\n");
  return true;
}

}  // namespace

bool BuildComplexNetwork(IWorkspace* workspace) {
  Supply supply;
  return BuildSupplyNet(workspace, supply) && EditSupplyNet(workspace, supply);
}

}  // namespace quickstart
