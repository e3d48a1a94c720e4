// Loading the catalog name enumerator of a feature dataset of 10,000 feature classes (the workspace's
// feature-class list, IWorkspaceDatasetCatalog::EnumFeatureDatasetMembers 1: one join of
// GDB_ObjectClasses, GDB_FeatureClasses and GDB_FeatureDataset, every row kept as an entry, then the
// workspace extensions' private classes left out) against plain SQLite running the same join and
// reading each value by its storage class. The plain connection, like the provider's, takes no lock
// on each call (SQLITE_OPEN_NOMUTEX). Counters: the milliseconds of each side and `ratio`, the
// enumerator's time over the baseline's (medians); target: ratio at most 2. Then, reported without a
// baseline, the milliseconds of walking all the names the enumerator hands out (`walk_ms`, one new
// FeatureClassName per entry) and the count walked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "bench_samples.h"
#include "bench_size.h"
#include "plain_sqlite.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/names.h"
#include "interfaces/workspace_services.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace {

using Clock = std::chrono::steady_clock;

// A geodatabase holding the feature dataset "Parcels" whose GDB_ObjectClasses and GDB_FeatureClasses
// rows record `count` feature classes ("Class<i>"), and as many feature classes outside it, all
// written by plain SQLite in one transaction.
struct DatasetOfFeatureClasses {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IDatasetMoniker> datasetName;

  explicit DatasetOfFeatureClasses(int count) {
    sqlite3* db = OpenPlain(geodatabase.file);
    const std::string n = std::to_string(2 * count);
    const std::string sql =
        "BEGIN;"
        "INSERT INTO GDB_FeatureDataset (Name) VALUES ('Parcels');"
        "WITH RECURSIVE i(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM i WHERE k + 1 < " + n + ") "
        "INSERT INTO GDB_ObjectClasses (Name, ModelName, DatasetID) SELECT 'Class' || k, 'Model' || k, "
        "CASE WHEN k % 2 = 0 THEN (SELECT ID FROM GDB_FeatureDataset WHERE Name = 'Parcels') END FROM i;"
        "INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeometryType, ShapeField) "
        "SELECT ID, 1, 4, 'SHAPE' FROM GDB_ObjectClasses;"
        "COMMIT;";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    datasetName.CreateInstance(CLSID_FeatureDatasetName, nullptr, CLSCTX_INPROC_SERVER);
    InterfacePtr<INameMoniker> workspaceName;
    InterfacePtr<IDataset>::ConstructQuery(geodatabase.workspace)->FullName(workspaceName.Reset());
    datasetName->SetName(BString(u"Parcels"));
    datasetName->SetWorkspaceName(InterfacePtr<IWorkspaceName>::ConstructQuery(workspaceName).Get());
  }
};

[[gnu::noinline]] double Load(IWorkspaceDatasetCatalog* catalog, IDatasetMoniker* name,
                              InterfacePtr<IDatasetMonikerEnumerator>& names) {
  const Clock::time_point start = Clock::now();
  catalog->EnumFeatureDatasetMembers(1, name, names.Reset());
  return MillisecondsSince(start);
}

[[gnu::noinline]] double Walk(IDatasetMonikerEnumerator* names, LONG& walked) {
  const Clock::time_point start = Clock::now();
  walked = 0;
  InterfacePtr<IDatasetMoniker> name;
  while (names && names->Next(name.Reset()) == S_OK) ++walked;
  return MillisecondsSince(start);
}

[[gnu::noinline]] double PlainJoin(sqlite3* db) {
  const Clock::time_point start = Clock::now();
  double sum = 0;
  size_t units = 0;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT OC.DatabaseName, OC.Owner, OC.Name, OC.ModelName, OC.ID, FC.FeatureType, "
                     "FC.ShapeField, FC.GeometryType FROM GDB_ObjectClasses OC, GDB_FeatureClasses FC, "
                     "GDB_FeatureDataset FD WHERE FD.ID = OC.DatasetID AND OC.ID = FC.ObjectClassID AND "
                     "FD.Name = 'Parcels'",
                     -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) ReadColumns(select, 8, sum, units);
  sqlite3_finalize(select);
  benchmark::DoNotOptimize(sum + double(units));
  return MillisecondsSince(start);
}

void LoadAndWalk(benchmark::State& state) {
  DatasetOfFeatureClasses classes(BenchSize(10000));
  auto catalog = InterfacePtr<IWorkspaceDatasetCatalog>::ConstructQuery(classes.geodatabase.workspace);
  sqlite3* db = OpenPlain(classes.geodatabase.file);
  BenchSamples load, plain, walk;
  LONG walked = 0;
  for (auto _ : state) {
    InterfacePtr<IDatasetMonikerEnumerator> names;
    load.Add(Load(catalog.Get(), classes.datasetName.Get(), names));
    plain.Add(PlainJoin(db));
    walk.Add(Walk(names.Get(), walked));
  }
  sqlite3_close(db);
  ReportRatio(state, load, "load_ms", plain);
  walk.Report(state, "walk_ms");
  state.counters["names"] = double(walked);
}
BENCHMARK(LoadAndWalk)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
