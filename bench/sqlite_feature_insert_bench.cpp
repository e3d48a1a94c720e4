// Point features with three attribute fields written through a feature class's buffered insert
// cursor of the SQLite provider (IRowTable::Insert with buffering on the class: CreateRowBuffer, a
// new point and the attributes put into the buffer, InsertRow, one Flush at the end; the spatial
// index kept by the provider) against the same rows and R*Tree entries written by plain SQLite in
// two ways, each in one transaction with the shape as the same point shape buffer:
// - per row: one prepared INSERT of the row and one of its index entry per feature;
// - in bulk: every row first through one prepared INSERT, then every index entry after them, as a
//   loader that fills its R*Tree after the rows does.
// The plain sides write to tables of the same columns in files of their own beside the
// geodatabase, opened as the provider opens its file; all sides append to their tables in each
// iteration and all commit to disk. `class_ms`, `plain_ms` and `bulk_ms` are the medians per pass
// of all the features (`_min` the minimum); `ratio` is the class's median over the per-row one,
// `bulk_ratio` over the bulk one.
//
// Target, printed in the label: bulk_ratio <= 1.
//
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "plain_sqlite.h"
#include "pole_features.h"
#include "test_support/geodatabase.h"
#include "wendle/variant.h"

namespace {

const int kFeatures = BenchSize(100000);

// The feature class "Poles" (OBJECTID, NAME text of 20, KIND integer, HEIGHT double, SHAPE points)
// of a scratch geodatabase, and two plain files beside it, each holding the table "Poles" of the
// same columns as the provider declared them and the R*Tree "Poles_index". A failed step leaves
// `poles`, `plain` or `bulk` empty, which the benchmark reports.
struct InsertTargets {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IRowTable> poles;
  sqlite3* plain = nullptr;
  sqlite3* bulk = nullptr;

  InsertTargets() {
    InterfacePtr<IGeometryClass> made;
    if (auto access = geodatabase.Access())
      access->CreateFeatureClass(BString(u"Poles"), FeatureFieldList().Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                 nullptr, made.Reset());
    poles.QueryFrom(made);
    const std::string columns = StoredColumns();
    if (!poles || columns.empty()) return;
    plain = MakePlain("plain.sqlite", columns);
    bulk = MakePlain("bulk.sqlite", columns);
  }
  ~InsertTargets() {
    sqlite3_close(plain);
    sqlite3_close(bulk);
  }

  // The file `name` beside the geodatabase with the table and its R*Tree, made here, then opened
  // as OpenPlain opens a file (no lock per call); null when a step fails.
  sqlite3* MakePlain(const std::string& name, const std::string& columns) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2((geodatabase.folder.path() + "/" + name).c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::string schema = "CREATE TABLE Poles " + columns +
                               "; CREATE VIRTUAL TABLE Poles_index USING rtree(id, minx, maxx, miny, maxy)";
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return db;
    sqlite3_close(db);
    return nullptr;
  }

  // The column list of the provider's CREATE TABLE of "Poles", read from the geodatabase file;
  // empty when it cannot be read.
  std::string StoredColumns() const {
    sqlite3* db = OpenPlain(geodatabase.file);
    sqlite3_stmt* read = nullptr;
    std::string columns;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Poles'", -1, &read,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW) {
      const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
      if (const size_t open = sql.find('('); open != std::string::npos) columns = sql.substr(open);
    }
    sqlite3_finalize(read);
    sqlite3_close(db);
    return columns;
  }
};

// The row of feature `i` bound to `row` and stepped; its rowid, or -1 when the step failed.
sqlite3_int64 InsertPlainRow(sqlite3* db, sqlite3_stmt* row, const FeatureValues& values) {
  unsigned char shape[20];
  PointShape(values.x, values.y, shape);
  sqlite3_bind_text16(row, 1, values.name, -1, SQLITE_STATIC);
  sqlite3_bind_int(row, 2, values.kind);
  sqlite3_bind_double(row, 3, values.height);
  sqlite3_bind_blob(row, 4, shape, sizeof shape, SQLITE_STATIC);
  const bool done = sqlite3_step(row) == SQLITE_DONE;
  sqlite3_reset(row);
  return done ? sqlite3_last_insert_rowid(db) : -1;
}

// The index entry of the point (x, y) under `id` bound to `entry` and stepped; whether it was written.
bool InsertPlainEntry(sqlite3_stmt* entry, sqlite3_int64 id, double x, double y) {
  sqlite3_bind_int64(entry, 1, id);
  sqlite3_bind_double(entry, 2, x);
  sqlite3_bind_double(entry, 3, x);
  sqlite3_bind_double(entry, 4, y);
  sqlite3_bind_double(entry, 5, y);
  const bool done = sqlite3_step(entry) == SQLITE_DONE;
  sqlite3_reset(entry);
  return done;
}

// Writes the same kFeatures rows and index entries into the plain file `db` in one transaction:
// each row's entry right after it, or (`inBulk`) every entry after every row. The count written
// (-1 when a step failed).
int InsertPlain(sqlite3* db, bool inBulk) {
  sqlite3_stmt* row = nullptr;
  sqlite3_stmt* entry = nullptr;
  int written = -1;
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "INSERT INTO Poles (NAME, KIND, HEIGHT, SHAPE) VALUES (?1, ?2, ?3, ?4)", -1, &row,
                         nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "INSERT INTO Poles_index VALUES (?1, ?2, ?3, ?4, ?5)", -1, &entry, nullptr) == SQLITE_OK) {
    std::vector<sqlite3_int64> ids;
    if (inBulk) ids.reserve(size_t(kFeatures));
    written = 0;
    for (int i = 0; i < kFeatures && written >= 0; ++i) {
      const FeatureValues values = ValuesOf(i);
      const sqlite3_int64 id = InsertPlainRow(db, row, values);
      if (inBulk) ids.push_back(id);
      const bool entryDone = inBulk || InsertPlainEntry(entry, id, values.x, values.y);
      written = id >= 0 && entryDone ? written + 1 : -1;
    }
    for (size_t i = 0; i < ids.size() && written >= 0; ++i) {
      const FeatureValues values = ValuesOf(int(i));
      if (!InsertPlainEntry(entry, ids[i], values.x, values.y)) written = -1;
    }
  }
  sqlite3_finalize(row);
  sqlite3_finalize(entry);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
  return written;
}

// The median over `floor`'s, 0 without one.
double RatioOf(const BenchSamples& times, const BenchSamples& floor) {
  return floor.Median() > 0 ? times.Median() / floor.Median() : 0;
}

void BM_FeatureInsertsVsPlainSqlite(benchmark::State& state) {
  static InsertTargets targets;
  if (!targets.poles || !targets.plain || !targets.bulk) {
    state.SkipWithError("the feature class or a plain file cannot be made");
    return;
  }
  BenchSamples classTimes, plainTimes, bulkTimes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int throughClass = InsertFeatures(targets.poles.Get(), kFeatures);
    classTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int plain = InsertPlain(targets.plain, false);
    plainTimes.Add(MillisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const int bulk = InsertPlain(targets.bulk, true);
    bulkTimes.Add(MillisecondsSince(start));
    if (throughClass != kFeatures || plain != kFeatures || bulk != kFeatures) {
      state.SkipWithError("a pass did not write every feature");
      break;
    }
  }
  classTimes.Report(state, "class_ms");
  plainTimes.Report(state, "plain_ms");
  bulkTimes.Report(state, "bulk_ms");
  state.counters["ratio"] = RatioOf(classTimes, plainTimes);
  state.counters["bulk_ratio"] = RatioOf(classTimes, bulkTimes);
  state.SetLabel("target: bulk_ratio <= 1");
}
BENCHMARK(BM_FeatureInsertsVsPlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
