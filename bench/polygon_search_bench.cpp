// Polygon searches of point features on both providers against a floor that does the same work with
// the database's own client library and GEOS: kSearches polygons (wavy rings of 64 vertices spread
// over a grid of points one unit apart), each searched for the points it holds (relation 1,
// intersects) through a spatial filter on the provider's table asking for the object ID and the
// shape, each row's object ID and shape read;
// the floor asks the spatial index for the candidates whose envelopes meet the polygon's (SQLite's
// R*Tree joined to the table; PostgreSQL's box column with its GiST index, `&&`) and tests each
// candidate's shape with GEOS's prepared form of the polygon, made once per search, keeping the hits'
// IDs and shape bytes. `provider_ms` and `baseline_ms` are medians per pass of all searches (`_min`
// the minima); `ratio` the provider's over the floor's; `candidates` the envelopes that met,
// `hits` the rows found, `provider_us_per_candidate` the provider's time per candidate.
// `provider_cpu_ms` and `baseline_cpu_ms` are the medians of the CPU time each side's pass used, in
// this process and, on PostgreSQL, in the server's session it talks to (read from /proc, the test
// server running here); `cpu_ratio` theirs: a figure other programs' load on a shared machine
// disturbs less than the time on the clock.
//
// Targets, printed in the labels: ratio <= 1.5, under 2 us a candidate.
//
// SQLite: a scratch file of kPoints points. PostgreSQL: needs the test server (scripts/pg-server);
// skipped without it. KESTRUM_BENCH_SMALL divides the counts by 100.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "pg_bench_geodatabase.h"
#include "plain_sqlite.h"
#include "point_feature_class.h"
#include "pole_features.h"
#include "wendle/variant.h"

namespace {

const int kPoints = BenchSize(100000);
const int kSearches = BenchSize(200);
constexpr int kRingVertices = 64;

struct Ring {
  std::vector<WKSPoint> points;  // closed
  WKSEnvelope box{};
};

// Search polygon i: a ring about a center on the grid, its radius rising and falling five times
// round it, so that about two thirds of its envelope's points lie inside.
Ring SearchRing(int i) {
  const int rows = std::max(1, kPoints / 1000);
  const double cx = 8 + std::fmod(i * 49.7, 984.0), cy = rows < 20 ? rows / 2.0 : 8 + std::fmod(i * 13.3, rows - 16.0);
  Ring ring;
  ring.box = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int v = 0; v <= kRingVertices; ++v) {
    const double angle = 2 * M_PI * (v % kRingVertices) / kRingVertices, radius = 6.0 * (1 + 0.2 * std::sin(5 * angle));
    const WKSPoint p{cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
    ring.points.push_back(p);
    ring.box = {std::min(ring.box.XMin, p.X), std::min(ring.box.YMin, p.Y), std::max(ring.box.XMax, p.X),
                std::max(ring.box.YMax, p.Y)};
  }
  return ring;
}

InterfacePtr<IRowFilter> PolygonFilter(const Ring& ring) {
  auto polygon = Make<IPointSequence>(CLSID_PolygonGeometry);
  auto filter = Make<ISpatialRowFilter>(CLSID_SpatialFilter);
  if (!polygon || !filter) return nullptr;
  for (const WKSPoint& p : ring.points) {
    auto point = Make<IPointCoords>(CLSID_PointGeometry);
    point->PutCoords(p.X, p.Y);
    polygon->AddPoint(point.Get());
  }
  filter->SetGeometry(InterfacePtr<IImportedGeometry>::ConstructQuery(polygon).Get());
  filter->SetSpatialRelation(1);  // intersects
  auto asked = InterfacePtr<IRowFilter>::ConstructQuery(filter);
  asked->SetSubFields(BString(u"OBJECTID, SHAPE"));  // what the floor reads
  return asked;
}

// The rows `filter` finds in `table`, each row's object ID and shape (field `shapeField`) read; -1
// on failure.
int SearchThroughProvider(IRowTable* table, IRowFilter* filter, LONG shapeField) {
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(table->Search(filter, VARIANT_TRUE, cursor.Reset()))) return -1;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  int count = 0;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    LONG oid = 0;
    Variant shape;
    if (FAILED(row->OID(&oid)) || FAILED(row->GetValue(shapeField, &shape))) return -1;
    benchmark::DoNotOptimize(oid);
    benchmark::DoNotOptimize(shape);
    ++count;
  }
  return hr == S_FALSE ? count : -1;
}

// The filters of the searches, made once: the floor's rings are plain coordinates made in no time.
const std::vector<InterfacePtr<IRowFilter>>& SearchFilters() {
  static const std::vector<InterfacePtr<IRowFilter>> filters = [] {
    std::vector<InterfacePtr<IRowFilter>> made;
    for (int i = 0; i < kSearches; ++i) made.push_back(PolygonFilter(SearchRing(i)));
    return made;
  }();
  return filters;
}

// The rows of every search of `table`, each row's object ID and shape (field `shapeField`) read;
// -1 on failure.
int SearchAll(IRowTable* table, LONG shapeField) {
  int found = 0;
  for (const InterfacePtr<IRowFilter>& filter : SearchFilters()) {
    const int rows = SearchThroughProvider(table, filter.Get(), shapeField);
    if (rows < 0) return -1;
    found += rows;
  }
  return found;
}

// The floor's exact test: GEOS's prepared form of one search ring, which tests point shape buffers.
class PreparedRing {
 public:
  PreparedRing(GEOSContextHandle_t h, const Ring& ring) : h_(h) {
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h, unsigned(ring.points.size()), 2);
    for (size_t i = 0; i < ring.points.size(); ++i)
      GEOSCoordSeq_setXY_r(h, sequence, unsigned(i), ring.points[i].X, ring.points[i].Y);
    polygon_ = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, sequence), nullptr, 0);
    prepared_ = GEOSPrepare_r(h, polygon_);
  }
  ~PreparedRing() {
    GEOSPreparedGeom_destroy_r(h_, prepared_);
    GEOSGeom_destroy_r(h_, polygon_);
  }
  PreparedRing(const PreparedRing&) = delete;
  PreparedRing& operator=(const PreparedRing&) = delete;

  bool Holds(const void* shape, int size) const {
    double x = 0, y = 0;
    if (size < 20) return false;
    std::memcpy(&x, static_cast<const char*>(shape) + 4, 8);
    std::memcpy(&y, static_cast<const char*>(shape) + 12, 8);
    GEOSGeometry* point = GEOSGeom_createPointFromXY_r(h_, x, y);
    const bool holds = GEOSPreparedIntersects_r(h_, prepared_, point) == 1;
    GEOSGeom_destroy_r(h_, point);
    return holds;
  }

 private:
  GEOSContextHandle_t h_;
  GEOSGeometry* polygon_ = nullptr;
  const GEOSPreparedGeometry* prepared_ = nullptr;
};

struct Hit {
  int64_t oid;
  std::vector<uint8_t> shape;
};

struct Counts {
  int candidates = 0, hits = 0;
};

// The CPU time each side has used so far, in milliseconds.
struct CpuMeters {
  std::function<double()> provider, floor;
};

// One benchmark's figures: the provider's and the floor's passes of all searches side by side.
void Compare(benchmark::State& state, int (*provider)(), bool (*floor)(Counts&), const CpuMeters& cpu) {
  BenchSamples providerTimes, floorTimes, providerCpu, floorCpu;
  Counts counts;
  // `run` with the CPU time `meter` counts for it into `samples`.
  const auto metered = [](const std::function<double()>& meter, BenchSamples& samples, auto run) {
    const double start = meter();
    const bool done = run();
    samples.Add(meter() - start);
    return done;
  };
  for (auto _ : state) {
    int throughProvider = 0;
    counts = {};
    if (!TimeSideBySide(
            providerTimes,
            [&] { return metered(cpu.provider, providerCpu, [&] { return (throughProvider = provider()) >= 0; }); },
            floorTimes, [&] { return metered(cpu.floor, floorCpu, [&] { return floor(counts); }); }) ||
        throughProvider != counts.hits) {
      state.SkipWithError("the two sides found different rows");
      return;
    }
  }
  ReportRatio(state, providerTimes, "provider_ms", floorTimes);
  state.counters["provider_cpu_ms"] = providerCpu.Median();
  state.counters["baseline_cpu_ms"] = floorCpu.Median();
  state.counters["cpu_ratio"] = providerCpu.Median() / floorCpu.Median();
  state.counters["candidates"] = counts.candidates;
  state.counters["hits"] = counts.hits;
  state.counters["provider_us_per_candidate"] = counts.candidates ? providerTimes.Median() * 1e3 / counts.candidates : 0;
  state.SetLabel("target: ratio <= 1.5, under 2 us a candidate");
}

GEOSContextHandle_t FloorContext() {
  static GEOSContextHandle_t context = GEOS_init_r();
  return context;
}

// SQLite: the points of a PointFeatureClass, searched through its feature class.
PointFeatureClass& SqlitePoints() {
  static PointFeatureClass points(kPoints);
  return points;
}

int SqliteProvider() { return SearchAll(SqlitePoints().objectClass.Get(), 2); }

bool SqliteFloor(Counts& counts) {
  static sqlite3* db = OpenPlain(SqlitePoints().geodatabase.file);
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT t.OBJECTID, t.SHAPE FROM KES_SI_Poles s JOIN Poles t ON t.OBJECTID = s.id "
                         "WHERE s.minx <= ?2 AND s.maxx >= ?1 AND s.miny <= ?4 AND s.maxy >= ?3",
                         -1, &select, nullptr) != SQLITE_OK)
    return false;
  std::vector<Hit> hits;
  for (int i = 0; i < kSearches; ++i) {
    const Ring ring = SearchRing(i);
    const PreparedRing prepared(FloorContext(), ring);
    sqlite3_bind_double(select, 1, ring.box.XMin);
    sqlite3_bind_double(select, 2, ring.box.XMax);
    sqlite3_bind_double(select, 3, ring.box.YMin);
    sqlite3_bind_double(select, 4, ring.box.YMax);
    hits.clear();
    while (sqlite3_step(select) == SQLITE_ROW) {
      ++counts.candidates;
      const void* shape = sqlite3_column_blob(select, 1);
      const int size = sqlite3_column_bytes(select, 1);
      if (!prepared.Holds(shape, size)) continue;
      const auto* bytes = static_cast<const uint8_t*>(shape);
      hits.push_back({sqlite3_column_int64(select, 0), std::vector<uint8_t>(bytes, bytes + size)});
    }
    benchmark::DoNotOptimize(hits);
    counts.hits += int(hits.size());
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  return true;
}

void BM_PolygonSearchSqlite(benchmark::State& state) {
  if (!SqlitePoints().objectClass) return state.SkipWithError("the feature class cannot be made");
  Compare(state, SqliteProvider, SqliteFloor, {ProcessCpuMilliseconds, ProcessCpuMilliseconds});
}
BENCHMARK(BM_PolygonSearchSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

// PostgreSQL: the points of the insert benchmarks' table on the test server, searched through it.
struct PgPoints {
  PgBenchGeodatabase geodatabase{"kestrum_polygon_bench_"};
  InterfacePtr<IRowTable> table;
  std::unique_ptr<PGconn, void (*)(PGconn*)> plain{nullptr, PQfinish};
  std::string error = geodatabase.error;

  PgPoints() {
    if (!error.empty()) return;
    if (auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(geodatabase.workspace))
      tables->CreateTable(BString(u"Poles"), FeatureFieldList().Get(), nullptr, nullptr, nullptr, table.Reset());
    if (!table || InsertFeatures(table.Get(), kPoints) != kPoints) error = "the features cannot be stored";
    plain = PgBenchConnect(geodatabase.database);
    if (error.empty() && PQstatus(plain.get()) != CONNECTION_OK) error = "libpq cannot connect";
    if (!error.empty()) return;
    std::unique_ptr<PGresult, void (*)(PGresult*)> prepared(
        PQprepare(plain.get(), "candidates", "SELECT objectid, shape FROM poles WHERE kes_shape_box && $1::box", 0,
                  nullptr),
        PQclear);
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) error = PQerrorMessage(plain.get());
    PQclear(PQexec(plain.get(), "ANALYZE poles"));
  }
  ~PgPoints() {
    plain.reset();
    table = nullptr;
  }
};

PgPoints& PostgresPoints() {
  static PgPoints points;
  return points;
}

int PostgresProvider() { return SearchAll(PostgresPoints().table.Get(), 4); }

// The CPU time the server's processes `pids` (comma-separated) have used, in milliseconds, as Linux
// counts it (/proc/<pid>/schedstat); a process not found counts nothing.
double ServerCpuMilliseconds(const std::string& pids) {
  double total = 0;
  for (size_t at = 0; at < pids.size();) {
    const size_t end = std::min(pids.find(',', at), pids.size());
    std::ifstream schedstat("/proc/" + pids.substr(at, end - at) + "/schedstat");
    double nanoseconds = 0;
    if (schedstat >> nanoseconds) total += nanoseconds / 1e6;
    at = end + 1;
  }
  return total;
}

// The server processes of the provider's sessions on the benchmark's database.
std::string ProviderSessions() {
  std::unique_ptr<PGresult, void (*)(PGresult*)> found(
      PQexec(PostgresPoints().plain.get(),
             "SELECT string_agg(pid::text, ',') FROM pg_stat_activity WHERE datname = current_database() AND "
             "application_name = 'kestrum'"),
      PQclear);
  return PQntuples(found.get()) == 1 ? PQgetvalue(found.get(), 0, 0) : "";
}

bool PostgresFloor(Counts& counts) {
  std::vector<Hit> hits;
  for (int i = 0; i < kSearches; ++i) {
    const Ring ring = SearchRing(i);
    const PreparedRing prepared(FloorContext(), ring);
    const std::string box = "(" + std::to_string(ring.box.XMin) + "," + std::to_string(ring.box.YMin) + "),(" +
                            std::to_string(ring.box.XMax) + "," + std::to_string(ring.box.YMax) + ")";
    const char* values[] = {box.c_str()};
    std::unique_ptr<PGresult, void (*)(PGresult*)> rows(
        PQexecPrepared(PostgresPoints().plain.get(), "candidates", 1, values, nullptr, nullptr, 1), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) return false;
    hits.clear();
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
      ++counts.candidates;
      const char* shape = PQgetvalue(rows.get(), row, 1);
      const int size = PQgetlength(rows.get(), row, 1);
      if (!prepared.Holds(shape, size)) continue;
      uint32_t oid = 0;
      std::memcpy(&oid, PQgetvalue(rows.get(), row, 0), 4);
      const auto* bytes = reinterpret_cast<const uint8_t*>(shape);
      hits.push_back({int64_t(ntohl(oid)), std::vector<uint8_t>(bytes, bytes + size)});
    }
    benchmark::DoNotOptimize(hits);
    counts.hits += int(hits.size());
  }
  return true;
}

void BM_PolygonSearchPostgres(benchmark::State& state) {
  if (!PostgresPoints().error.empty()) return state.SkipWithError(PostgresPoints().error.c_str());
  static const std::string provider = ProviderSessions(), floor = std::to_string(PQbackendPID(PostgresPoints().plain.get()));
  Compare(state, PostgresProvider, PostgresFloor,
          {[] { return ProcessCpuMilliseconds() + ServerCpuMilliseconds(provider); },
           [] { return ProcessCpuMilliseconds() + ServerCpuMilliseconds(floor); }});
}
BENCHMARK(BM_PolygonSearchPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
