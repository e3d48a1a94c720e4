// The workspace's system-table caches against the work they save, both measured in each iteration
// of one run. Counters: the milliseconds (or microseconds) of each side and `ratio`, the cache's
// time over the baseline's (below 1 is faster).
//
//   Load:   making the object-class cache (kind 1) of 10,000 GDB_ObjectClasses rows vs a
//           sqlite3_step loop over the same rows reading every column by its storage class (as the
//           provider's search must). The plain connection, like the provider's, takes no lock on
//           each call (SQLITE_OPEN_NOMUTEX). Target: ratio at most 3.
//   Lookup: a class's ID by its name, ignoring case, through the cache (FindByName) vs the same
//           look-up as a query through the provider (a search of GDB_ObjectClasses with
//           "UPPER(Name) = '...'" and the first row's ID), over 200 registered classes. Target:
//           ratio at most 0.33.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_size.h"
#include "plain_sqlite.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "schema/sql_text.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The means of both sides over the iterations, in `unit` per iteration, and their ratio.
void ReportPair(benchmark::State& state, double cacheMs, double baselineMs, const char* unit, double scale) {
  const double n = double(state.iterations());
  state.counters[std::string("cache_") + unit] = cacheMs * scale / n;
  state.counters[std::string("baseline_") + unit] = baselineMs * scale / n;
  state.counters["ratio"] = cacheMs / baselineMs;
}

// A geodatabase whose GDB_ObjectClasses holds `count` classes named "Class<i>" with an alias and a
// dataset, written through a buffered insert cursor.
struct RegisteredClasses {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<ISystemTableAccess> access = InterfacePtr<ISystemTableAccess>::ConstructQuery(geodatabase.workspace);
  InterfacePtr<IRowTable> table;

  explicit RegisteredClasses(int count) {
    geodatabase.Access()->OpenTable(BString(u"GDB_ObjectClasses"), table.Reset());
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    table->Insert(VARIANT_TRUE, cursor.Reset());
    table->CreateRowBuffer(buffer.Reset());
    for (int i = 0; i < count; ++i) {
      buffer->PutValue(3, Variant(std::u16string_view(Name(i))));
      buffer->PutValue(4, Variant(u"alias"));
      buffer->PutValue(10, Variant(int32_t(i % 7)));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
  }
  ~RegisteredClasses() {
    if (access) access->DropAllSystemTableCaches();  // a cache holds the workspace
  }

  static std::u16string Name(int i) { return u"Class" + Utf8ToUtf16(std::to_string(i)); }
};

[[gnu::noinline]] double CacheLoad(ISystemTableAccess* access) {
  const Clock::time_point start = Clock::now();
  access->CreateSystemTableCache(1);
  const double elapsed = MillisecondsSince(start);
  access->DropSystemTableCache(1);
  return elapsed;
}

[[gnu::noinline]] double SqliteLoad(sqlite3* db) {
  const Clock::time_point start = Clock::now();
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM GDB_ObjectClasses", -1, &select, nullptr);
  double sum = 0;
  size_t units = 0;
  while (sqlite3_step(select) == SQLITE_ROW) ReadColumns(select, sqlite3_column_count(select), sum, units);
  sqlite3_finalize(select);
  benchmark::DoNotOptimize(sum + double(units));
  return MillisecondsSince(start);
}

void Load(benchmark::State& state) {
  RegisteredClasses classes(BenchSize(10000));
  sqlite3* db = OpenPlain(classes.geodatabase.file);
  double cache = 0, plain = 0;
  for (auto _ : state) {
    cache += CacheLoad(classes.access.Get());
    plain += SqliteLoad(db);
  }
  sqlite3_close(db);
  ReportPair(state, cache, plain, "ms", 1);
}
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->Iterations(10);

// The ID of class `name` through the cache.
[[gnu::noinline]] LONG CachedLookup(IObjectClassesTableCache* cache, BSTR name) {
  LONG id = -1;
  cache->FindByName(name, &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return id;
}

// The ID of class `name` through a search of the provider, as a look-up without a cache queries it.
[[gnu::noinline]] LONG QueriedLookup(IRowTable* table, const std::u16string& name) {
  InterfacePtr<IRowFilter> filter;
  filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  String where(u"UPPER(Name) = ");
  where += SqlTextLiteral(FoldUpper(name));
  filter->SetWhereClause(BString(where));
  filter->SetSubFields(BString(u"ID"));
  InterfacePtr<IRowCursor> cursor;
  table->Search(filter.Get(), VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  LONG id = -1;
  if (cursor && cursor->NextRow(row.Reset()) == S_OK) row->OID(&id);
  return id;
}

void Lookup(benchmark::State& state) {
  const int count = 200;
  RegisteredClasses classes(count);
  classes.access->CreateSystemTableCache(1);
  InterfacePtr<ISystemTableCache> held;
  classes.access->GetSystemTableCache(1, held.Reset());
  auto cache = InterfacePtr<IObjectClassesTableCache>::ConstructQuery(held);
  std::vector<std::u16string> names;
  std::vector<BString> wanted;
  for (int i = 0; i < count; ++i) {
    names.push_back(FoldLower(RegisteredClasses::Name(i)));
    wanted.emplace_back(names.back().c_str());
  }
  const int lookups = BenchSize(2000);
  double cached = 0, queried = 0;
  int64_t found = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < lookups; ++i) found += CachedLookup(cache.Get(), wanted[size_t(i % count)]);
    cached += MillisecondsSince(start);
    start = Clock::now();
    for (int i = 0; i < lookups; ++i) found -= QueriedLookup(classes.table.Get(), names[size_t(i % count)]);
    queried += MillisecondsSince(start);
  }
  if (found != 0) state.SkipWithError("the cache and the query found different classes");
  ReportPair(state, cached, queried, "us_per_lookup", 1000.0 / lookups);
}
BENCHMARK(Lookup)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
