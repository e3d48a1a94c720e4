// The junction look-up of a geometric network (IGeometricNetworkAccess::FindJunctionElementAt)
// against the provider's spatial search of the same class with the same envelope, both measured in
// each iteration of one run. The scene: a feature dataset (XY units 1000, so a point tolerance of
// 0.002 and, with the geometry settings at 0, a snap tolerance of 20) holding the point class
// "Hydrants" of kJunctions plain Feature rows on a grid of spacing 100, a member of the utility
// network "HydrantNet" with one junction element per feature added through the logical network.
// The file is reopened before measuring. Each iteration looks up kLookUps points, each a randomly
// chosen junction's place (fixed seed): the network finds the junction features near the point
// (the point's envelope grown by the snap tolerance, searched with an intersects filter, kept
// within the point tolerance), reads the element of the first one and asks the complex junction
// classes (none here); the baseline runs the spatial search of the class with the same grown
// envelope through one filter and steps its features, reading each object ID. `network_ms` and
// `baseline_ms` are the medians per iteration (`_min` the minimum); `ratio` is the network's median
// over the baseline's.
//
// Target, printed in the label: ratio <= 2.5. Measured once (Release, a shared machine, 100,000
// junctions, 10,000 look-ups): ratio 1.06 (network 1,076 ms, baseline 1,014 ms): the spatial
// search is most of the work on both sides.
//
// KESTRUM_BENCH_SMALL divides the counts by 100.
#include <benchmark/benchmark.h>

#include <chrono>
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
#include "geometry/geometry_settings.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/logical_network.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const LONG kJunctions = BenchSize(LONG(100000));
const int kLookUps = BenchSize(10000);
constexpr double kSpacing = 100;
constexpr double kSnapTolerance = 20;  // 10000 * 2 / XY units
const char16_t kNetworkName[] = u"HydrantNet";

// The place of junction `index` (from 0) on the grid.
std::pair<double, double> PlaceOf(LONG index) {
  const LONG side = LONG(std::ceil(std::sqrt(double(kJunctions))));
  return {(index % side) * kSpacing, (index / side) * kSpacing};
}

// The network and its member class in a geodatabase file, reopened after they were made and filled.
// `network` is empty when a step failed.
struct NetworkScene {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IGeometryClass> hydrants;

  NetworkScene() {
    if (!Build()) return;
    network = nullptr;
    hydrants = nullptr;
    if (!geodatabase.Reopen())
      return;
    if (!OpenNetwork()) network = nullptr;
  }

 private:
  bool Build() {
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    if (!precision || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) || !workspace ||
        FAILED(workspace->CreateFeatureDataset(BString(u"Fire"), reference.Get(), nullptr)))
      return false;
    InterfacePtr<IFeatureDataset> dataset;
    InterfacePtr<IGeometryClass> made;
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Fire"), dataset.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Hydrants"), PointFields().Get(), &CLSID_Feature, nullptr,
                                                    7, BString(u"SHAPE"), nullptr, made.Reset())))
      return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    if (!networks || FAILED(networks->CreateNetworkInDataset(BString(kNetworkName), 1, 0, nullptr, 0, network.Reset())))
      return false;
    LONG networkId = 0, classId = 0;
    auto records = InterfacePtr<IDeletableDataset>::ConstructQuery(network);
    if (!records || FAILED(records->DatasetID(&networkId)) || FAILED(made->ObjectClassID(&classId))) return false;
    const std::u16string join = u"UPDATE GDB_FeatureClasses SET GeomNetworkID = " +
                                Utf8ToUtf16(std::to_string(networkId)) + u" WHERE ObjectClassID = " +
                                Utf8ToUtf16(std::to_string(classId));
    auto logical = LogicalNetwork();
    auto schema = InterfacePtr<ILogicalNetworkSchemaEdit>::ConstructQuery(logical);
    if (FAILED(geodatabase.workspace->ExecuteSQL(BString(join.c_str()))) || !schema ||
        FAILED(schema->RegisterUserClass(classId, nullptr)))
      return false;
    made = nullptr;
    return Fill(classId, logical.Get());
  }

  static InterfacePtr<IFieldListEdit> PointFields() {
    auto fields = Make<IFieldListEdit>(CLSID_Fields);
    for (const auto& [name, type] : {std::pair{u"OBJECTID", kFieldTypeOID}, std::pair{u"SHAPE", kFieldTypeGeometry}}) {
      auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
      field->SetName(BString(name));
      field->SetType(type);
      if (type == kFieldTypeGeometry) {
        auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
        geometry->SetGeometryType(kGeometryPoint);
        field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
      }
      fields->AddField(InterfacePtr<IFieldDefinition>::ConstructQuery(field).Get());
    }
    return fields;
  }

  InterfacePtr<IUnknown> LogicalNetwork() {
    InterfacePtr<IUnknown> logical;
    auto container = InterfacePtr<ILogicalNetworkContainer>::ConstructQuery(geodatabase.workspace);
    if (container) container->OpenLogicalNetwork(BString(kNetworkName), 1, 1, logical.Reset());
    return logical;
  }

  // The features through one buffered insert cursor of the class's stored table (a network class
  // takes edits only in an edit session, which has no part in what is measured), then one junction
  // element for each, added through the logical network inside one transaction.
  bool Fill(LONG classId, IUnknown* logical) {
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    LONG shapeIndex = -1;
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    if (!workspace || FAILED(workspace->OpenStoredTableForTesting(BString(u"Hydrants"), table.Reset())) ||
        FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())) ||
        FAILED(table->FindField(BString(u"SHAPE"), &shapeIndex)))
      return false;
    std::vector<LONG> oids;
    for (LONG i = 0; i < kJunctions; ++i) {
      auto point = Make<IPointCoords>(CLSID_PointGeometry);
      const auto [x, y] = PlaceOf(i);
      point->PutCoords(x, y);
      buffer->PutValue(shapeIndex, Variant(static_cast<IUnknown*>(point.Get())));
      Variant oid;
      if (FAILED(cursor->InsertRow(buffer.Get(), &oid))) return false;
      oids.push_back(oid.lVal);
    }
    if (FAILED(cursor->Flush())) return false;
    auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical);
    auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(geodatabase.workspace);
    auto descriptor = Make<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    auto owner = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor);
    if (!edit || !transactions || !owner || FAILED(transactions->StartTransaction())) return false;
    descriptor->SetUserClassID(classId);
    descriptor->SetUserSubID(0);
    descriptor->SetElementType(1);
    LONG eid = 0;
    for (LONG oid : oids) {
      descriptor->SetUserID(oid);
      if (FAILED(edit->AddJunction(owner.Get(), &eid))) return false;
    }
    return SUCCEEDED(transactions->CommitTransaction());
  }

  bool OpenNetwork() {
    InterfacePtr<IFeatureDataset> dataset;
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Fire"), dataset.Reset()))) return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    InterfacePtr<IEnumDatasetClasses> classes;
    return networks && SUCCEEDED(networks->NetworkByName(BString(kNetworkName), network.Reset())) &&
           SUCCEEDED(network->GetMemberClassesOfType(7, classes.Reset())) && classes->Next(hydrants.Reset()) == S_OK;
  }
};

// The look-up points: a randomly chosen junction's place each, from a fixed seed.
std::vector<InterfacePtr<IImportedGeometry>> LookUpPoints() {
  std::mt19937 random(2026);
  std::uniform_int_distribution<LONG> pick(0, kJunctions - 1);
  std::vector<InterfacePtr<IImportedGeometry>> points;
  for (int i = 0; i < kLookUps; ++i) {
    auto point = Make<IPointCoords>(CLSID_PointGeometry);
    const auto [x, y] = PlaceOf(pick(random));
    point->PutCoords(x, y);
    points.push_back(InterfacePtr<IImportedGeometry>::ConstructQuery(point));
  }
  return points;
}

// Every point's junction through the network; the junctions found, -1 on a failure.
int NetworkLookUps(IGeometricNetworkAccess* network, const std::vector<InterfacePtr<IImportedGeometry>>& points) {
  int found = 0;
  for (const auto& point : points) {
    LONG eid = 0;
    const HRESULT hr = network->FindJunctionElementAt(point.Get(), &eid);
    if (FAILED(hr)) return -1;
    if (hr == S_OK) ++found;
  }
  return found;
}

// Every point's grown envelope searched in the class through one filter, its features stepped;
// the features seen, -1 on a failure.
int BaselineSearches(IGeometryClass* hydrants, const std::vector<InterfacePtr<IImportedShape>>& envelopes) {
  auto filter = Make<ISpatialRowFilter>(CLSID_SpatialFilter);
  if (!filter || FAILED(filter->SetSpatialRelation(1)) || FAILED(filter->SetGeometryField(BString(u"SHAPE"))))
    return -1;
  int seen = 0;
  for (const auto& envelope : envelopes) {
    InterfacePtr<IFeatureRowCursor> cursor;
    if (FAILED(filter->SetGeometry(envelope.Get())) ||
        FAILED(hydrants->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor.Reset())))
      return -1;
    InterfacePtr<IFeatureRow> feature;
    while (cursor->NextFeature(feature.Reset()) == S_OK) {
      LONG oid = 0;
      feature->OID(&oid);
      benchmark::DoNotOptimize(oid);
      ++seen;
    }
  }
  return seen;
}

void BM_FindJunctionElementAtVsSpatialSearch(benchmark::State& state) {
  static NetworkScene scene;
  if (!scene.network || !scene.hydrants) {
    state.SkipWithError("the network could not be made and opened");
    return;
  }
  auto settings = Make<IGeometrySettings>(CLSID_GeometrySettings);
  if (settings) settings->SetDefaultTolerance(0);
  const auto points = LookUpPoints();
  std::vector<InterfacePtr<IImportedShape>> envelopes;
  for (const auto& point : points) {
    InterfacePtr<IImportedShape> envelope;
    point->Envelope(envelope.Reset());
    envelope->Expand(kSnapTolerance, kSnapTolerance, VARIANT_FALSE);
    envelopes.push_back(envelope);
  }
  BenchSamples networkTimes, baselineTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int found = NetworkLookUps(scene.network.Get(), points);
    networkTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int seen = BaselineSearches(scene.hydrants.Get(), envelopes);
    baselineTimes.Add(MillisecondsSince(start));
    if (found != kLookUps || seen < kLookUps) state.SkipWithError("a look-up missed its junction");
  }
  ReportRatio(state, networkTimes, "network_ms", baselineTimes);
  state.SetLabel("target: ratio <= 2.5");
}
BENCHMARK(BM_FindJunctionElementAtVsSpatialSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
