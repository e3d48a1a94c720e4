// Storing 10,000 new coverage arcs against storing the same lines as plain features. Both classes
// sit in one feature dataset of a scratch SQLite geodatabase (spatial reference with XY units 1000):
// "node" (points, ARC#), "arc" (lines, FNODE#, TNODE#, instance class TopoArcFeature) and "lines"
// (the same fields, plain features). Each arc is created by its class, given its line directly
// (ITopoDirectShape) and stored through its Store, which assigns its nodes: the lines form chains of
// ten, so most ends find the node the arc before created and the rest create one. The plain side
// creates, shapes and stores a feature of "lines" for each of the same lines. Each side runs inside
// one workspace transaction; the classes are emptied between passes (through the plain tables under
// them) outside the timing. `arcs_ms`
// and `baseline_ms` are the medians per pass (`_min` the minimum); `ratio` is the arc median over
// the plain one.
//
// Target, printed in the label: ratio <= 5 (node assignment included).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/coverage.h"
#include "interfaces/datasets.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

const int kArcs = BenchSize(10000);

// OBJECTID, SHAPE of `geometryType` and the integer fields `extra`.
InterfacePtr<IFieldListEdit> FieldsOf(LONG geometryType, std::vector<const char16_t*> extra) {
  auto fields = Make<IFieldListEdit>(CLSID_Fields);
  auto add = [&](const char16_t* name, LONG type) {
    auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
    field->SetName(BString(name));
    field->SetType(type);
    if (type == kFieldTypeGeometry) {
      auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
      geometry->SetGeometryType(geometryType);
      field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
    }
    fields->AddField(InterfacePtr<IFieldDefinition>::ConstructQuery(field).Get());
  };
  add(u"OBJECTID", kFieldTypeOID);
  add(u"SHAPE", kFieldTypeGeometry);
  for (const char16_t* name : extra) add(name, kFieldTypeInteger);
  return fields;
}

struct CoverageClasses {
  test_support::ScratchGeodatabase geodatabase{"arcs.geodatabase"};
  InterfacePtr<IGeometryClass> nodes, arcs, lines;

  CoverageClasses() {
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
    if (!workspace || !reference) return;
    InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference)->SetXYOriginAndUnits(-1000, -1000, 1000);
    InterfacePtr<IFeatureDataset> dataset;
    if (FAILED(workspace->CreateFeatureDataset(BString(u"Cover"), reference.Get(), nullptr)) ||
        FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Cover"), dataset.Reset())))
      return;
    nodes = MakeClass(dataset.Get(), u"node", CLSID_TopoNodeFeature, FieldsOf(kGeometryPoint, {u"ARC#"}));
    arcs = MakeClass(dataset.Get(), u"arc", CLSID_TopoArcFeature, FieldsOf(kGeometryPolyline, {u"FNODE#", u"TNODE#"}));
    lines = MakeClass(dataset.Get(), u"lines", CLSID_Feature, FieldsOf(kGeometryPolyline, {u"FNODE#", u"TNODE#"}));
  }

  static InterfacePtr<IGeometryClass> MakeClass(IFeatureDataset* dataset, const char16_t* name, CLSID instanceClass,
                                                InterfacePtr<IFieldListEdit> fields) {
    InterfacePtr<IGeometryClass> made;
    dataset->CreateFeatureClassInDataset(BString(name), fields.Get(), &instanceClass, nullptr, 1, BString(u"SHAPE"),
                                         nullptr, made.Reset());
    return made;
  }

  // Empties the three classes through the provider's plain tables under them (the coverage features
  // themselves refuse or take care of deletion), in one transaction. False when a step failed.
  bool Empty() {
    auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
    auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(geodatabase.workspace);
    if (!workspace || !transactions || FAILED(transactions->StartTransaction())) return false;
    bool ok = true;
    for (const char16_t* name : {u"node", u"arc", u"lines"}) {
      InterfacePtr<IRowTable> table;
      ok = ok && SUCCEEDED(workspace->OpenStoredTableForTesting(BString(name), table.Reset())) &&
           SUCCEEDED(table->DeleteSearchedRows(nullptr));
    }
    return SUCCEEDED(transactions->CommitTransaction()) && ok;
  }
};

// Line `i`: chains of ten arcs along x, one chain per row of the grid.
InterfacePtr<IImportedGeometry> LineAt(int i) {
  auto line = Make<IPointSequence>(CLSID_LineGeometry);
  const double x = (i % 10) * 10.0, y = (i / 10) * 10.0;
  for (const double dx : {0.0, 5.0, 10.0}) {
    auto point = Make<IPointCoords>(CLSID_PointGeometry);
    point->PutCoords(x + dx, y + (dx == 5.0 ? 2.0 : 0.0));
    line->AddPoint(point.Get());
  }
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

// Creates and stores one feature of `featureClass` per line in one transaction, the shape given
// directly when the feature answers ITopoDirectShape; the count stored (-1 when a step failed).
int StoreLines(IWorkspace* workspace, IGeometryClass* featureClass, const std::vector<InterfacePtr<IImportedGeometry>>& lines) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (!transactions || FAILED(transactions->StartTransaction())) return -1;
  int stored = 0;
  for (const auto& line : lines) {
    InterfacePtr<IFeatureRow> feature;
    if (FAILED(featureClass->CreateFeature(feature.Reset()))) return -1;
    auto direct = InterfacePtr<ITopoDirectShape>::ConstructQuery(feature);
    const HRESULT hr = direct ? direct->SetShapeDirect(line.Get()) : feature->SetShape(line.Get());
    if (FAILED(hr) || FAILED(feature->Store())) return -1;
    ++stored;
  }
  return SUCCEEDED(transactions->CommitTransaction()) ? stored : -1;
}

void BM_ArcStoresVsPlainFeatureStores(benchmark::State& state) {
  static CoverageClasses coverage;
  std::vector<InterfacePtr<IImportedGeometry>> lines;
  for (int i = 0; i < kArcs; ++i) lines.push_back(LineAt(i));
  BenchSamples arcTimes, plainTimes;
  for (auto _ : state) {
    if (!coverage.arcs || !coverage.lines || !coverage.Empty()) {
      state.SkipWithError("the coverage classes cannot be made or emptied");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    const int arcs = StoreLines(coverage.geodatabase.workspace.Get(), coverage.arcs.Get(), lines);
    arcTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int plain = StoreLines(coverage.geodatabase.workspace.Get(), coverage.lines.Get(), lines);
    plainTimes.Add(MillisecondsSince(start));
    LONG nodes = 0;
    coverage.nodes->FeatureCount(nullptr, &nodes);
    if (arcs != kArcs || plain != kArcs || nodes != kArcs / 10 * 11) state.SkipWithError("a pass did not store every line");
  }
  ReportRatio(state, arcTimes, "arcs_ms", plainTimes);
  state.SetLabel("target: ratio <= 5");
}
BENCHMARK(BM_ArcStoresVsPlainFeatureStores)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
