// A query table over a query joining two tables of the SQLite provider (PARCELS and OWNERS, one
// owner per parcel), searched in full, against the same SELECT stepped through sqlite3_step on a
// plain connection, both measured in each iteration of one run. The query table is opened through
// its query name (the query-table factory) in two modes: OidDirect (one integer key field, the
// parcel ID, as object ID) and OidFromKeys (a text key, the owner's name, numbered through the key
// map: each row's key text is looked up). Each search walks every row with a recycling cursor and
// reads the three columns and the object ID; the baseline reads the three columns. `query_ms` and
// `baseline_ms` are the medians per search (`_min` the minimum); `ratio` is the query table's median
// over the baseline's.
//
// Targets, printed in the labels: ratio <= 1.6 (OidDirect), ratio <= 2.5 (OidFromKeys).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "plain_sqlite.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "interfaces/names.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const int kRows = BenchSize(100000);

InterfacePtr<IFieldList> FieldsOf(std::initializer_list<std::pair<const char16_t*, LONG>> specs) {
  auto fields = Make<IFieldListEdit>(CLSID_Fields);
  for (const auto& [name, type] : specs) {
    auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
    field->SetName(BString(name));
    field->SetType(type);
    if (type == kFieldTypeString) field->SetLength(20);
    fields->AddField(InterfacePtr<IFieldDefinition>::ConstructQuery(field).Get());
  }
  return InterfacePtr<IFieldList>::ConstructQuery(fields);
}

// The two tables, filled through buffered insert cursors: parcel i has ID i and NAME "parcel i";
// its owner has PARCELID i and OWNER "owner i".
struct JoinedTables {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};

  JoinedTables() {
    Fill(u"PARCELS", FieldsOf({{u"OBJECTID", kFieldTypeOID}, {u"ID", kFieldTypeInteger}, {u"NAME", kFieldTypeString}}),
         u"parcel ");
    Fill(u"OWNERS",
         FieldsOf({{u"OBJECTID", kFieldTypeOID}, {u"PARCELID", kFieldTypeInteger}, {u"OWNER", kFieldTypeString}}),
         u"owner ");
  }

  void Fill(const char16_t* name, const InterfacePtr<IFieldList>& fields, const std::u16string& prefix) {
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    geodatabase.Access()->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, table.Reset());
    if (!table || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
      return;
    for (int i = 0; i < kRows; ++i) {
      buffer->PutValue(1, Variant(LONG(i)));
      std::u16string text = prefix;
      for (const char digit : std::to_string(i)) text += char16_t(digit);
      buffer->PutValue(2, Variant(std::u16string_view(text)));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
  }

  // The query table of the join, numbered by `keys`; empty when it does not open.
  InterfacePtr<IRowTable> QueryTable(const char16_t* keys) const {
    auto access = geodatabase.Access();
    InterfacePtr<IQueryDefinition> query;
    if (!access || FAILED(access->CreateQueryDefinition(query.Reset()))) return nullptr;
    query->SetTables(BString(u"PARCELS, OWNERS"));
    query->SetSubFields(BString(u"PARCELS.ID,PARCELS.NAME,OWNERS.OWNER"));
    query->SetWhereClause(BString(u"PARCELS.ID = OWNERS.PARCELID"));
    auto name = Make<IQueryNameDefinition>(CLSID_TableQueryName);
    InterfacePtr<INameMoniker> workspaceName;
    InterfacePtr<IDataset>::ConstructQuery(geodatabase.workspace)->FullName(workspaceName.Reset());
    InterfacePtr<IDatasetMoniker>::ConstructQuery(name)->SetWorkspaceName(
        InterfacePtr<IWorkspaceName>::ConstructQuery(workspaceName).Get());
    name->SetQueryDefinition(query.Get());
    name->SetPrimaryKey(BString(keys));
    InterfacePtr<IUnknown> opened;
    InterfacePtr<INameMoniker>::ConstructQuery(name)->Open(opened.Reset());
    return InterfacePtr<IRowTable>::ConstructQuery(opened);
  }
};

JoinedTables& Tables() {
  static JoinedTables tables;
  return tables;
}

// Walks every row of the query table's recycling search, reading its columns and object ID; the
// rows seen.
int WalkQueryTable(IRowTable* table, LONG firstColumn) {
  InterfacePtr<IRowCursor> cursor;
  if (!table || FAILED(table->Search(nullptr, VARIANT_TRUE, cursor.Reset()))) return -1;
  InterfacePtr<IStoredRow> row;
  int seen = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    for (LONG i = firstColumn; i < firstColumn + 3; ++i) {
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

// The same SELECT stepped on a plain connection; the rows seen.
int WalkSelect(sqlite3* db) {
  return StepSelect(db,
                    "SELECT \"PARCELS\".\"ID\", \"PARCELS\".\"NAME\", \"OWNERS\".\"OWNER\" FROM \"PARCELS\", "
                    "\"OWNERS\" WHERE \"PARCELS\".\"ID\" = \"OWNERS\".\"PARCELID\"",
                    3);
}

void RunAgainstSelect(benchmark::State& state, const char16_t* keys, LONG firstColumn, const char* target) {
  JoinedTables& tables = Tables();
  auto table = tables.QueryTable(keys);
  sqlite3* db = OpenPlain(tables.geodatabase.file);
  BenchSamples queryTimes, baselineTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int throughTable = WalkQueryTable(table.Get(), firstColumn);
    queryTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int throughSelect = WalkSelect(db);
    baselineTimes.Add(MillisecondsSince(start));
    if (throughTable != kRows || throughSelect != kRows) state.SkipWithError("the searches did not see every row");
  }
  sqlite3_close(db);
  ReportRatio(state, queryTimes, "query_ms", baselineTimes);
  state.SetLabel(target);
}

void BM_QueryTableOidDirectVsSelect(benchmark::State& state) {
  RunAgainstSelect(state, u"PARCELS.ID", 0, "target: ratio <= 1.6");
}
BENCHMARK(BM_QueryTableOidDirectVsSelect)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_QueryTableOidFromKeysVsSelect(benchmark::State& state) {
  RunAgainstSelect(state, u"OWNERS.OWNER", 1, "target: ratio <= 2.5");
}
BENCHMARK(BM_QueryTableOidFromKeysVsSelect)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
