// GK_Graph_Validate with one overlap rule (rule type 3) over a grid of polygons, against GEOS finding
// the same overlaps directly:
//   - the engine, through the in-memory caller of the tests (test_support/engine_harness.h): every
//     polygon read through the callbacks, integrated within the block's tolerance (the shifted
//     polygons' corners crack their neighbours' edges, which are written back), checked with rule
//     type 3 and each overlap written as a new error;
//   - GEOS: the same polygons made from their coordinates, an STRtree over them, and for each pair
//     of candidates an intersects test and then the interior-overlap relate ("2********").
// The layout: kSide by kSide squares of 10 units sharing their edges; 1 % of them (chosen from a
// fixed seed, never in the last column) shifted by 3 units onto their right-hand neighbour. Both
// sides must find one overlap per shifted square; a difference aborts the run.
//
// Counters (medians over the iterations): engine_ms, baseline_ms and ratio (engine over GEOS).
// Target: ratio <= 4. Measured once (Release, a shared 8-core machine under load, 10,000 polygons,
// 100 overlaps): ratio 2.6 (engine 957 ms, GEOS 368 ms).
//
// KESTRUM_BENCH_SMALL keeps a hundredth of the polygons (a 10 by 10 grid).
#include <benchmark/benchmark.h>

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "bench_samples.h"
#include "bench_size.h"
#include "test_support/engine_harness.h"

namespace topoengine_validate_bench {

const int kSide = int(std::lround(std::sqrt(double(BenchSize<int>(10000)))));
constexpr double kCell = 10.0;
constexpr double kShift = 3.0;

struct Square {
  double xmin, ymin;
};

const std::vector<Square>& Squares() {
  static const std::vector<Square> squares = [] {
    std::vector<Square> made;
    for (int row = 0; row < kSide; ++row) {
      for (int column = 0; column < kSide; ++column) made.push_back({column * kCell, row * kCell});
    }
    std::mt19937 random(53);
    std::uniform_int_distribution<int> pick(0, kSide * kSide - 1);
    std::set<int> shifted;
    while (int(shifted.size()) < std::max(1, kSide * kSide / 100)) {
      const int i = pick(random);
      if (i % kSide != kSide - 1) shifted.insert(i);
    }
    for (int i : shifted) made[size_t(i)].xmin += kShift;
    return made;
  }();
  return squares;
}

size_t ExpectedOverlaps() { return size_t(std::max(1, kSide * kSide / 100)); }

// The engine: validate the whole grid; the number of errors it added.
size_t EngineOverlaps(test_support::EngineHarness& harness) {
  if (harness.Open() != GK_Status{0, 0}) return 0;
  harness.added.clear();
  GK_RuleInstance overlap{3, 1, 1, 1, 0, 0, 0, 0};
  GK_RuleInstance* rules[] = {&overlap, nullptr};
  const double edge = kSide * kCell + kShift + 1;
  const std::vector<uint8_t> area = test_support::RectangleBuffer(-1, -1, edge, edge);
  const GK_Status status = GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, rules);
  harness.Close();
  harness.ClearLog();
  return status == GK_Status{0, 0} ? harness.added.size() : 0;
}

GEOSGeometry* SquareGeometry(GEOSContextHandle_t context, const Square& square) {
  GEOSCoordSequence* ring = GEOSCoordSeq_create_r(context, 5, 2);
  const double xs[] = {square.xmin, square.xmin, square.xmin + kCell, square.xmin + kCell, square.xmin};
  const double ys[] = {square.ymin, square.ymin + kCell, square.ymin + kCell, square.ymin, square.ymin};
  for (unsigned i = 0; i < 5; ++i) GEOSCoordSeq_setXY_r(context, ring, i, xs[i], ys[i]);
  return GEOSGeom_createPolygon_r(context, GEOSGeom_createLinearRing_r(context, ring), nullptr, 0);
}

// GEOS directly: make the polygons, index them, test each pair of candidates.
size_t GeosOverlaps() {
  GEOSContextHandle_t context = GEOS_init_r();
  const std::vector<Square>& squares = Squares();
  std::vector<GEOSGeometry*> polygons;
  GEOSSTRtree* tree = GEOSSTRtree_create_r(context, 10);
  for (const Square& square : squares) {
    polygons.push_back(SquareGeometry(context, square));
    GEOSSTRtree_insert_r(context, tree, polygons.back(), reinterpret_cast<void*>(polygons.size() - 1));
  }
  struct Query {
    GEOSContextHandle_t context;
    const std::vector<GEOSGeometry*>* polygons;
    size_t self;
    size_t found;
  } query{context, &polygons, 0, 0};
  for (size_t i = 0; i < polygons.size(); ++i) {
    query.self = i;
    GEOSSTRtree_query_r(
        context, tree, polygons[i],
        [](void* item, void* data) {
          auto* q = static_cast<Query*>(data);
          const size_t j = reinterpret_cast<size_t>(item);
          if (j <= q->self) return;
          const GEOSGeometry* a = (*q->polygons)[q->self];
          const GEOSGeometry* b = (*q->polygons)[j];
          if (GEOSIntersects_r(q->context, a, b) == 1 && GEOSRelatePattern_r(q->context, a, b, "2********") == 1) {
            ++q->found;
          }
        },
        &query);
  }
  GEOSSTRtree_destroy_r(context, tree);
  for (GEOSGeometry* polygon : polygons) GEOSGeom_destroy_r(context, polygon);
  GEOS_finish_r(context);
  return query.found;
}

void BM_ValidateOverlapsAgainstGeos(benchmark::State& state) {
  test_support::EngineHarness harness;
  auto& parcels = harness.AddClass("parcels", GK_CLASS_POLYGON);
  int32_t id = 0;
  for (const Square& square : Squares()) {
    parcels.features.emplace_back(++id, test_support::RectangleBuffer(square.xmin, square.ymin, square.xmin + kCell,
                                                                      square.ymin + kCell));
  }
  harness.AddClass("errors", GK_CLASS_POLYGON_ERRORS);
  BenchSamples engine, baseline;
  for (auto _ : state) {
    size_t engine_found = 0, geos_found = 0;
    TimeSideBySide(engine, [&] { return (engine_found = EngineOverlaps(harness)) > 0; }, baseline,
                   [&] { return (geos_found = GeosOverlaps()) > 0; });
    if (engine_found != ExpectedOverlaps() || geos_found != ExpectedOverlaps()) {
      std::fprintf(stderr, "overlaps: engine %zu, GEOS %zu, expected %zu\n", engine_found, geos_found,
                   ExpectedOverlaps());
      std::abort();
    }
  }
  ReportRatio(state, engine, "engine_ms", baseline);
}

BENCHMARK(BM_ValidateOverlapsAgainstGeos)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace topoengine_validate_bench
