// The SQLite provider against plain SQLite doing the same work, both measured in each iteration of
// one run. Counters: the milliseconds of each side and `ratio`, the provider's time over plain
// SQLite's (below 1 is faster).
//
//   Inserts:  100,000 rows (an integer, a double, a short text) through a buffered insert cursor
//             vs one prepared INSERT stepped for each row inside one transaction, into a table of
//             the same fields in the same geodatabase file.
//   Scan:     every row and value of those 100,000 rows through a recycling search cursor vs a
//             sqlite3_step loop reading the same columns of the same table, each value by its
//             storage class (as the provider must, to tell NULL from a value).
// The plain connection, like the provider's, takes no lock on each call (SQLITE_OPEN_NOMUTEX), and
// both sides bind or read the same values: the comparison is of the provider's own work.
//   Envelope: a spatial search returning 100 points of a grid of 10,000 and of 1,000,000 points,
//             through the provider vs the same R*Tree query in plain SQL; the provider's time
//             should follow the result, not the table (compare the two grid sizes).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_size.h"
#include "plain_sqlite.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kRows = BenchSize(100000);

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The means of both sides over the iterations, and their ratio.
void ReportPair(benchmark::State& state, double providerMs, double sqliteMs) {
  const double n = double(state.iterations());
  state.counters["kes_ms"] = providerMs / n;
  state.counters["sqlite_ms"] = sqliteMs / n;
  state.counters["ratio"] = providerMs / sqliteMs;
}

InterfacePtr<IRowTable> NewTable(IWorkspaceTableAccess* access, const char16_t* name,
                                 std::initializer_list<std::pair<const char16_t*, LONG>> fields) {
  InterfacePtr<IFieldListEdit> list;
  list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  for (const auto& [fieldName, type] : fields) {
    InterfacePtr<IFieldDefinitionEdit> field;
    field.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
    field->SetName(BString(fieldName));
    field->SetType(type);
    if (type == kFieldTypeGeometry) {
      InterfacePtr<IGeometryDefinitionEdit> geometry;
      geometry.CreateInstance(CLSID_GeometryDef, nullptr, CLSCTX_INPROC_SERVER);
      geometry->SetGeometryType(kGeometryPoint);
      field->SetGeometryDefinition(geometry.Get());
    }
    list->AddField(field.Get());
  }
  InterfacePtr<IRowTable> table;
  access->CreateTable(BString(name), InterfacePtr<IFieldList>::ConstructQuery(list).Get(), nullptr, nullptr, nullptr,
                      table.Reset());
  return table;
}

// Each side's work stays out of line (gnu::noinline), so that a profiler can tell the sides apart
// (callgrind's --toggle-collect).

// The values of row i: N = i, V = i / 2, NAME one of 100 texts.
struct RowValues {
  std::vector<Variant> names;
  std::vector<std::u16string> texts;
  RowValues() {
    for (int i = 0; i < 100; ++i) {
      texts.push_back(u"parcel " + Utf8ToUtf16(std::to_string(i)));
      names.emplace_back(std::u16string_view(texts.back()));
    }
  }
};

[[gnu::noinline]] double ProviderInserts(IRowTable* table, const RowValues& values) {
  const Clock::time_point start = Clock::now();
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  table->Insert(VARIANT_TRUE, cursor.Reset());
  table->CreateRowBuffer(buffer.Reset());
  Variant id;
  for (int i = 0; i < kRows; ++i) {
    buffer->PutValue(1, Variant(int32_t(i)));
    buffer->PutValue(2, Variant(i * 0.5));
    buffer->PutValue(3, values.names[size_t(i % 100)]);
    cursor->InsertRow(buffer.Get(), &id);
  }
  cursor->Flush();
  return MillisecondsSince(start);
}

[[gnu::noinline]] double SqliteInserts(sqlite3* db, const RowValues& values) {
  const Clock::time_point start = Clock::now();
  sqlite3_stmt* insert = nullptr;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO B (N, V, NAME) VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    const std::u16string& name = values.texts[size_t(i % 100)];
    sqlite3_bind_int64(insert, 1, i);
    sqlite3_bind_double(insert, 2, i * 0.5);
    sqlite3_bind_text16(insert, 3, name.data(), int(name.size() * 2), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));  // the provider hands out the new ID
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return MillisecondsSince(start);
}

// A geodatabase with the tables T (for the provider) and B (for plain SQLite) of the same fields,
// and a plain connection to the same file.
struct Tables {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IWorkspaceTableAccess> access = geodatabase.Access();
  InterfacePtr<IRowTable> table = Make(u"T");
  InterfacePtr<IRowTable> baselineTable = Make(u"B");
  sqlite3* db = nullptr;

  Tables() { db = OpenPlain(geodatabase.file); }
  ~Tables() { sqlite3_close(db); }
  InterfacePtr<IRowTable> Make(const char16_t* name) {
    return NewTable(access.Get(), name,
                    {{u"OBJECTID", kFieldTypeOID},
                     {u"N", kFieldTypeInteger},
                     {u"V", kFieldTypeDouble},
                     {u"NAME", kFieldTypeString}});
  }
};

void Inserts(benchmark::State& state) {
  const RowValues values;
  double provider = 0, plain = 0;
  for (auto _ : state) {
    Tables tables;
    provider += ProviderInserts(tables.table.Get(), values);
    plain += SqliteInserts(tables.db, values);
  }
  ReportPair(state, provider, plain);
}
BENCHMARK(Inserts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sum of the numbers and the count of text units read, so that no read can be left out.
[[gnu::noinline]] double ProviderScan(IRowTable* table) {
  InterfacePtr<IRowCursor> cursor;
  table->Search(nullptr, VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  double sum = 0;
  size_t units = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    VARIANT value;
    for (LONG i = 0; i < 4; ++i) {
      row->GetValue(i, &value);
      if (value.vt == VT_I4) sum += value.lVal;
      if (value.vt == VT_R8) sum += value.dblVal;
      if (value.vt == VT_BSTR) units += SysStringLen(value.bstrVal);
      VariantClear(&value);
    }
  }
  return sum + double(units);
}

[[gnu::noinline]] double SqliteScan(sqlite3* db) {
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT OBJECTID, N, V, NAME FROM T", -1, &select, nullptr);
  double sum = 0;
  size_t units = 0;
  while (sqlite3_step(select) == SQLITE_ROW) ReadColumns(select, 4, sum, units);
  sqlite3_finalize(select);
  return sum + double(units);
}

void Scan(benchmark::State& state) {
  const RowValues values;
  Tables tables;
  ProviderInserts(tables.table.Get(), values);
  double provider = 0, plain = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(ProviderScan(tables.table.Get()));
    provider += MillisecondsSince(start);

    start = Clock::now();
    benchmark::DoNotOptimize(SqliteScan(tables.db));
    plain += MillisecondsSince(start);
  }
  ReportPair(state, provider, plain);
}
BENCHMARK(Scan)->Unit(benchmark::kMillisecond)->Iterations(5);

// A grid of side × side points with unit spacing, in table "G" of a new geodatabase.
struct Grid {
  test_support::ScratchGeodatabase geodatabase{"grid.geodatabase"};
  InterfacePtr<IRowTable> table;

  explicit Grid(int side) {
    table = NewTable(geodatabase.Access().Get(), u"G", {{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    table->Insert(VARIANT_TRUE, cursor.Reset());
    table->CreateRowBuffer(buffer.Reset());
    InterfacePtr<IPointCoords> point;
    point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        point->PutCoords(x, y);
        buffer->PutValue(1, Variant(static_cast<IUnknown*>(point.Get())));
        cursor->InsertRow(buffer.Get(), nullptr);
      }
    cursor->Flush();
  }
};

// The smallest grid side that holds the search box below (40.5 to 50.5) whole.
constexpr int kSmallestGridSide = 60;

void EnvelopeSearch(benchmark::State& state) {
  Grid grid(std::max(kSmallestGridSide, BenchSize(int(state.range(0)))));
  InterfacePtr<IImportedShape> box;
  box.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  box->PutCoords(40.5, 40.5, 50.5, 50.5);  // 10 x 10 points
  InterfacePtr<ISpatialRowFilter> filter;
  filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  filter->SetGeometry(InterfacePtr<IImportedGeometry>::ConstructQuery(box).Get());
  filter->SetSpatialRelation(2);
  sqlite3* db = OpenPlain(grid.geodatabase.file);
  double provider = 0, plain = 0;
  int64_t found = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    InterfacePtr<IRowCursor> cursor;
    grid.table->Search(InterfacePtr<IRowFilter>::ConstructQuery(filter).Get(), VARIANT_TRUE, cursor.Reset());
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) ++found;
    provider += MillisecondsSince(start);

    start = Clock::now();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, OBJECTID, SHAPE FROM G WHERE rowid IN (SELECT id FROM KES_SI_G WHERE "
                       "minx <= 50.5 AND maxx >= 40.5 AND miny <= 50.5 AND maxy >= 40.5)",
                       -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(select, 2));
    sqlite3_finalize(select);
    plain += MillisecondsSince(start);
  }
  sqlite3_close(db);
  state.counters["rows"] = double(found) / double(state.iterations());
  ReportPair(state, provider, plain);
}
BENCHMARK(EnvelopeSearch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
