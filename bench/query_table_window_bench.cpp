// A query table over kFeatures point features (pole_features.h: a grid of 1,000 columns), searched
// by a window and counted, against the same search and count of the feature class it reads, side
// by side in each iteration of one run, on each provider: SQLite (a scratch file) and PostgreSQL
// (the test server, when KESTRUM_PG_HOST is set). The query table is the workspace's own
// (IWorkspaceQueryTables::OpenQuery of "Poles" with the sub-fields OBJECTID, NAME, SHAPE and the
// clause KIND >= 0, which every feature meets); the class is "Poles" itself, searched and counted
// with the same clause.
//   - window: the features in a window of a hundredth of the extent (about 1,000), every value of
//     each row read through a recycling cursor;
//   - count: RowCount of every row;
//   - window count: RowCount of the window's rows.
// `query_ms` and `class_ms` are the medians per pass (`_min` the minima); `ratio` is the query
// table's over the class's. The rows each side found are checked to be the same number.
//
// Target, printed in the labels: ratio <= 1.5 for each (the query table asks the database what the
// class asks it: the spatial index chooses the window's candidates and the database counts).
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "pg_bench_geodatabase.h"
#include "pole_features.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

const int kFeatures = BenchSize(100000);

// The features' table and a query table over it in one workspace; `error` set when a step failed.
struct Features {
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<IRowTable> poles, query;
  std::string error;

  // Makes and fills "Poles" in `workspace` and opens the query over it.
  void Fill(InterfacePtr<IWorkspace> opened) {
    workspace = std::move(opened);
    auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    if (!tables || FAILED(tables->CreateTable(BString(u"Poles"), FeatureFieldList().Get(), nullptr, nullptr, nullptr,
                                              poles.Reset())) ||
        InsertFeatures(poles.Get(), kFeatures) != kFeatures) {
      error = "the features cannot be stored";
      return;
    }
    InterfacePtr<IQueryDefinition> definition;
    if (FAILED(tables->CreateQueryDefinition(definition.Reset())) ||
        FAILED(definition->SetTables(BString(u"Poles"))) ||
        FAILED(definition->SetSubFields(BString(u"OBJECTID, NAME, SHAPE"))) ||
        FAILED(definition->SetWhereClause(BString(u"KIND >= 0"))) ||
        FAILED(InterfacePtr<IWorkspaceQueryTables>::ConstructQuery(workspace)->OpenQuery(
            BString(u"Q"), definition.Get(), query.Reset())))
      error = "the query table cannot be opened";
  }
};

struct SqliteFeatures : Features {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  SqliteFeatures() { Fill(geodatabase.workspace); }
};

// A geodatabase of its own on the test server, dropped at the end.
struct PgFeatures : Features {
  PgBenchGeodatabase geodatabase{"kestrum_qt_bench_"};
  PgFeatures() {
    error = geodatabase.error;
    if (error.empty()) Fill(geodatabase.workspace);
  }
  ~PgFeatures() {
    query = poles = nullptr;
    workspace = nullptr;
  }
};

Features& Of(bool postgres) {
  if (postgres) {
    static PgFeatures features;
    return features;
  }
  static SqliteFeatures features;
  return features;
}

// The query's own clause, for the class.
InterfacePtr<IRowFilter> ClauseFilter() {
  auto filter = Make<IRowFilter>(CLSID_QueryFilter);
  filter->SetWhereClause(BString(u"KIND >= 0"));
  return filter;
}

// The window of a hundredth of the grid's extent, in its middle, with `where`.
InterfacePtr<IRowFilter> WindowFilter(const char16_t* where) {
  const double width = 1000, height = double((kFeatures + 999) / 1000);
  auto box = Make<IImportedShape>(CLSID_EnvelopeGeometry);
  box->PutCoords(width * 0.45, height * 0.45, width * 0.55, height * 0.55);
  auto filter = Make<ISpatialRowFilter>(CLSID_SpatialFilter);
  filter->SetGeometry(InterfacePtr<IImportedGeometry>::ConstructQuery(box).Get());
  filter->SetSpatialRelation(1);
  filter->SetWhereClause(BString(where));
  return InterfacePtr<IRowFilter>::ConstructQuery(filter);
}

// The rows `filter` selects in `table`, every value read; -1 on failure.
long Walk(IRowTable* table, IRowFilter* filter) {
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(table->Search(filter, VARIANT_TRUE, cursor.Reset()))) return -1;
  InterfacePtr<IFieldList> fields;
  LONG columns = 0;
  if (FAILED(cursor->Fields(fields.Reset())) || FAILED(fields->FieldCount(&columns))) return -1;
  long rows = 0;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    for (LONG i = 0; i < columns; ++i) {
      Variant value;
      row->GetValue(i, &value);
      benchmark::DoNotOptimize(value.vt);
    }
    ++rows;
  }
  return rows;
}

long Count(IRowTable* table, IRowFilter* filter) {
  LONG count = -1;
  return SUCCEEDED(table->RowCount(filter, &count)) ? count : -1;
}

enum class Kind { kWindow, kCount, kWindowCount };

// One pass of `kind` over `table` with `all` (every row) or `window`: the rows found.
long Pass(Kind kind, IRowTable* table, IRowFilter* all, IRowFilter* window) {
  if (kind == Kind::kWindow) return Walk(table, window);
  return Count(table, kind == Kind::kCount ? all : window);
}

void Run(benchmark::State& state, bool postgres, Kind kind) {
  Features& features = Of(postgres);
  if (!features.error.empty()) {
    state.SkipWithError(features.error.c_str());
    return;
  }
  const InterfacePtr<IRowFilter> window = WindowFilter(u""), classWindow = WindowFilter(u"KIND >= 0"),
                                 classAll = ClauseFilter();
  BenchSamples queryTimes, classTimes;
  long queryRows = 0, classRows = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    queryRows = Pass(kind, features.query.Get(), nullptr, window.Get());
    auto middle = std::chrono::steady_clock::now();
    classRows = Pass(kind, features.poles.Get(), classAll.Get(), classWindow.Get());
    auto end = std::chrono::steady_clock::now();
    queryTimes.Add(std::chrono::duration<double, std::milli>(middle - start).count());
    classTimes.Add(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  if (queryRows < 0 || queryRows != classRows) {
    state.SkipWithError("the query table and the class found different rows");
    return;
  }
  state.counters["rows"] = double(queryRows);
  queryTimes.Report(state, "query_ms");
  classTimes.Report(state, "class_ms");
  state.counters["ratio"] = queryTimes.Median() / classTimes.Median();
  state.SetLabel("target: ratio <= 1.5");
}

}  // namespace

BENCHMARK_CAPTURE(Run, sqlite_window, false, Kind::kWindow)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, sqlite_count, false, Kind::kCount)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, sqlite_window_count, false, Kind::kWindowCount)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, postgres_window, true, Kind::kWindow)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, postgres_count, true, Kind::kCount)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, postgres_window_count, true, Kind::kWindowCount)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
