// The related objects of 10,000 origins through a keyed one-to-many relationship class of the SQLite
// provider, against one plain SQL query returning the same destination rows, both measured in each
// iteration of one run.
//
//   Parcels (OBJECTID, PARCEL_NO an integer key) and Owners (OBJECTID, PARCEL_FK, NAME): three owners
//   per parcel and as many owners of no parcel (a NULL foreign key); the class ParcelOwners is made
//   by the workspace's CreateRelationshipClass, which indexes PARCEL_FK. Every parcel is fetched
//   once into an object set, outside the timing.
//   OpenRelatedObjects: the related-objects cursor of the set (one search, the key map) and a walk
//              over every (parcel, owner) pair, reading the owner's object ID.
//   RelatedObjectsOfSet: the object set of every owner of the set (one search per 200 parcels).
//   Baseline:  "SELECT OBJECTID, PARCEL_FK, NAME FROM Owners WHERE PARCEL_FK IN (...)" with the
//              parcels' keys written into the list, prepared and stepped by sqlite3_step on a plain
//              connection to the same file, every column of every row read.
//   Class search: the Owners class's own search with that where clause, every row walked: the rows
//              every side must make, so `search_ratio` (its median over the baseline's) is the floor
//              of `ratio` as long as each related object is a row object of the class.
// `<side>_ms`, `search_ms` and `baseline_ms` are the medians per pass (`_min` the minimum); `ratio`
// is the side's median over the baseline's.
//
// Targets, printed in the labels: OpenRelatedObjects ratio <= 2; RelatedObjectsOfSet ratio <= 2.5.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "interfaces/filters.h"
#include "interfaces/properties.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "plain_sqlite.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace {

const int kOrigins = BenchSize(10000);
constexpr int kOwnersPerParcel = 3;

// The key of parcel i: not its object ID, so that the search goes through the key field.
int32_t ParcelKey(int i) { return 7 * i + 1000; }

// A NULL value, the foreign key of an owner of no parcel.
Variant NullValue() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  return Variant(value);
}

// A new table `name` of `fields` (OBJECTID first); empty when a step failed.
InterfacePtr<IRowTable> NewTable(IWorkspaceTableAccess* access, const char16_t* name,
                                 std::initializer_list<std::pair<const char16_t*, LONG>> fields) {
  auto list = Make<IFieldListEdit>(CLSID_Fields);
  InterfacePtr<IRowTable> table;
  if (!list || !access) return table;
  for (const auto& [fieldName, type] : fields) list->AddField(NewField(fieldName, type).Get());
  access->CreateTable(BString(name), InterfacePtr<IFieldList>::ConstructQuery(list).Get(), nullptr, nullptr, nullptr,
                      table.Reset());
  return table;
}

// Writes `rows` rows through one buffered insert cursor, `fill` putting row i's values into the
// buffer. False when a step failed.
template <class Fill>
bool InsertRows(IRowTable* table, int rows, Fill fill) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  if (!table || FAILED(table->CreateRowBuffer(buffer.Reset())) || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())))
    return false;
  for (int i = 0; i < rows; ++i) {
    Variant id;
    fill(buffer.Get(), i);
    if (FAILED(cursor->InsertRow(buffer.Get(), &id))) return false;
  }
  return SUCCEEDED(cursor->Flush());
}

// The geodatabase, the class and the parcels; `relationshipClass` empty when a step failed.
struct ParcelOwners {
  test_support::ScratchGeodatabase geodatabase{"related_objects.geodatabase"};
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  InterfacePtr<IObjectSet> parcelObjects;  // every parcel, in key order
  std::vector<int32_t> keys;               // their keys, in the same order
  InterfacePtr<IRowTable> owners;          // the destination class

  ParcelOwners() {
    auto access = geodatabase.Access();
    auto parcels =
        NewTable(access.Get(), u"Parcels", {{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_NO", kFieldTypeInteger}});
    owners = NewTable(access.Get(), u"Owners",
                      {{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_FK", kFieldTypeInteger}, {u"NAME", kFieldTypeString}});
    const bool filled =
        InsertRows(parcels.Get(), kOrigins,
                   [](IRowValues* buffer, int i) { buffer->PutValue(1, Variant(ParcelKey(i))); }) &&
        InsertRows(owners.Get(), 2 * kOwnersPerParcel * kOrigins, [](IRowValues* buffer, int i) {
          // Every other owner is related, to parcel (i / 2) % kOrigins.
          buffer->PutValue(1, i % 2 ? Variant(ParcelKey(i / 2 % kOrigins)) : NullValue());
          buffer->PutValue(2, Variant(u"owner of a parcel"));
        });
    auto settings = Make<IPropertyCollection>(CLSID_PropertySet);
    InterfacePtr<IUnknown> made;
    if (!filled || !settings) return;
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"PARCEL_NO"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"PARCEL_FK"));
    if (FAILED(access->CreateRelationshipClass(BString(u"ParcelOwners"), parcels.Get(), owners.Get(), settings.Get(),
                                               made.Reset())))
      return;
    parcelObjects = Make<IObjectSet>(CLSID_ObjectSet);
    InterfacePtr<IRowCursor> cursor;
    if (!parcelObjects || FAILED(parcels->Search(nullptr, VARIANT_FALSE, cursor.Reset()))) return;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      Variant key;
      row->GetValue(1, &key);
      keys.push_back(key.vt == VT_I4 ? key.lVal : -1);
      parcelObjects->Add(row.Get());
    }
    if (int(keys.size()) == kOrigins) relationshipClass.QueryFrom(made);
  }
};

// Each side's work stays out of line (gnu::noinline), so that a profiler can tell the sides apart.

// The pairs of the related-objects cursor of `parcels`, walked; -1 on a failure.
[[gnu::noinline]] long WalkPairs(IRelationshipClassAccess* relationshipClass, IObjectSet* parcels) {
  InterfacePtr<IRelatedObjectCollector> cursor;
  if (FAILED(relationshipClass->OpenRelatedObjects(parcels, nullptr, VARIANT_TRUE, cursor.Reset()))) return -1;
  InterfacePtr<IObjectRow> source, related;
  long pairs = 0;
  while (cursor->Next(source.Reset(), related.Reset()) == S_OK) {
    LONG oid = -1;
    related->OID(&oid);
    benchmark::DoNotOptimize(oid);
    ++pairs;
  }
  return pairs;
}

// The members of the related-objects set of `parcels`; -1 on a failure.
[[gnu::noinline]] long CollectRelated(IRelationshipClassAccess* relationshipClass, IObjectSet* parcels) {
  InterfacePtr<IObjectSet> related;
  LONG count = -1;
  if (FAILED(relationshipClass->RelatedObjectsOfSet(parcels, related.Reset())) || FAILED(related->Count(&count)))
    return -1;
  return count;
}

// "PARCEL_FK IN (k1,k2,...)" of `keys`.
std::string KeyClause(const std::vector<int32_t>& keys) {
  std::string clause = "PARCEL_FK IN (";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) clause += ',';
    clause += std::to_string(keys[i]);
  }
  return clause + ')';
}

// The owner rows of `keys` by the Owners class's own search, walked; -1 on a failure.
[[gnu::noinline]] long ClassSearch(IRowTable* owners, const std::vector<int32_t>& keys) {
  auto filter = Make<IRowFilter>(CLSID_QueryFilter);
  InterfacePtr<IRowCursor> cursor;
  if (!filter || FAILED(filter->SetWhereClause(BString(Utf8ToUtf16(KeyClause(keys)).c_str()))) ||
      FAILED(owners->Search(filter.Get(), VARIANT_FALSE, cursor.Reset())))
    return -1;
  InterfacePtr<IStoredRow> row;
  long rows = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) ++rows;
  return rows;
}

// The owner rows of `keys` by one plain query, every column read; -1 on a failure.
[[gnu::noinline]] long PlainQuery(sqlite3* db, const std::vector<int32_t>& keys) {
  const std::string sql = "SELECT OBJECTID, PARCEL_FK, NAME FROM Owners WHERE " + KeyClause(keys);
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &select, nullptr) != SQLITE_OK) return -1;
  long rows = 0;
  double sum = 0;
  size_t units = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    ReadColumns(select, 3, sum, units);
    ++rows;
  }
  sqlite3_finalize(select);
  benchmark::DoNotOptimize(sum);
  return rows;
}

// One benchmark: `side` against the baseline, each pass both, the ratio of their medians.
template <class Side>
void Compare(benchmark::State& state, const std::string& name, Side side, const char* target) {
  static ParcelOwners data;
  sqlite3* db = OpenPlain(data.geodatabase.file);
  if (!data.relationshipClass || !db) {
    state.SkipWithError("the data could not be made");
    sqlite3_close(db);
    return;
  }
  BenchSamples sideTimes, searchTimes, baselineTimes;
  const long expected = long(kOwnersPerParcel) * kOrigins;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const long found = side(data.relationshipClass.Get(), data.parcelObjects.Get());
    sideTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const long searched = ClassSearch(data.owners.Get(), data.keys);
    searchTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const long plain = PlainQuery(db, data.keys);
    baselineTimes.Add(MillisecondsSince(start));
    if (found != expected || searched != expected || plain != expected) {
      state.SkipWithError("a side did not find every related owner");
      break;
    }
  }
  sqlite3_close(db);
  ReportRatio(state, sideTimes, name, baselineTimes);
  searchTimes.Report(state, "search_ms");
  state.counters["search_ratio"] = searchTimes.Median() / baselineTimes.Median();
  state.SetLabel(target);
}

void BM_OpenRelatedObjectsVsPlainQuery(benchmark::State& state) {
  Compare(state, "open_related_ms", WalkPairs, "target: ratio <= 2");
}
BENCHMARK(BM_OpenRelatedObjectsVsPlainQuery)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RelatedObjectsOfSetVsPlainQuery(benchmark::State& state) {
  Compare(state, "related_of_set_ms", CollectRelated, "target: ratio <= 2.5");
}
BENCHMARK(BM_RelatedObjectsOfSetVsPlainQuery)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
