// Committing a validation cell's errors through the topology's error store against inserting the
// same rows through the error class's own buffered insert cursor, both measured in each iteration of
// one run. The scene: a feature dataset with the polygon class "Parcels" and the topology
// "Land_Topology" with Parcels as its member (joined through AddClass, which makes the topology's
// four tables). Each iteration writes kErrors point errors twice into the point error table: as a
// cell does (ResetErrorRunState, CreateError and CommitPendingError per error, CloseErrorCaches),
// and as a plain loop does (one row buffer of the class, its seven error columns set by position,
// a new point as its shape, InsertRow through the class's buffered insert cursor, one Flush).
// `store_ms` and `baseline_ms` are the medians per iteration (`_min` the minimum); `ratio` is the
// store's median over the baseline's.
//
// Target, printed in the label: ratio <= 2. Measured (Release, a shared machine, 100,000 errors):
// store 1.96 s, baseline 1.95 s, ratio 1.00 (1.00 to 1.13 over runs); with a hundredth 1.36 to 1.39.
// Both sides spend most of their time (about 88%) in SQLite's inserts: the row, its attribute
// indexes and its spatial index. The store's own share is the pending error per CreateError (a
// feature buffer of the class, its columns found by name).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "topology/topology.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const LONG kErrors = BenchSize(LONG(100000));
const char16_t* const kErrorColumns[] = {u"OriginClassID", u"OriginID", u"DestClassID", u"DestID",
                                         u"TopoRuleType", u"TopoRuleID", u"IsException"};

template <class I>
InterfacePtr<I> Make(REFCLSID classId) {
  InterfacePtr<I> object;
  object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  return object;
}

InterfacePtr<IFieldDefinition> MakeField(const char16_t* name, LONG type, int32_t geometryType = 0) {
  auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
  field->SetName(BString(name));
  field->SetType(type);
  if (type == kFieldTypeGeometry) {
    auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    geometry->SetGeometryType(geometryType);
    field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
  }
  return InterfacePtr<IFieldDefinition>::ConstructQuery(field);
}

InterfacePtr<IImportedGeometry> NewPoint(LONG i) {
  auto point = Make<IPointCoords>(CLSID_PointGeometry);
  point->PutCoords(double(i % 1000), double(i / 1000));
  return InterfacePtr<IImportedGeometry>::ConstructQuery(point);
}

// The topology with its tables in a geodatabase file; `topology` and `errors` empty on a failure.
struct StoreScene {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IFeatureDataset> dataset;
  InterfacePtr<ITopologyDataset> topology;
  InterfacePtr<IGeometryClass> errors;
  LONG parcelsId = -1;

  StoreScene() {
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    auto fields = Make<IFieldListEdit>(CLSID_Fields);
    fields->AddField(MakeField(u"OBJECTID", kFieldTypeOID).Get());
    fields->AddField(MakeField(u"SHAPE", kFieldTypeGeometry, kGeometryPolygon).Get());
    InterfacePtr<IGeometryClass> parcels;
    InterfacePtr<ITopologyDataset> made;
    if (!precision || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) || !workspace ||
        FAILED(workspace->CreateFeatureDataset(BString(u"Land"), reference.Get(), nullptr)) ||
        FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Land"), dataset.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"Parcels"), fields.Get(), &CLSID_Feature, nullptr, 1,
                                                    BString(u"SHAPE"), nullptr, parcels.Reset())) ||
        FAILED(parcels->ObjectClassID(&parcelsId)))
      return;
    auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
    if (!topologies ||
        FAILED(topologies->CreateTopologyInDataset(BString(u"Land_Topology"), 0.01, -1, nullptr, made.Reset())) ||
        FAILED(made->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE)))
      return;
    auto store = InterfacePtr<ITopologyErrorStore>::ConstructQuery(made);
    if (!store || FAILED(store->GetErrorTable(1, errors.Reset())) || !errors) return;
    topology = made;
  }
};

// kErrors errors committed as a validation cell commits them; false on a failure.
bool CommitThroughStore(ITopologyDataset* topology, LONG parcelsId) {
  auto* object = dynamic_cast<Topology*>(topology);
  if (!object) return false;
  ITopologyErrorStore* store = object;
  object->ResetErrorRunState();
  for (LONG i = 0; i < kErrors; ++i) {
    LONG id = 0;
    if (FAILED(store->CreateError(4, 1, 1, parcelsId, i, 8, i + 1, &id)) ||
        FAILED(store->CommitPendingError(id, NewPoint(i).Get())))
      return false;
  }
  return SUCCEEDED(object->CloseErrorCaches());
}

// The same rows through the class's buffered insert cursor; false on a failure.
bool InsertThroughCursor(IGeometryClass* errors, LONG parcelsId) {
  auto writer = InterfacePtr<IClassRowWriter>::ConstructQuery(errors);
  InterfacePtr<IUnknown> made;
  InterfacePtr<IRowCursor> cursor;
  if (!writer || FAILED(writer->WriteInsertCursor(VARIANT_TRUE, cursor.Reset())) ||
      FAILED(errors->CreateFeatureBuffer(made.Reset())))
    return false;
  auto buffer = InterfacePtr<IRowValues>::ConstructQuery(made);
  LONG positions[8] = {};
  if (!buffer || FAILED(errors->FindField(BString(u"Shape"), &positions[7]))) return false;
  for (int c = 0; c < 7; ++c)
    if (FAILED(errors->FindField(BString(kErrorColumns[c]), &positions[c])) || positions[c] < 0) return false;
  for (LONG i = 0; i < kErrors; ++i) {
    const LONG values[7] = {parcelsId, i, 8, i + 1, 4, 1, 0};
    for (int c = 0; c < 7; ++c) buffer->PutValue(positions[c], Variant(values[c]));
    buffer->PutValue(positions[7], Variant(static_cast<IUnknown*>(NewPoint(i).Get())));
    Variant oid;
    if (FAILED(cursor->InsertRow(buffer.Get(), &oid))) return false;
  }
  return SUCCEEDED(cursor->Flush());
}

void BM_ErrorStoreVsInsertCursor(benchmark::State& state) {
  static StoreScene scene;
  if (!scene.topology || !scene.errors) {
    state.SkipWithError("the topology and its error table could not be made");
    return;
  }
  BenchSamples storeTimes, baselineTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const bool stored = CommitThroughStore(scene.topology.Get(), scene.parcelsId);
    storeTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const bool inserted = InsertThroughCursor(scene.errors.Get(), scene.parcelsId);
    baselineTimes.Add(MillisecondsSince(start));
    if (!stored || !inserted) state.SkipWithError("a write failed");
  }
  ReportRatio(state, storeTimes, "store_ms", baselineTimes);
  state.SetLabel("target: ratio <= 2");
}
BENCHMARK(BM_ErrorStoreVsInsertCursor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
