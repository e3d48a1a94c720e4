// Initialising a feature dataset of 1,000 member classes (its class and network lists read from the
// system tables, nothing opened) against plain SQLite reading the same rows: the ID, DatabaseName,
// Owner and Name of the dataset's GDB_ObjectClasses rows and of its GDB_GeomNetworks rows, each
// value read by its storage class. The plain connection, like the provider's, takes no lock on each
// call (SQLITE_OPEN_NOMUTEX). Counters: the milliseconds of each side; `ratio`, the whole
// initialisation's time over the baseline's (medians); `locks_ms`, what the shared schema locks on
// the 1,000 member names cost by themselves (taken and given back through the workspace's
// IClassSchemaLocks, as the dataset does); and `ratio_lists`, the initialisation without them over
// the baseline. Target: ratio_lists at most 5 (the lists against the same reads done plainly).
// The locks are one lock file per class (open, lock, close: system calls the plain reads do not
// make), so `ratio` stays well above it; a single lock file with a byte per class was tried and is
// slower still, as the system walks one list of locks per file.
//
// Each iteration opens the dataset through the workspace (OpenFeatureDataset) and releases it, so
// the workspace's dataset cache, which holds a dataset only while someone else does, hands out a
// new one every time. A full initialisation reads the record and the dataset's spatial reference
// (it has one, without an XY grid), both member lists and the topology entries (none opened), reads
// the members' extent for that reference (empty here: the classes have no tables) and takes a shared
// schema lock on every member name, which the release gives back. All of it is measured: no member
// is opened, but no step is left out.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_samples.h"
#include "bench_size.h"
#include "plain_sqlite.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "dictionary/feature_dataset_records.h"
#include "geometry/spatial_reference.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

// A geodatabase holding the feature dataset "Parcels" (with a spatial reference) whose
// GDB_ObjectClasses rows name `count` classes ("Class<i>"), written through a buffered insert
// cursor, and other classes outside it.
struct DatasetOfClasses {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  SqliteWorkspace& workspace = dynamic_cast<SqliteWorkspace&>(*geodatabase.workspace.Get());
  LONG datasetId = -1;

  explicit DatasetOfClasses(int count) {
    InterfacePtr<ISpatialReference> reference;
    reference.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_INPROC_SERVER);
    workspace.CreateFeatureDataset(BString(u"Parcels"), reference.Get(), nullptr);
    FindFeatureDatasetID(geodatabase.workspace.Get(), BString(u"Parcels"), &datasetId);
    InterfacePtr<IRowTable> table;
    geodatabase.Access()->OpenTable(BString(u"GDB_ObjectClasses"), table.Reset());
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    table->Insert(VARIANT_TRUE, cursor.Reset());
    table->CreateRowBuffer(buffer.Reset());
    LONG name = -1;
    LONG dataset = -1;
    table->FindField(BString(u"Name"), &name);
    table->FindField(BString(u"DatasetID"), &dataset);
    for (int i = 0; i < 2 * count; ++i) {
      buffer->PutValue(name, Variant(std::u16string_view(u"Class" + Utf8ToUtf16(std::to_string(i)))));
      buffer->PutValue(dataset, i % 2 ? Variant() : Variant(int32_t(datasetId)));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
  }
};

[[gnu::noinline]] double DatasetInit(SqliteWorkspace& workspace) {
  const Clock::time_point start = Clock::now();
  InterfacePtr<IFeatureDataset> dataset;
  workspace.OpenFeatureDataset(BString(u"Parcels"), dataset.Reset());
  LONG count = 0;
  InterfacePtr<IObjectClassContainer>::ConstructQuery(dataset)->ObjectClassCount(&count);
  benchmark::DoNotOptimize(count);
  dataset = nullptr;
  return MillisecondsSince(start);
}

// The schema locks of an initialisation and its release alone: a shared lock on every member name,
// then each released, from the last to the first.
[[gnu::noinline]] double MemberLocks(IClassSchemaLocks* locks, const std::vector<BString>& names) {
  const Clock::time_point start = Clock::now();
  for (const BString& name : names) locks->AcquireSchemaLock(name, 1);
  for (auto name = names.rbegin(); name != names.rend(); ++name) locks->ReleaseSchemaLock(*name);
  return MillisecondsSince(start);
}

[[gnu::noinline]] double PlainReads(sqlite3* db, LONG datasetId) {
  const Clock::time_point start = Clock::now();
  double sum = 0;
  size_t units = 0;
  for (const char* sql : {"SELECT ID, DatabaseName, Owner, Name FROM GDB_ObjectClasses WHERE DatasetID = ?1",
                          "SELECT ID, DatabaseName, Owner, Name FROM GDB_GeomNetworks WHERE DatasetID = ?1"}) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
    sqlite3_bind_int(select, 1, datasetId);
    while (sqlite3_step(select) == SQLITE_ROW) ReadColumns(select, 4, sum, units);
    sqlite3_finalize(select);
  }
  benchmark::DoNotOptimize(sum + double(units));
  return MillisecondsSince(start);
}

void Initialize(benchmark::State& state) {
  const int count = BenchSize(1000);
  DatasetOfClasses classes(count);
  sqlite3* db = OpenPlain(classes.geodatabase.file);
  std::vector<BString> names;
  for (int i = 0; i < 2 * count; i += 2) names.emplace_back((u"Class" + Utf8ToUtf16(std::to_string(i))).c_str());
  const auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(classes.geodatabase.workspace);
  BenchSamples init, plain, locking;
  for (auto _ : state) {
    init.Add(DatasetInit(classes.workspace));
    plain.Add(PlainReads(db, classes.datasetId));
    locking.Add(MemberLocks(locks.Get(), names));
  }
  sqlite3_close(db);
  init.Report(state, "dataset_ms");
  plain.Report(state, "baseline_ms");
  locking.Report(state, "locks_ms");
  state.counters["ratio"] = init.Median() / plain.Median();
  state.counters["ratio_lists"] = (init.Median() - locking.Median()) / plain.Median();
}
BENCHMARK(Initialize)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
