// The complex features of a geometric network: a feature dataset Supply with the valves, water mains
// and pump stations of the network SupplyNet. A water main is a complex edge: one feature that the
// network keeps as a chain of edge elements, one per stretch between the junctions on it. A pump
// station is a custom complex junction: a client's object (PumpStation below) that aggregates the
// library's ComplexJunctionFeature and supplies its connection points, one junction element each.
// Last, the network's connectivity is rebuilt over the pump station, which finds the main's end at
// the station's inlet again.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/class_factory.h"
#include "com/class_ids.h"
#include "com/object_base.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "ole/object_creation.h"
#include "quickstart.h"
#include "wendle/bstring.h"

namespace quickstart {
// File-local: a named namespace, since the target's files are compiled together in batches.
namespace complex_network_local {

// The pump station's class, registered in the class table while the tour uses it.
KES_CLSID(QuickstartPumpStation, "873a41be-b07e-4a20-b761-121a24aa38d0");

constexpr LONG kChainTopology = 0;
constexpr double kPumpHalfWidth = 5;

InterfacePtr<IImportedGeometry> Polyline(const std::vector<std::pair<double, double>>& vertices) {
  InterfacePtr<IPointSequence> line;
  if (FAILED(line.CreateInstance(CLSID_LineGeometry, nullptr, CLSCTX_SERVER_CONTEXTS))) return nullptr;
  for (const auto& [x, y] : vertices) {
    auto point = InterfacePtr<IPointCoords>::ConstructQuery(PointAt(x, y));
    if (!point || FAILED(line->AddPoint(point.Get()))) return nullptr;
  }
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

// One connection point of a pump station: its point geometry.
class PumpConnectionPoint final : public ComObject<IJunctionConnectionPoint> {
 public:
  explicit PumpConnectionPoint(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  void SetPoint(IImportedGeometry* point) { point_.Assign(point); }

  HRESULT CustomValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT SetCustomValue(VARIANT) override { return E_NOTIMPL; }
  HRESULT ConnectionPointGeometry(IImportedGeometry** geometry) override {
    if (!geometry) return E_POINTER;
    *geometry = point_.Get();
    if (!*geometry) return E_FAIL;
    (*geometry)->AddRef();
    return S_OK;
  }

 private:
  InterfacePtr<IImportedGeometry> point_;
};

// PumpStation: a pump station's row object. The library's ComplexJunctionFeature, aggregated,
// keeps its values, shape and elements and answers every interface but ICustomConnectionPoints,
// which this object answers: an inlet kPumpHalfWidth west of the station's point and an outlet as
// far east, joined inside the station by one internal edge (the chain topology).
class PumpStation final : public ComObject<ICustomConnectionPoints> {
 public:
  explicit PumpStation(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  HRESULT FinalConstruct() noexcept override {
    HRESULT hr = CoCreateInstance(CLSID_ComplexJunctionFeature, OuterUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(inner_.Reset()));
    if (FAILED(hr)) return hr;
    IComplexJunctionAccess* access = nullptr;
    if (FAILED(hr = inner_->QueryInterface(IID_IComplexJunctionAccess, reinterpret_cast<void**>(&access)))) return hr;
    hr = access->SetJunctionElementCount(2);
    if (SUCCEEDED(hr)) hr = access->SetInternalTopology(kChainTopology);
    access->Release();
    return hr;
  }

  HRESULT ConnectionPointCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 2;
    return S_OK;
  }
  HRESULT ConnectionPoint(LONG index, IUnknown** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (index < 0 || index > 1) return E_INVALIDARG;
    InterfacePtr<IFeatureRow> station;
    InterfacePtr<IImportedGeometry> shape;
    HRESULT hr = OuterUnknown()->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(station.Reset()));
    if (SUCCEEDED(hr)) hr = station->Shape(shape.Reset());
    auto at = InterfacePtr<IPointCoords>::ConstructQuery(shape);
    double x = 0, y = 0;
    if (SUCCEEDED(hr)) hr = at ? at->QueryCoords(&x, &y) : E_FAIL;
    auto place = SUCCEEDED(hr) ? PointAt(index == 0 ? x - kPumpHalfWidth : x + kPumpHalfWidth, y) : nullptr;
    InterfacePtr<ISpatialReference> reference;
    if (!place || FAILED(shape->SpatialReference(reference.Reset())) ||
        FAILED(place->SetSpatialReference(reference.Get())))
      return FAILED(hr) ? hr : E_FAIL;
    auto made = NewComObject<PumpConnectionPoint>(nullptr);
    if (!made) return E_OUTOFMEMORY;
    made->SetPoint(place.Get());
    hr = made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(point));
    made->Release();  // the creation's reference: the caller holds the one just answered
    return hr;
  }
  HRESULT CustomValue(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT CustomValue2(VARIANT, VARIANT*) override { return E_NOTIMPL; }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    return inner_ ? inner_->QueryInterface(iid, out) : ComObjectOn::QueryOtherInterface(iid, out);
  }

 private:
  InterfacePtr<IUnknown> inner_;  // the aggregated feature's own IUnknown
};

// The pump station's class factory in the class table for the tour's lifetime.
class PumpStationRegistration {
 public:
  PumpStationRegistration() : factory_(new ClassFactory(&CreateComObject<PumpStation>)) {
    registered_ = SUCCEEDED(CoRegisterClassObject(CLSID_QuickstartPumpStation, factory_, CLSCTX_INPROC_SERVER,
                                                  REGCLS_MULTIPLEUSE, &cookie_));
  }
  ~PumpStationRegistration() {
    if (registered_) CoRevokeClassObject(cookie_);
    factory_->Release();
  }
  PumpStationRegistration(const PumpStationRegistration&) = delete;
  PumpStationRegistration& operator=(const PumpStationRegistration&) = delete;
  bool Registered() const { return registered_; }

 private:
  ClassFactory* factory_;
  DWORD cookie_ = 0;
  bool registered_ = false;
};

// The network SupplyNet and its three member classes, each with the names of its class ID.
struct Supply {
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IGeometryClass> valves, mains, pumps;
  std::map<LONG, std::string> names;  // class ID to the name printed for its features
  LONG pumpsId = -1;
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
  InterfacePtr<ISpatialReference> reference = WaterReference();
  InterfacePtr<IFeatureDataset> dataset;
  if (!reference || !Check(CreateFeatureDataset(workspace, u"Supply", reference.Get(), dataset.Reset()),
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
  supply.pumps = AddMemberClass(dataset.Get(), supply.network.Get(), u"PumpStations", CLSID_QuickstartPumpStation, 9,
                                kGeometryPoint);
  if (!supply.valves || !supply.mains || !supply.pumps) return false;
  const std::pair<IGeometryClass*, const char*> named[] = {
      {supply.valves.Get(), "valve"}, {supply.mains.Get(), "main"}, {supply.pumps.Get(), "pump station"}};
  for (const auto& [member, label] : named) {
    LONG id = -1;
    if (!Check(member->ObjectClassID(&id), "Reading a class ID")) return false;
    supply.names[id] = label;
  }
  supply.pumps->ObjectClassID(&supply.pumpsId);
  std::printf("Built the utility network SupplyNet over SupplyValves, WaterMains (complex edges) and PumpStations "
              "(custom complex junctions) in the feature dataset Supply\n");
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

// The junction element `eid` as its owner: "valve 2", or "pump station 1 (connection point 0)".
std::string JunctionName(const Supply& supply, ILogicalNetwork* elements, LONG eid) {
  LONG classId = 0, userId = 0, subId = 0;
  if (FAILED(elements->ElementOwner(eid, 1, &classId, &userId, &subId))) return "junction " + std::to_string(eid);
  const auto found = supply.names.find(classId);
  std::string name = (found != supply.names.end() ? found->second : "orphan junction") + " " + std::to_string(userId);
  return classId == supply.pumpsId ? name + " (connection point " + std::to_string(subId) + ")" : name;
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

// Two valves along a line and a water main laid over them, from the first valve past the second
// to a free end: the network gives the main one element from the first valve to a new orphan
// junction at the free end. The second valve, on an interior vertex, joins the chain when the main
// attaches its interior junctions: the element is cut in two there.
bool LayMainOverValves(const Supply& supply, LONG* main) {
  std::vector<LONG> valves;
  for (double x : {3000.0, 3100.0})
    valves.push_back(StoreNew(supply.valves.Get(), PointAt(x, 1000).Get(), "Storing a valve"));
  *main = StoreNew(supply.mains.Get(), Polyline({{3000, 1000}, {3100, 1000}, {3200, 1000}}).Get(),
                   "Laying the water main");
  if (valves[0] < 0 || valves[1] < 0 || *main < 0) return false;
  std::printf("Laid water main %d from valve %d to a free end, over valve %d on its middle vertex\n", *main, valves[0],
              valves[1]);
  if (!PrintMainElements(supply, *main, "as laid")) return false;
  InterfacePtr<IFeatureRow> feature;
  if (!Check(supply.mains->GetFeature(*main, feature.Reset()), "Fetching the main")) return false;
  auto interior = InterfacePtr<IComplexEdgeAccess>::ConstructQuery(feature);
  if (!interior || !Check(interior->AttachInteriorJunctionsAndStore(), "Attaching the valves on the main")) return false;
  return PrintMainElements(supply, *main, "with its interior valve attached");
}

// A pump station whose inlet lies on the main's free end: the inlet's junction element takes over
// the orphan junction there, so the main now ends at the pump station.
bool SetPumpStation(const Supply& supply, LONG main) {
  const LONG pump = StoreNew(supply.pumps.Get(), PointAt(3200 + kPumpHalfWidth, 1000).Get(),
                             "Setting a pump station");
  if (pump < 0) return false;
  std::printf("Set pump station %d with its inlet on the end of main %d and its outlet %g further east\n", pump,
              main, 2 * kPumpHalfWidth);
  return PrintMainElements(supply, main, "with the pump station");
}

// The edits in one edit session, saved when every step succeeded (else discarded); the main laid.
bool EditSupplyNet(IWorkspace* workspace, const Supply& supply, LONG* main) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  if (!editing || !Check(editing->StartEditing(VARIANT_FALSE), "Starting to edit SupplyNet")) return false;
  const bool edited = LayMainOverValves(supply, main) && SetPumpStation(supply, *main);
  if (!Check(editing->StopEditing(edited ? VARIANT_TRUE : VARIANT_FALSE), "Stopping the edits of SupplyNet") || !edited)
    return false;
  std::printf("Saved the edits of SupplyNet\n");
  return true;
}

// The elements of the pump station and of the main's last stretch thrown away and made anew from
// their shapes, in an edit session saved after the rebuild: the main's end is found again at the
// station's inlet, a connection point away from the station's own point.
bool RebuildAtPumpStation(IWorkspace* workspace, const Supply& supply, LONG main) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  auto tools = InterfacePtr<INetworkConnectivityTools>::ConstructQuery(supply.network);
  InterfacePtr<IImportedShape> box;
  if (!editing || !tools ||
      !Check(box.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a box") ||
      !Check(box->PutCoords(3150, 990, 3220, 1010), "Placing the box") ||
      !Check(box->SetSpatialReference(WaterReference().Get()), "Giving the box its spatial reference") ||
      !Check(editing->StartEditing(VARIANT_FALSE), "Starting to edit SupplyNet"))
    return false;
  const HRESULT rebuilt = tools->RebuildConnectivity(box.Get());
  if (FAILED(rebuilt)) {
    editing->StopEditing(VARIANT_FALSE);
    return Check(rebuilt, "Rebuilding SupplyNet's connectivity at the pump station");
  }
  if (!Check(editing->StopEditing(VARIANT_TRUE), "Saving SupplyNet's rebuilt connectivity")) return false;
  std::printf("Rebuilt SupplyNet's connectivity over the pump station and the end of main %d\n", main);
  return PrintMainElements(supply, main, "after the rebuild");
}

}  // namespace complex_network_local

bool BuildComplexNetwork(IWorkspace* workspace) {
  using namespace complex_network_local;
  PumpStationRegistration registration;
  if (!registration.Registered()) return Check(E_FAIL, "Registering the pump station class");
  Supply supply;
  LONG main = -1;
  return BuildSupplyNet(workspace, supply) && EditSupplyNet(workspace, supply, &main) &&
         RebuildAtPumpStation(workspace, supply, main);
}

}  // namespace quickstart
