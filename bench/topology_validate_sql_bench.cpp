// A topology's ValidateArea against SpatiaLite doing the same job in SQL, on the same squares, both
// measured in each iteration of one run, at 10,000 and 40,000 squares (100 and 400 with
// KESTRUM_BENCH_SMALL):
//   - the grid: squares of kCell units sharing their edges; 5 % of them (row * 7 + column divisible
//     by 20, never in the last column, so no two shifted squares are neighbours) shifted by kShift
//     onto their right-hand neighbour, each overlapping that neighbour once and leaving a gap where it
//     stood; a point per square, at its centre, or in the gap for a shifted square;
//   - "must not overlap" (rule 3 on Parcels): the topology validates the whole extent of a fresh copy
//     of its scene file (Parcels joined it after they were stored, so all is dirty); SpatiaLite runs
//     a self-join over its R*Tree index with ST_Overlaps, writing ST_Intersection into an error
//     table, in one transaction;
//   - "point must be covered by polygon" (rule 15, Points against Parcels): the topology validates
//     as above (it integrates the polygons and the points too); SpatiaLite writes every point with
//     NOT EXISTS a parcel from its R*Tree index that ST_Covers it into an error table.
// Both sides must find one error per shifted square, and the topology must leave nothing dirty;
// otherwise the benchmark stops with an error. SpatiaLite is loaded as an SQLite extension
// (mod_spatialite, Debian's libsqlite3-mod-spatialite); without it the benchmark stops with an
// error saying so. The files are built before the clock starts, in a scratch folder that is also the
// registry's and the temporary folder, so that every run validates with the default settings.
//
// Counters (medians over the iterations): validate_ms, baseline_ms (SpatiaLite) and ratio; the same
// in the process's CPU time, which the load of other programs disturbs less: validate_cpu_ms,
// baseline_cpu_ms, cpu_ratio. Goals: "must not overlap" ratio <= 1, "point covered by polygon"
// ratio <= 3, each ratio about the same at both sizes (linear growth). Measured (Release, a shared
// 8-core machine, two runs): "must not overlap" 0.68 and 0.95 at 10,000 squares, 1.00 and 0.79 at
// 40,000 (ValidateArea 0.33 to 0.61 s and 1.9 to 2.1 s); "point covered by polygon" 8.5 and 8.7 at
// 10,000, 9.2 and 7.9 at 40,000 (0.34 to 0.51 s and 1.6 to 2.3 s against SpatiaLite's 40 to 60 ms
// and 0.18 to 0.29 s). Before the integration's own index, its fast path and the rectangle search
// (a more loaded machine): 3.4 to 4.5 and 3.1; 19 to 29 and 23.
// Later (three runs each of the integration before and after its area test by bounds and its lookup
// of moved pieces, alternating, a machine under a load of about 20 on 8 cores): "point covered by
// polygon" cpu_ratio 8.9 to 9.6 before and 9.1 to 10.2 after at 10,000 (ValidateArea's CPU 538 to
// 591 ms before, 355 to 759 ms after), 7.2 to 11.7 before and 7.2 to 7.7 after at 40,000; "must not
// overlap" 0.64 to 1.08 either way. What the point rule spends beyond SpatiaLite (a profile of
// ValidateArea at 10,000): the integration about 42 % (most of it the index searches of its marking,
// cracking and clustering: 2,950 of the 20,000 features are worked on, in three passes), writing
// back the features it changed about 25 % (the SQL updates with their spatial index), reading the
// features 14 %, the rule's checks 8 %. Reading, writing back and checking alone come to about four
// times SpatiaLite's statement, which reads no feature into objects and writes none back: the goal of
// 3 is out of reach while the topology stores what it integrates.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_objects.h"
#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "overlap_grid.h"
#include "overlap_topology_scene.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"

namespace topology_validate_sql_bench {

using overlap_grid::kCell;
using overlap_grid::kShift;
using overlap_grid::Square;
using namespace overlap_topology_scene;

constexpr LONG kPointCoveredByPolygon = 15;

struct Point {
  double x, y;
};

// The squares and points of one benchmark size, and how many of the squares were shifted.
struct Grid {
  int side = 0;
  std::vector<Square> squares;
  std::vector<Point> points;
  size_t shifted = 0;

  explicit Grid(int count) : side(int(std::lround(std::sqrt(double(count))))) {
    for (int row = 0; row < side; ++row) {
      for (int column = 0; column < side; ++column) {
        Square square{column * kCell, row * kCell};
        Point point{square.xmin + kCell / 2, square.ymin + kCell / 2};
        if ((row * 7 + column) % 20 == 0 && column != side - 1) {
          point.x = square.xmin + kShift / 2;
          square.xmin += kShift;
          ++shifted;
        }
        squares.push_back(square);
        points.push_back(point);
      }
    }
  }

  double Edge() const { return side * kCell + kShift; }
};

// The points stored in `points` through one buffered insert cursor; false when a step failed.
bool StorePoints(IGeometryClass* points, const std::vector<Point>& coordinates) {
  auto table = InterfacePtr<IRowTable>::ConstructQuery(points);
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (!table || FAILED(table->Insert(VARIANT_TRUE, cursor.Reset())) || FAILED(table->CreateRowBuffer(buffer.Reset())))
    return false;
  for (const Point& coordinate : coordinates) {
    auto point = Make<IPointCoords>(CLSID_PointGeometry);
    if (!point || FAILED(point->PutCoords(coordinate.x, coordinate.y)) ||
        FAILED(buffer->PutValue(1, Variant(static_cast<IUnknown*>(point.Get())))) ||
        FAILED(cursor->InsertRow(buffer.Get(), nullptr)))
      return false;
  }
  return SUCCEEDED(cursor->Flush());
}

// The rule "Points must be covered by Parcels" added to `topology`.
bool AddPointRule(ITopologyDataset* topology, LONG pointsId, LONG parcelsId) {
  auto rule = Make<ITopologyRuleDefinition>(CLSID_TopologyRule);
  auto rules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(topology);
  return rule && rules && SUCCEEDED(rule->SetTopologyRuleType(kPointCoveredByPolygon)) &&
         SUCCEEDED(rule->SetOriginClassID(pointsId)) && SUCCEEDED(rule->SetAllOriginSubtypes(VARIANT_TRUE)) &&
         SUCCEEDED(rule->SetDestinationClassID(parcelsId)) &&
         SUCCEEDED(rule->SetAllDestinationSubtypes(VARIANT_TRUE)) && SUCCEEDED(rules->AddRule(rule.Get()));
}

// The topology's scene for `ruleType` in the new file `folder`/`name`: Parcels (and, for the point
// rule, Points) stored, then the topology over them with the one rule. False when a step failed.
bool MakeTopologyFile(const std::string& folder, const std::string& name, const Grid& grid, LONG ruleType) {
  auto factory = test_support::NewSqliteFactory();
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<IFeatureDataset> land;
  InterfacePtr<IGeometryClass> parcels, points;
  if (!factory || FAILED(test_support::CreateGeodatabase(factory.Get(), folder, name)) ||
      FAILED(factory->OpenFromFile(BString(Utf8ToUtf16(folder + "/" + name).c_str()), 0, workspace.Reset())) ||
      !CreateParcels(workspace.Get(), grid.squares, land, parcels))
    return false;
  const bool pointRule = ruleType == kPointCoveredByPolygon;
  auto pointFields = FeatureFields(kGeometryPoint, false);
  if (pointRule && (!pointFields ||
                    FAILED(land->CreateFeatureClassInDataset(BString(u"Points"), pointFields.Get(), nullptr, nullptr,
                                                             1, BString(u"SHAPE"), nullptr, points.Reset())) ||
                    !StorePoints(points.Get(), grid.points)))
    return false;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(land);
  InterfacePtr<ITopologyDataset> topology;
  LONG parcelsId = -1, pointsId = -1;
  if (!topologies || FAILED(parcels->ObjectClassID(&parcelsId)) ||
      FAILED(topologies->CreateTopologyInDataset(BString(kTopology), 0.001, 1000000, nullptr, topology.Reset())) ||
      FAILED(topology->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE)))
    return false;
  if (!pointRule) return AddOverlapRule(topology.Get(), parcelsId);
  return SUCCEEDED(points->ObjectClassID(&pointsId)) &&
         SUCCEEDED(topology->AddClass(points.Get(), 5, 1, 1, VARIANT_FALSE)) &&
         AddPointRule(topology.Get(), pointsId, parcelsId);
}

// The SpatiaLite side: a database with the parcels and points, each with its R*Tree index, and
// the two error tables. `failure` says why it could not be made.
class SpatialiteScene {
 public:
  SpatialiteScene(const std::string& file, const Grid& grid) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
      failure_ = "the SpatiaLite database cannot be opened";
      return;
    }
    char* message = nullptr;
    sqlite3_enable_load_extension(db_, 1);
    if (sqlite3_load_extension(db_, "mod_spatialite", nullptr, &message) != SQLITE_OK) {
      failure_ = "SpatiaLite (mod_spatialite, Debian package libsqlite3-mod-spatialite) cannot be loaded: " +
                 std::string(message ? message : "no message");
      sqlite3_free(message);
      return;
    }
    if (!Fill(grid)) failure_ = "the SpatiaLite database cannot be filled: " + std::string(sqlite3_errmsg(db_));
  }
  ~SpatialiteScene() { sqlite3_close(db_); }
  SpatialiteScene(const SpatialiteScene&) = delete;
  SpatialiteScene& operator=(const SpatialiteScene&) = delete;

  const std::string& failure() const { return failure_; }

  // The error table emptied (not timed by the callers).
  bool Empty(const char* table) { return Run(std::string("DELETE FROM ") + table); }

  // The overlaps written into overlap_errors, in one transaction.
  bool Overlaps() {
    return Run(
        "BEGIN; INSERT INTO overlap_errors (a, b, geom) SELECT p.id, q.id, ST_Intersection(p.geom, q.geom) "
        "FROM parcels p CROSS JOIN idx_parcels_geom r CROSS JOIN parcels q ON q.id = r.pkid "
        "WHERE r.xmin <= MbrMaxX(p.geom) AND r.xmax >= MbrMinX(p.geom) "
        "AND r.ymin <= MbrMaxY(p.geom) AND r.ymax >= MbrMinY(p.geom) "
        "AND q.id > p.id AND ST_Overlaps(p.geom, q.geom) = 1; COMMIT;");
  }

  // The points that no parcel covers written into point_errors, in one transaction.
  bool UncoveredPoints() {
    return Run(
        "BEGIN; INSERT INTO point_errors (a, geom) SELECT p.id, p.geom FROM points p WHERE NOT EXISTS "
        "(SELECT 1 FROM idx_parcels_geom r CROSS JOIN parcels s ON s.id = r.pkid WHERE r.xmin <= ST_X(p.geom) "
        "AND r.xmax >= ST_X(p.geom) AND r.ymin <= ST_Y(p.geom) AND r.ymax >= ST_Y(p.geom) "
        "AND ST_Covers(s.geom, p.geom) = 1); COMMIT;");
  }

  // The rows of `table`; -1 when they cannot be counted.
  long Count(const char* table) {
    sqlite3_stmt* count = nullptr;
    long rows = -1;
    if (sqlite3_prepare_v2(db_, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &count, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      rows = long(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);
    return rows;
  }

 private:
  bool Run(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

  bool Fill(const Grid& grid) {
    if (!Run("SELECT InitSpatialMetadata(1); CREATE TABLE parcels (id INTEGER PRIMARY KEY); "
             "SELECT AddGeometryColumn('parcels', 'geom', 0, 'POLYGON', 'XY'); "
             "CREATE TABLE points (id INTEGER PRIMARY KEY); "
             "SELECT AddGeometryColumn('points', 'geom', 0, 'POINT', 'XY'); "
             "CREATE TABLE overlap_errors (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER); "
             "SELECT AddGeometryColumn('overlap_errors', 'geom', 0, 'GEOMETRY', 'XY'); "
             "CREATE TABLE point_errors (id INTEGER PRIMARY KEY, a INTEGER); "
             "SELECT AddGeometryColumn('point_errors', 'geom', 0, 'POINT', 'XY'); BEGIN;"))
      return false;
    sqlite3_stmt* parcel = nullptr;
    sqlite3_stmt* point = nullptr;
    bool filled = sqlite3_prepare_v2(db_, "INSERT INTO parcels (geom) VALUES (BuildMbr(?, ?, ?, ?, 0))", -1, &parcel,
                                     nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db_, "INSERT INTO points (geom) VALUES (MakePoint(?, ?, 0))", -1, &point,
                                     nullptr) == SQLITE_OK;
    for (size_t i = 0; filled && i < grid.squares.size(); ++i) {
      const Square& square = grid.squares[i];
      sqlite3_bind_double(parcel, 1, square.xmin);
      sqlite3_bind_double(parcel, 2, square.ymin);
      sqlite3_bind_double(parcel, 3, square.xmin + kCell);
      sqlite3_bind_double(parcel, 4, square.ymin + kCell);
      sqlite3_bind_double(point, 1, grid.points[i].x);
      sqlite3_bind_double(point, 2, grid.points[i].y);
      filled = sqlite3_step(parcel) == SQLITE_DONE && sqlite3_step(point) == SQLITE_DONE &&
               sqlite3_reset(parcel) == SQLITE_OK && sqlite3_reset(point) == SQLITE_OK;
    }
    sqlite3_finalize(parcel);
    sqlite3_finalize(point);
    return filled && Run("COMMIT; SELECT CreateSpatialIndex('parcels', 'geom'); "
                         "SELECT CreateSpatialIndex('points', 'geom');");
  }

  sqlite3* db_ = nullptr;
  std::string failure_;
};

// One side-by-side run for `ruleType` over state.range(0) squares (BenchSize of it).
void ValidateAgainstSpatialite(benchmark::State& state, LONG ruleType) {
  TempFolder folder;
  ScopedEnv environment;
  environment.Set("KESTRUM_REGISTRY", folder.path() + "/registry.db");
  environment.Set("TMPDIR", folder.path());
  const Grid grid(BenchSize(int(state.range(0))));
  const bool pointRule = ruleType == kPointCoveredByPolygon;
  const char* errorTable = pointRule ? "point_errors" : "overlap_errors";
  SpatialiteScene spatialite(folder.path() + "/spatialite.sqlite", grid);
  if (!spatialite.failure().empty()) {
    state.SkipWithError(spatialite.failure().c_str());
    return;
  }
  const std::string scene = folder.path() + "/scene.geodatabase";
  if (!MakeTopologyFile(folder.path(), "scene.geodatabase", grid, ruleType)) {
    state.SkipWithError("the topology's scene cannot be built");
    return;
  }
  BenchSamples validating, baseline, validatingCpu, baselineCpu;
  // `side` run with the process's CPU time it took added to `cpu`.
  const auto timedCpu = [](BenchSamples& cpu, auto side) {
    const double start = ProcessCpuMilliseconds();
    const bool done = side();
    cpu.Add(ProcessCpuMilliseconds() - start);
    return done;
  };
  int run = 0;
  for (auto _ : state) {
    SceneCopy copy(scene, folder.path() + "/run" + std::to_string(++run) + ".geodatabase");
    if (!copy.topology || !spatialite.Empty(errorTable)) {
      state.SkipWithError("a copy of the scene cannot be opened, or SpatiaLite's errors cannot be emptied");
      return;
    }
    const bool done = TimeSideBySide(
        validating, [&] { return timedCpu(validatingCpu, [&] { return copy.Validate(grid.Edge()); }); }, baseline,
        [&] {
          return timedCpu(baselineCpu, [&] { return pointRule ? spatialite.UncoveredPoints() : spatialite.Overlaps(); });
        });
    const long expected = long(grid.shifted);
    if (!done || !copy.Clean() || copy.Errors(pointRule ? 1 : 4) != expected ||
        spatialite.Count(errorTable) != expected) {
      state.SkipWithError("a side did not find one error per shifted square, or dirty areas were left");
      return;
    }
  }
  ReportRatio(state, validating, "validate_ms", baseline);
  validatingCpu.Report(state, "validate_cpu_ms");
  baselineCpu.Report(state, "baseline_cpu_ms");
  state.counters["cpu_ratio"] = validatingCpu.Median() / baselineCpu.Median();
  state.counters["errors"] = double(grid.shifted);
  state.SetLabel(pointRule ? "point covered by polygon; goal: ratio <= 3" : "must not overlap; goal: ratio <= 1");
}

void BM_MustNotOverlapVsSpatialite(benchmark::State& state) { ValidateAgainstSpatialite(state, kMustNotOverlap); }
void BM_PointCoveredVsSpatialite(benchmark::State& state) {
  ValidateAgainstSpatialite(state, kPointCoveredByPolygon);
}

BENCHMARK(BM_MustNotOverlapVsSpatialite)->Arg(10000)->Arg(40000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointCoveredVsSpatialite)->Arg(10000)->Arg(40000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace topology_validate_sql_bench
