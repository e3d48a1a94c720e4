// A search through a feature class of the SQLite provider (SqliteObjectClass: the object-class
// base's search road, the provider's cursor, rows bound to the class) against the same search of the
// provider's plain table of the same rows (SqliteTable), both measured in each iteration of one run.
// Each search walks every row of 100,000 point features with a recycling cursor and reads each
// row's NAME and object ID. `class_ms` and `table_ms` are the medians per search (`_min` the
// minimum); `ratio` is the class's median over the table's.
//
// Target, printed in the label: ratio <= 1.2.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const int kRows = BenchSize(100000);

template <class I>
InterfacePtr<I> Create(REFCLSID classId) {
  InterfacePtr<I> object;
  object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  return object;
}

// A geodatabase holding the feature class "Poles" (OBJECTID, NAME, SHAPE) of kRows points, opened
// as its class and as a plain table.
struct Poles {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IRowTable> objectClass;
  InterfacePtr<IRowTable> table;

  Poles() {
    auto fields = Create<IFieldListEdit>(CLSID_Fields);
    for (const auto& [name, type] : {std::pair{u"OBJECTID", kFieldTypeOID}, std::pair{u"NAME", kFieldTypeString},
                                     std::pair{u"SHAPE", kFieldTypeGeometry}}) {
      auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
      field->SetName(BString(name));
      field->SetType(type);
      if (type == kFieldTypeString) field->SetLength(20);
      if (type == kFieldTypeGeometry) {
        auto geometry = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
        geometry->SetGeometryType(kGeometryPoint);
        field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
      }
      fields->AddField(InterfacePtr<IFieldDefinition>::ConstructQuery(field).Get());
    }
    auto access = geodatabase.Access();
    InterfacePtr<IGeometryClass> made;
    access->CreateFeatureClass(BString(u"Poles"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                               nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset());
    objectClass.QueryFrom(made);
    access->OpenTable(BString(u"Poles"), table.Reset());
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    table->Insert(VARIANT_TRUE, cursor.Reset());
    table->CreateRowBuffer(buffer.Reset());
    for (int i = 0; i < kRows; ++i) {
      auto point = Create<IPointCoords>(CLSID_PointGeometry);
      point->PutCoords(i % 1000, i / 1000);
      buffer->PutValue(1, Variant(std::u16string_view(i % 2 ? u"odd" : u"even")));
      buffer->PutValue(2, Variant(static_cast<IUnknown*>(point.Get())));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
  }
};

// Walks every row of `table`'s recycling search, reading NAME and the object ID; the rows seen.
int Walk(IRowTable* table) {
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(table->Search(nullptr, VARIANT_TRUE, cursor.Reset()))) return -1;
  InterfacePtr<IStoredRow> row;
  int seen = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant name;
    LONG oid = 0;
    row->GetValue(1, &name);
    row->OID(&oid);
    benchmark::DoNotOptimize(oid);
    ++seen;
  }
  return seen;
}

void BM_ClassSearchVsTable(benchmark::State& state) {
  static Poles poles;
  BenchSamples classTimes, tableTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int throughClass = Walk(poles.objectClass.Get());
    classTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int throughTable = Walk(poles.table.Get());
    tableTimes.Add(MillisecondsSince(start));
    if (throughClass != kRows || throughTable != kRows) state.SkipWithError("the searches did not see every row");
  }
  classTimes.Report(state, "class_ms");
  tableTimes.Report(state, "table_ms");
  state.counters["ratio"] = tableTimes.Median() > 0 ? classTimes.Median() / tableTimes.Median() : 0;
  state.SetLabel("target: ratio <= 1.2");
}
BENCHMARK(BM_ClassSearchVsTable)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
