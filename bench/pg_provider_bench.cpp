// The PostgreSQL provider against libpq on its own, side by side in one run, over a table of
// kFeatures point features (OBJECTID, NAME text, KIND integer, HEIGHT double, SHAPE point) that the
// provider made and filled:
//   - full search: every row and value through a search cursor (nothing filtered) against one
//     prepared SELECT of the same columns in object-ID order;
//   - attribute search: the rows with KIND = 3 (a seventh), the where clause through the provider
//     against the prepared SELECT with the kind bound;
//   - spatial window: the points in a window of a hundredth of the extent through a spatial filter
//     against the prepared SELECT choosing by the envelope column's GiST index (`&&`);
//   - buffered inserts: kFeatures new features through a buffering insert cursor, flushed, against
//     prepared multi-row INSERTs of as many rows per statement as the cursor's INSERT batches hold,
//     into a table of the same columns and index, and against the floor: libpq's binary COPY of the same rows
//     (the columns, the shape's bytes and its box) into a third such table (`copy_ms`,
//     `copy_ratio` the provider's over it). `provider_cpu_ms` and `copy_cpu_ms` are the CPU time
//     this process took for a pass of each (making the features and the provider's work, against
//     libpq's encoding): the server's work overlaps the client's, so on a machine whose cores are
//     all busy the client's CPU time adds to the time on the clock.
// libpq reads its results in binary (no text to parse: its fastest) and keeps each value as a C++
// value (text, number, the shape's bytes); the provider's rows are read through GetValue, the shape
// as the geometry it becomes. Neither side runs in a transaction of its own. `provider_ms` and
// `baseline_ms` (libpq's) are medians per pass (`_min` the minima); `ratio` is the provider's over
// libpq's.
//
// Targets, printed in the labels: ratio <= 1.5 for each search; copy_ratio <= 1.2 for the inserts.
//
// Needs the test server (scripts/pg-server: KESTRUM_PG_HOST, KESTRUM_PG_PORT, KESTRUM_PG_USER,
// KESTRUM_PG_DATABASE); makes a database of its own there and drops it at the end.
// KESTRUM_BENCH_SMALL divides the count by 100.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "pg_bench_geodatabase.h"
#include "pole_features.h"
#include "postgres/pg_server_cursor.h"
#include "postgres/pg_workspace_factory.h"
#include "system/text.h"
#include "wendle/variant.h"

namespace {

const int kFeatures = BenchSize(100000);
constexpr int kInsertRows = 500;  // rows per INSERT, as a buffering cursor's INSERT batch (PgCursor::kBatchRows)

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;
using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

Connection Connect(const std::string& database) { return PgBenchConnect(database); }

bool Run(PGconn* connection, const char* sql) {
  Result result(PQexec(connection, sql), PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// A row as libpq's side keeps it.
struct PlainRow {
  int32_t oid;
  std::string name;
  int32_t kind;
  double height;
  std::vector<uint8_t> shape;
};

int32_t BinaryInteger(const PGresult* result, int row, int column) {
  uint32_t value;
  std::memcpy(&value, PQgetvalue(result, row, column), 4);
  return int32_t(ntohl(value));
}

double BinaryDouble(const PGresult* result, int row, int column) {
  uint64_t bits;
  std::memcpy(&bits, PQgetvalue(result, row, column), 8);
  bits = (uint64_t(ntohl(uint32_t(bits))) << 32) | ntohl(uint32_t(bits >> 32));
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// The geodatabase of the benchmark on the test server: a database of its own made by the provider's
// factory, the table "Poles" filled through the provider, the empty table "Inserted" the provider's
// inserts go to, and "plain_inserted" of the same columns and index for libpq's; libpq's statements
// prepared on a connection of its own. Dropped at the end. A failed step leaves `error` set.
struct PgBench {
  PgBenchGeodatabase geodatabase{"kestrum_bench_"};  // dropped last
  const std::string& database = geodatabase.database;
  InterfacePtr<IWorkspace>& workspace = geodatabase.workspace;
  InterfacePtr<IRowTable> poles, inserted;
  Connection plain{nullptr, PQfinish};
  std::string error = geodatabase.error;

  PgBench() {
    if (!error.empty()) return;
    poles = MakeTable(u"Poles");
    inserted = MakeTable(u"Inserted");
    if (error.empty() && (!poles || !inserted)) error = "the tables cannot be made";
    if (error.empty() && InsertFeatures(poles.Get(), kFeatures) != kFeatures) error = "the features cannot be stored";
    plain = Connect(database);
    if (error.empty() && !(PQstatus(plain.get()) == CONNECTION_OK &&
                           Run(plain.get(), "CREATE TABLE plain_inserted (LIKE inserted INCLUDING ALL)") &&
                           Run(plain.get(), "CREATE TABLE plain_copied (LIKE inserted INCLUDING ALL)") &&
                           Run(plain.get(), "ANALYZE poles") && Prepare()))
      error = std::string("libpq's side cannot be set up: ") + PQerrorMessage(plain.get());
  }

  ~PgBench() {
    plain.reset();
    poles = nullptr;
    inserted = nullptr;
  }

  InterfacePtr<IRowTable> MakeTable(const char16_t* name) {
    InterfacePtr<IRowTable> table;
    if (auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace))
      tables->CreateTable(BString(name), FeatureFieldList().Get(), nullptr, nullptr, nullptr, table.Reset());
    return table;
  }

  bool Prepare() {
    const std::string columns = "SELECT objectid, name, kind, height, shape FROM poles";
    std::string insert = "INSERT INTO plain_inserted (name, kind, height, shape, kes_shape_box) VALUES ";
    for (int r = 0; r < kInsertRows; ++r) {
      const int p = 5 * r;
      insert += (r ? ", ($" : "($") + std::to_string(p + 1) + ", $" + std::to_string(p + 2) + ", $" +
                std::to_string(p + 3) + ", $" + std::to_string(p + 4) + ", $" + std::to_string(p + 5) + "::box)";
    }
    const std::pair<const char*, std::string> statements[] = {
        {"all", columns + " ORDER BY objectid"},
        {"kind", columns + " WHERE kind = $1 ORDER BY objectid"},
        {"window", columns + " WHERE kes_shape_box && $1::box ORDER BY objectid"},
        {"insert", insert},
    };
    for (const auto& [name, sql] : statements) {
      Result prepared(PQprepare(plain.get(), name, sql.c_str(), 0, nullptr), PQclear);
      if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) return false;
    }
    return true;
  }

  // The same rows through the prepared multi-row INSERT, text parameters (the shape's bytes binary,
  // its box as text); the count (-1 on failure).
  int InsertPlain() {
    std::vector<std::string> texts(size_t(kInsertRows) * 5);
    std::vector<const char*> values(texts.size());
    std::vector<int> lengths(texts.size()), formats(texts.size());
    for (int first = 0; first < kFeatures; first += kInsertRows) {
      for (int r = 0; r < kInsertRows; ++r) {
        const FeatureValues v = ValuesOf((first + r) % kFeatures);
        unsigned char shape[20];
        PointShape(v.x, v.y, shape);
        std::string* cells = &texts[size_t(r) * 5];
        cells[0] = Utf16ToUtf8(v.name);
        cells[1] = std::to_string(v.kind);
        cells[2] = std::to_string(v.height);
        cells[3].assign(reinterpret_cast<const char*>(shape), sizeof shape);
        cells[4] = "(" + std::to_string(v.x) + "," + std::to_string(v.y) + "),(" + std::to_string(v.x) + "," +
                   std::to_string(v.y) + ")";
        for (size_t c = 0; c < 5; ++c) {
          const size_t at = size_t(r) * 5 + c;
          values[at] = texts[at].data();
          lengths[at] = int(texts[at].size());
          formats[at] = c == 3 ? 1 : 0;
        }
      }
      Result done(PQexecPrepared(plain.get(), "insert", int(values.size()), values.data(), lengths.data(),
                                 formats.data(), 0),
                  PQclear);
      if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) return -1;
    }
    return kFeatures;
  }

  // The same rows through one binary COPY (name, kind, height, shape and its box, each in its
  // binary form), sent in blocks of about 64 KB; the count (-1 on failure).
  int CopyPlain() {
    const Result started(
        PQexec(plain.get(), "COPY plain_copied (name, kind, height, shape, kes_shape_box) FROM STDIN (FORMAT binary)"),
        PQclear);
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) return -1;
    std::string block("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
    bool sent = true;
    for (int i = 0; i < kFeatures && sent; ++i) {
      const FeatureValues v = ValuesOf(i);
      unsigned char shape[20];
      PointShape(v.x, v.y, shape);
      const std::string name = Utf16ToUtf8(v.name);
      AppendBigEndian(&block, uint16_t(5), 2);
      AppendField(&block, name.data(), name.size());
      AppendBigEndian(&block, 4, 4);
      AppendBigEndian(&block, uint32_t(v.kind), 4);
      AppendBigEndian(&block, 8, 4);
      AppendBigEndian(&block, std::bit_cast<uint64_t>(v.height), 8);
      AppendField(&block, shape, sizeof shape);
      AppendBigEndian(&block, 32, 4);
      for (const double corner : {v.x, v.y, v.x, v.y}) AppendBigEndian(&block, std::bit_cast<uint64_t>(corner), 8);
      if (block.size() >= 65536) {
        sent = PQputCopyData(plain.get(), block.data(), int(block.size())) == 1;
        block.clear();
      }
    }
    AppendBigEndian(&block, uint16_t(0xffff), 2);
    sent = sent && PQputCopyData(plain.get(), block.data(), int(block.size())) == 1;
    if (PQputCopyEnd(plain.get(), sent ? nullptr : "not sent") != 1) return -1;
    bool done = sent;
    for (PGresult* result; (result = PQgetResult(plain.get()));) {
      done = done && PQresultStatus(result) == PGRES_COMMAND_OK;
      PQclear(result);
    }
    return done ? kFeatures : -1;
  }

  static void AppendBigEndian(std::string* to, uint64_t value, int bytes) {
    for (int b = bytes - 1; b >= 0; --b) to->push_back(char(value >> (8 * b)));
  }
  static void AppendField(std::string* to, const void* bytes, size_t size) {
    AppendBigEndian(to, size, 4);
    to->append(static_cast<const char*>(bytes), size);
  }

  // Runs the prepared statement `name` with `parameter` (none when empty), binary results, keeping
  // each row's values; the count of rows (-1 on failure).
  int SelectPlain(const char* name, const std::string& parameter) {
    const char* values[] = {parameter.c_str()};
    Result rows(PQexecPrepared(plain.get(), name, parameter.empty() ? 0 : 1, values, nullptr, nullptr, 1), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) return -1;
    const PGresult* result = rows.get();
    std::vector<PlainRow> kept;
    for (int row = 0; row < PQntuples(result); ++row) {
      const auto* shape = reinterpret_cast<const uint8_t*>(PQgetvalue(result, row, 4));
      kept.push_back({BinaryInteger(result, row, 0), std::string(PQgetvalue(result, row, 1), size_t(PQgetlength(result, row, 1))),
                      BinaryInteger(result, row, 2), BinaryDouble(result, row, 3),
                      std::vector<uint8_t>(shape, shape + PQgetlength(result, row, 4))});
      benchmark::DoNotOptimize(kept.back());
      if (kept.size() == size_t(PgServerCursor::kBatchRows)) kept.clear();  // as the provider holds a batch
    }
    return PQntuples(result);
  }
};

// The benchmark's database, made on first use; null (the benchmark skipped with the reason) when it
// could not be made.
PgBench* Ready(benchmark::State& state) {
  static PgBench bench;
  if (bench.error.empty()) return &bench;
  state.SkipWithError(bench.error.c_str());
  return nullptr;
}

// Every row `filter` selects through a search cursor, each value read; the count (-1 on failure).
int SearchThroughProvider(IRowTable* table, IRowFilter* filter) {
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(table->Search(filter, VARIANT_FALSE, cursor.Reset()))) return -1;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  int count = 0;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    for (LONG field = 0; field < 5; ++field) {
      Variant value;
      if (FAILED(row->GetValue(field, &value))) return -1;
      benchmark::DoNotOptimize(value);
    }
    ++count;
  }
  return hr == S_FALSE ? count : -1;
}

InterfacePtr<IRowFilter> WhereFilter(const char16_t* where) {
  auto filter = Make<IRowFilter>(CLSID_QueryFilter);
  if (filter) filter->SetWhereClause(BString(where));
  return filter;
}

InterfacePtr<IRowFilter> WindowFilter(double xMin, double yMin, double xMax, double yMax) {
  auto box = Make<IImportedShape>(CLSID_EnvelopeGeometry);
  auto filter = Make<ISpatialRowFilter>(CLSID_SpatialFilter);
  if (!box || !filter || FAILED(box->PutCoords(xMin, yMin, xMax, yMax))) return nullptr;
  filter->SetGeometry(InterfacePtr<IImportedGeometry>::ConstructQuery(box).Get());
  filter->SetSpatialRelation(1);  // intersects
  return InterfacePtr<IRowFilter>::ConstructQuery(filter);
}

// One search benchmark: the provider's search for `filter` against the prepared `statement`.
void CompareSearch(benchmark::State& state, IRowFilter* filter, const char* statement, const std::string& parameter) {
  PgBench* bench = Ready(state);
  if (!bench) return;
  BenchSamples provider, plain;
  for (auto _ : state) {
    int throughProvider = 0, throughLibpq = 0;
    TimeSideBySide(
        provider, [&] { return (throughProvider = SearchThroughProvider(bench->poles.Get(), filter)) > 0; }, plain,
        [&] { return (throughLibpq = bench->SelectPlain(statement, parameter)) > 0; });
    if (throughProvider != throughLibpq || throughProvider <= 0) {
      state.SkipWithError("the two sides read different rows");
      break;
    }
    state.counters["rows"] = throughProvider;
  }
  ReportRatio(state, provider, "provider_ms", plain);
  state.SetLabel("target: ratio <= 1.5");
}

void BM_FullSearch(benchmark::State& state) { CompareSearch(state, nullptr, "all", ""); }
BENCHMARK(BM_FullSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AttributeSearch(benchmark::State& state) {
  CompareSearch(state, WhereFilter(u"KIND = 3").Get(), "kind", "3");
}
BENCHMARK(BM_AttributeSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SpatialWindow(benchmark::State& state) {
  // A hundredth of the extent: 100 of the grid's 1,000 columns and a tenth of its rows (its one row
  // on the small size).
  const double yMax = std::max(1, kFeatures / 10000) - 0.5;
  const std::string box = "(99.5,-0.5),(199.5," + std::to_string(yMax) + ")";
  CompareSearch(state, WindowFilter(99.5, -0.5, 199.5, yMax).Get(), "window", box);
}
BENCHMARK(BM_SpatialWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BufferedInserts(benchmark::State& state) {
  PgBench* bench = Ready(state);
  if (!bench) return;
  BenchSamples provider, plain, copied, providerCpu, copiedCpu;
  // `write` timed into `times`, and the process's CPU time it took into *cpu when given; whether it
  // succeeded.
  const auto timed = [](BenchSamples& times, BenchSamples* cpu, auto write) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuMilliseconds();
    const bool done = write();
    if (cpu) cpu->Add(ProcessCpuMilliseconds() - cpuStart);
    times.Add(MillisecondsSince(start));
    return done;
  };
  for (auto _ : state) {
    if (!timed(copied, &copiedCpu, [&] { return bench->CopyPlain() == kFeatures; }) ||
        !timed(provider, &providerCpu, [&] { return InsertFeatures(bench->inserted.Get(), kFeatures) == kFeatures; }) ||
        !timed(plain, nullptr, [&] { return bench->InsertPlain() == kFeatures; })) {
      state.SkipWithError("a pass did not write every feature");
      break;
    }
  }
  ReportRatio(state, provider, "provider_ms", plain);
  copied.Report(state, "copy_ms");
  state.counters["copy_ratio"] = provider.Median() / copied.Median();
  // The client's share: what the caller and the provider compute per pass against libpq's encoding.
  providerCpu.Report(state, "provider_cpu_ms");
  copiedCpu.Report(state, "copy_cpu_ms");
  state.SetLabel("target: copy_ratio <= 1.2");
}
BENCHMARK(BM_BufferedInserts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
