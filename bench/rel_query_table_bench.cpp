// Joins of the SQLite provider's classes read in full through a relationship query table, against
// the same join written in plain SQL and stepped through sqlite3_step on a plain connection, both
// measured in each iteration of one run.
//
//   Data: the point feature class Poles (OBJECTID, NAME, SHAPE; PointFeatureClass) and the table
//   Inspections (OBJECTID, POLE_ID, NOTE): one inspection per pole, POLE_ID the pole's object ID.
//   DatabaseJoin: a stored one-to-one keyed relationship class from Poles (OBJECTID) to Inspections
//              (POLE_ID), opened through the relationship query table factory, which runs the join
//              in the database (checked: the join answers its definition).
//   InMemoryJoin: the table Sites (OBJECTID, SITE_ID, NAME; SITE_ID the number of the site) related
//              to Inspections by SITE_ID = POLE_ID through an in-memory relationship class
//              (MemoryRelationshipClassFactory), opened the same way: a table source, so the join
//              runs in memory, batch by batch through the relationship class.
//   Each join is searched with a recycling cursor, every joined field of every row read (the shape
//   as a geometry) and the object ID; the baseline's SELECT joins the same tables on the same key
//   and reads every column of the same fields (the shape as its stored blob).
//   Floor: what the join reads through the provider, walked the same way without the join: the
//   database join's own table searched with a recycling cursor (DatabaseJoin); Sites and
//   Inspections each searched in full without recycling, as a batch of the in-memory join holds its
//   rows (InMemoryJoin). `floor_ratio` (its median over the baseline's) is what the join's rows cost
//   before the join adds anything.
// `join_ms`, `floor_ms` and `baseline_ms` are the medians per pass (`_min` the minimum); `ratio` is
// the join's median over the baseline's.
//
// Targets, printed in the labels: DatabaseJoin ratio <= 1.5; InMemoryJoin ratio <= 2.5.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "interfaces/properties.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "plain_sqlite.h"
#include "point_feature_class.h"
#include "querytables/rel_query_table.h"
#include "wendle/variant.h"

namespace {

const int kRows = BenchSize(100000);

// A new table `name` of `fields` filled with `kRows` rows: OBJECTID, then row i's integer i + 1 and
// the text `text`. Empty when a step failed.
InterfacePtr<IRowTable> FilledTable(IWorkspaceTableAccess* access, const char16_t* name,
                                    std::initializer_list<std::pair<const char16_t*, LONG>> fields,
                                    const char16_t* text) {
  auto list = Make<IFieldListEdit>(CLSID_Fields);
  InterfacePtr<IRowTable> table;
  if (!list || !access) return table;
  for (const auto& [fieldName, type] : fields) list->AddField(NewField(fieldName, type).Get());
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (FAILED(access->CreateTable(BString(name), InterfacePtr<IFieldList>::ConstructQuery(list).Get(), nullptr, nullptr,
                                 nullptr, table.Reset())) ||
      FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
    return nullptr;
  for (int i = 0; i < kRows; ++i) {
    buffer->PutValue(1, Variant(LONG(i + 1)));
    buffer->PutValue(2, Variant(text));
    if (FAILED(cursor->InsertRow(buffer.Get(), nullptr))) return nullptr;
  }
  return SUCCEEDED(cursor->Flush()) ? table : nullptr;
}

// The geodatabase and the two relationship classes; a class left empty when a step failed.
struct Joins {
  PointFeatureClass poles{kRows};
  InterfacePtr<IRelationshipClassAccess> stored, inMemory;

  Joins() {
    auto access = poles.geodatabase.Access();
    auto inspections = FilledTable(access.Get(), u"Inspections",
                                   {{u"OBJECTID", kFieldTypeOID}, {u"POLE_ID", kFieldTypeInteger}, {u"NOTE", kFieldTypeString}},
                                   u"inspected, no fault");
    auto sites = FilledTable(access.Get(), u"Sites",
                             {{u"OBJECTID", kFieldTypeOID}, {u"SITE_ID", kFieldTypeInteger}, {u"NAME", kFieldTypeString}},
                             u"site");
    auto settings = Make<IPropertyCollection>(CLSID_PropertySet);
    auto factory = Make<IMemoryRelationshipClassFactory>(CLSID_MemoryRelationshipClassFactory);
    if (!poles.objectClass || !inspections || !sites || !settings || !factory) return;
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t{kCardinalityOneToOne}));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"POLE_ID"));
    InterfacePtr<IUnknown> made;
    if (SUCCEEDED(access->CreateRelationshipClass(BString(u"PoleInspections"), poles.objectClass.Get(),
                                                  inspections.Get(), settings.Get(), made.Reset())))
      stored.QueryFrom(made);
    factory->OpenMemoryRelationshipClass(BString(u"SiteInspections"),
                                         InterfacePtr<IObjectClassSchema>::ConstructQuery(sites).Get(), BString(u"SITE_ID"),
                                         InterfacePtr<IObjectClassSchema>::ConstructQuery(inspections).Get(),
                                         BString(u"POLE_ID"), BString(u"inspected"), BString(u"of"),
                                         kCardinalityOneToOne, inMemory.Reset());
  }
};

Joins& Data() {
  static Joins joins;
  return joins;
}

// The join over `relationshipClass` opened through the factory (inner, every destination field);
// empty when it does not open.
InterfacePtr<IRowTable> OpenJoin(IRelationshipClassAccess* relationshipClass) {
  auto factory = Make<IRelQueryTableFactory>(CLSID_RelQueryTableFactory);
  InterfacePtr<IRelQueryTableSources> join;
  if (!factory || !relationshipClass ||
      FAILED(factory->Open(relationshipClass, VARIANT_TRUE, nullptr, nullptr, BString(u"*"), VARIANT_FALSE,
                           VARIANT_FALSE, join.Reset())))
    return nullptr;
  return InterfacePtr<IRowTable>::ConstructQuery(join);
}

// True when `join` runs in the database (it answers the database join's definition).
bool RunsInDatabase(IRowTable* join) {
  auto info = InterfacePtr<IRelQueryTableInfo>::ConstructQuery(join);
  InterfacePtr<IQueryDefinition> definition;
  return info && info->GetDatabaseJoinDefinition(definition.Reset()) == S_OK && definition;
}

// Each side's work stays out of line (gnu::noinline), so that a profiler can tell the sides apart.

// Walks every row of a search of `table` (`recycling` or not), reading every field and the object
// ID; the rows seen, -1 on a failure.
int WalkRows(IRowTable* table, VARIANT_BOOL recycling) {
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IFieldList> fields;
  LONG fieldCount = 0;
  if (!table || FAILED(table->Search(nullptr, recycling, cursor.Reset())) ||
      FAILED(table->Fields(fields.Reset())) || FAILED(fields->FieldCount(&fieldCount)))
    return -1;
  InterfacePtr<IStoredRow> row;
  int seen = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    for (LONG i = 0; i < fieldCount; ++i) {
      Variant value;
      row->GetValue(i, &value);
      benchmark::DoNotOptimize(value.vt);
    }
    LONG oid = 0;
    row->OID(&oid);
    benchmark::DoNotOptimize(oid);
    ++seen;
  }
  return seen;
}

[[gnu::noinline]] int WalkJoin(IRowTable* join) { return WalkRows(join, VARIANT_TRUE); }

// The floor of a join (see above): the rows of the database join's table, else of every member; the
// rows seen per member, -1 on a failure.
[[gnu::noinline]] int WalkFloor(IRowTable* join) {
  auto setup = InterfacePtr<IRelQueryTableSetup>::ConstructQuery(join);
  if (!setup) return -1;
  const RelQueryTable& table = static_cast<RelQueryTable&>(*setup.Get());
  if (table.DatabaseJoinTable()) return WalkRows(table.DatabaseJoinTable(), VARIANT_TRUE);
  auto sources = InterfacePtr<IRelQueryTableSources>::ConstructQuery(join);
  InterfacePtr<IUnknown> source, destination;
  if (!sources || FAILED(sources->GetSourceTable(source.Reset())) ||
      FAILED(sources->GetDestinationTable(destination.Reset())))
    return -1;
  const int sourceRows = WalkRows(InterfacePtr<IRowTable>::ConstructQuery(source).Get(), VARIANT_FALSE);
  const int destinationRows = WalkRows(InterfacePtr<IRowTable>::ConstructQuery(destination).Get(), VARIANT_FALSE);
  return sourceRows == destinationRows ? sourceRows : -1;
}

// `sql` stepped on a plain connection, its `columns` columns read; the rows seen, -1 on a failure.
[[gnu::noinline]] int WalkSelect(sqlite3* db, const char* sql, int columns) { return StepSelect(db, sql, columns); }

// One benchmark: the join over `relationshipClass` against `sql` (`columns` columns), each pass
// both, the ratio of their medians. `inDatabase`: whether the join must run in the database.
void Compare(benchmark::State& state, IRelationshipClassAccess* relationshipClass, bool inDatabase, const char* sql,
             int columns, const char* target) {
  Joins& data = Data();
  auto join = OpenJoin(relationshipClass);
  sqlite3* db = OpenPlain(data.poles.geodatabase.file);
  if (!join || !db || RunsInDatabase(join.Get()) != inDatabase) {
    state.SkipWithError("the join could not be opened on its road");
    sqlite3_close(db);
    return;
  }
  BenchSamples joinTimes, floorTimes, baselineTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int joined = WalkJoin(join.Get());
    joinTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int floor = WalkFloor(join.Get());
    floorTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int plain = WalkSelect(db, sql, columns);
    baselineTimes.Add(MillisecondsSince(start));
    if (joined != kRows || floor != kRows || plain != kRows) {
      state.SkipWithError("a side did not see every joined row");
      break;
    }
  }
  sqlite3_close(db);
  ReportRatio(state, joinTimes, "join_ms", baselineTimes);
  floorTimes.Report(state, "floor_ms");
  state.counters["floor_ratio"] = floorTimes.Median() / baselineTimes.Median();
  state.SetLabel(target);
}

void BM_DatabaseJoinVsSelect(benchmark::State& state) {
  Compare(state, Data().stored.Get(), true,
          "SELECT \"Poles\".\"OBJECTID\", \"Poles\".\"NAME\", \"Poles\".\"SHAPE\", \"Inspections\".\"OBJECTID\", "
          "\"Inspections\".\"POLE_ID\", \"Inspections\".\"NOTE\" FROM \"Poles\", \"Inspections\" WHERE "
          "\"Poles\".\"OBJECTID\" = \"Inspections\".\"POLE_ID\"",
          6, "target: ratio <= 1.5");
}
BENCHMARK(BM_DatabaseJoinVsSelect)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_InMemoryJoinVsSelect(benchmark::State& state) {
  Compare(state, Data().inMemory.Get(), false,
          "SELECT \"Sites\".\"OBJECTID\", \"Sites\".\"SITE_ID\", \"Sites\".\"NAME\", \"Inspections\".\"OBJECTID\", "
          "\"Inspections\".\"POLE_ID\", \"Inspections\".\"NOTE\" FROM \"Sites\", \"Inspections\" WHERE "
          "\"Sites\".\"SITE_ID\" = \"Inspections\".\"POLE_ID\"",
          6, "target: ratio <= 2.5");
}
BENCHMARK(BM_InMemoryJoinVsSelect)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
