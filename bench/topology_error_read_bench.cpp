// Reading a topology's errors through ITopologyErrorRow against reading the same rows of a class of
// plain Feature rows, both measured in each iteration of one run. The scene: a feature dataset with
// the polygon class "Parcels", the topology "Land_Topology" with Parcels as its member (joined
// through AddClass, which makes the topology's four tables), and the point class
// "PlainErrors" with the error table's columns and instance class Feature. Both point tables get
// the same kErrors rows (through their stored tables, in one transaction each); the file is reopened
// before measuring. Each iteration searches each class without a filter (recycling) and reads every
// row's ID, origin and destination class and object IDs, exception flag and shape type: the errors
// through the getters of ITopologyErrorRow (each finds its column by name and checks the deleted
// flag, as the error feature does), the plain rows through IRowValues at positions found once and
// IFeatureRow's shape. `errors_ms` and `baseline_ms` are the medians per iteration (`_min` the
// minimum); `ratio` is the errors' median over the baseline's.
//
// Target, printed in the label: ratio <= 1.5. Measured (Release, a shared machine, 100,000 errors,
// three runs): ratio 1.24, 1.11, 1.11 (errors 74-103 ms, baseline 60-93 ms). Before the error
// feature kept the column positions it had found for its field list, every getter compared the
// column names anew and the ratio was 3.3.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_objects.h"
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
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology.h"
#include "interfaces/topology_features.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "topology/topology.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const LONG kErrors = BenchSize(LONG(100000));
const char16_t kDatasetName[] = u"Land";
const char16_t kTopologyName[] = u"Land_Topology";
// The error columns both tables hold, in the order the rows fill them.
const char16_t* const kErrorColumns[] = {u"OriginClassID", u"OriginID", u"DestClassID", u"DestID",
                                         u"TopoRuleType", u"TopoRuleID", u"IsException"};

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

// OBJECTID and SHAPE of `geometryType`, then the error columns when `withErrorColumns`.
InterfacePtr<IFieldListEdit> ClassFields(int32_t geometryType, bool withErrorColumns) {
  auto fields = Make<IFieldListEdit>(CLSID_Fields);
  fields->AddField(MakeField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(MakeField(u"SHAPE", kFieldTypeGeometry, geometryType).Get());
  if (withErrorColumns)
    for (const char16_t* column : kErrorColumns) fields->AddField(MakeField(column, kFieldTypeInteger).Get());
  return fields;
}

// The topology and the plain class in a geodatabase file, filled and reopened. `errors` and `plain`
// are empty when a step failed.
struct ErrorScene {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IFeatureDataset> dataset;
  InterfacePtr<IGeometryClass> errors;
  InterfacePtr<IGeometryClass> plain;
  LONG topologyId = 0;

  ErrorScene() {
    if (!Build()) return;
    dataset = nullptr;
    if (!geodatabase.Reopen() || !OpenClasses()) {
      errors = nullptr;
      plain = nullptr;
    }
  }

 private:
  std::u16string PointErrorsName() const { return u"T_" + Utf8ToUtf16(std::to_string(topologyId)) + u"_PointErrors"; }

  bool Build() {
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    if (!precision || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) || !workspace ||
        FAILED(workspace->CreateFeatureDataset(BString(kDatasetName), reference.Get(), nullptr)) ||
        FAILED(geodatabase.Access()->OpenFeatureDataset(BString(kDatasetName), dataset.Reset())))
      return false;
    InterfacePtr<IGeometryClass> made;
    if (FAILED(dataset->CreateFeatureClassInDataset(BString(u"Parcels"), ClassFields(kGeometryPolygon, false).Get(),
                                                    &CLSID_Feature, nullptr, 1, BString(u"SHAPE"), nullptr,
                                                    made.Reset())) ||
        FAILED(dataset->CreateFeatureClassInDataset(BString(u"PlainErrors"), ClassFields(kGeometryPoint, true).Get(),
                                                    &CLSID_Feature, nullptr, 1, BString(u"SHAPE"), nullptr,
                                                    made.Reset())))
      return false;
    const bool joined = MakeTopologyTables(made.Get());
    made = nullptr;
    return joined && Fill(PointErrorsName().c_str()) && Fill(u"PlainErrors");
  }

  // The topology with Parcels as its member and its four tables, made by a topology object of its own
  // that is initialised from the stored member row, as its dataset would.
  bool MakeTopologyTables(IGeometryClass* parcels) {
    auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
    InterfacePtr<ITopologyDataset> created;
    return topologies &&
           SUCCEEDED(topologies->CreateTopologyInDataset(BString(kTopologyName), 0.01, -1, nullptr, created.Reset())) &&
           SUCCEEDED(created->TopologyID(&topologyId)) &&
           SUCCEEDED(created->AddClass(parcels, 5, 1, 1, VARIANT_FALSE));
  }

  // kErrors rows of the point table `name`, through its stored table in one transaction.
  bool Fill(const char16_t* name) {
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(geodatabase.workspace);
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    LONG positions[8] = {};
    if (!workspace || !transactions || FAILED(workspace->OpenStoredTableForTesting(BString(name), table.Reset())) ||
        FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())) ||
        FAILED(table->FindField(BString(u"SHAPE"), &positions[7])) || positions[7] < 0)
      return false;
    for (int i = 0; i < 7; ++i)
      if (FAILED(table->FindField(BString(kErrorColumns[i]), &positions[i])) || positions[i] < 0) return false;
    if (FAILED(transactions->StartTransaction())) return false;
    for (LONG i = 0; i < kErrors; ++i) {
      const LONG values[7] = {7, i, 8, i + 1, 4, 1, i % 10 == 0 ? 1 : 0};
      for (int c = 0; c < 7; ++c) buffer->PutValue(positions[c], Variant(values[c]));
      auto point = Make<IPointCoords>(CLSID_PointGeometry);
      point->PutCoords(double(i % 1000), double(i / 1000));
      buffer->PutValue(positions[7], Variant(static_cast<IUnknown*>(point.Get())));
      Variant oid;
      if (FAILED(cursor->InsertRow(buffer.Get(), &oid))) return false;
    }
    return SUCCEEDED(cursor->Flush()) && SUCCEEDED(transactions->CommitTransaction());
  }

  bool OpenClasses() {
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(kDatasetName), dataset.Reset()))) return false;
    auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(dataset);
    return lookup && SUCCEEDED(lookup->UnfilteredClassByName(BString(PointErrorsName().c_str()), errors.Reset())) &&
           SUCCEEDED(lookup->UnfilteredClassByName(BString(u"PlainErrors"), plain.Reset()));
  }
};

// Every error of `errors` read through ITopologyErrorRow; a sum of what was read, -1 on a failure.
long long ReadErrors(IGeometryClass* errors, LONG* rows) {
  InterfacePtr<IFeatureRowCursor> cursor;
  if (FAILED(errors->SearchFeatures(nullptr, VARIANT_TRUE, cursor.Reset()))) return -1;
  long long sum = 0;
  *rows = 0;
  InterfacePtr<IFeatureRow> feature;
  while (cursor->NextFeature(feature.Reset()) == S_OK) {
    auto error = InterfacePtr<ITopologyErrorRow>::ConstructQuery(feature);
    LONG id = 0, origin = 0, originClass = 0, destination = 0, destinationClass = 0, shapeType = 0;
    VARIANT_BOOL exception = VARIANT_FALSE;
    if (!error || FAILED(error->ErrorID(&id)) || FAILED(error->OriginOID(&origin)) ||
        FAILED(error->OriginClassID(&originClass)) || FAILED(error->DestinationOID(&destination)) ||
        FAILED(error->DestinationClassID(&destinationClass)) || FAILED(error->IsException(&exception)) ||
        FAILED(error->ShapeType(&shapeType)))
      return -1;
    sum += id + origin + originClass + destination + destinationClass + (exception ? 1 : 0) + shapeType;
    ++*rows;
  }
  return sum;
}

// The same values of every row of `plain`, read through IRowValues at positions found once and the
// feature's shape; a sum of what was read, -1 on a failure.
long long ReadPlainRows(IGeometryClass* plain, LONG* rows) {
  InterfacePtr<IFeatureRowCursor> cursor;
  if (FAILED(plain->SearchFeatures(nullptr, VARIANT_TRUE, cursor.Reset()))) return -1;
  const char16_t* const columns[] = {u"OriginID", u"OriginClassID", u"DestID", u"DestClassID", u"IsException"};
  LONG positions[5] = {};
  for (int c = 0; c < 5; ++c)
    if (FAILED(cursor->FindField(BString(columns[c]), &positions[c])) || positions[c] < 0) return -1;
  long long sum = 0;
  *rows = 0;
  InterfacePtr<IFeatureRow> feature;
  while (cursor->NextFeature(feature.Reset()) == S_OK) {
    auto values = InterfacePtr<IRowValues>::ConstructQuery(feature);
    LONG id = 0;
    if (!values || FAILED(feature->OID(&id))) return -1;
    sum += id;
    for (int c = 0; c < 5; ++c) {
      Variant value;
      if (FAILED(values->GetValue(positions[c], &value)) || value.vt != VT_I4) return -1;
      sum += c == 4 ? (value.lVal == 1 ? 1 : 0) : value.lVal;
    }
    InterfacePtr<IImportedGeometry> shape;
    int32_t shapeType = 0;
    if (FAILED(feature->Shape(shape.Reset())) || !shape || FAILED(shape->GeometryType(&shapeType))) return -1;
    sum += shapeType;
    ++*rows;
  }
  return sum;
}

void BM_ErrorRowsVsPlainFeatures(benchmark::State& state) {
  static ErrorScene scene;
  if (!scene.errors || !scene.plain) {
    state.SkipWithError("the topology's error table and the plain class could not be made and opened");
    return;
  }
  BenchSamples errorTimes, baselineTimes;
  for (auto _ : state) {
    LONG errorRows = 0, plainRows = 0;
    auto start = std::chrono::steady_clock::now();
    const long long errorSum = ReadErrors(scene.errors.Get(), &errorRows);
    errorTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const long long plainSum = ReadPlainRows(scene.plain.Get(), &plainRows);
    baselineTimes.Add(MillisecondsSince(start));
    if (errorSum < 0 || errorSum != plainSum || errorRows != kErrors || plainRows != kErrors)
      state.SkipWithError("the two reads disagree");
  }
  ReportRatio(state, errorTimes, "errors_ms", baselineTimes);
  state.SetLabel("target: ratio <= 1.5");
}
BENCHMARK(BM_ErrorRowsVsPlainFeatures)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
