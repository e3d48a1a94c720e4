// GK_Graph_Validate with one overlap rule (rule type 3) over a grid of polygons, against GEOS finding
// the same overlaps directly:
//   - the engine, through the in-memory caller of the tests (test_support/engine_harness.h): every
//     polygon read through the callbacks, integrated within the block's tolerance (the shifted
//     polygons' corners crack their neighbours' edges, which are written back), checked with rule
//     type 3 and each overlap written as a new error;
//   - GEOS: the same polygons made from their coordinates, an STRtree over them, and for each pair
//     of candidates an intersects test and then the interior-overlap relate ("2********").
// The layout and the GEOS side are overlap_grid.h's. Both sides must find one overlap per shifted
// square; a difference aborts the run.
//
// Counters (medians over the iterations): engine_ms, baseline_ms and ratio (engine over GEOS).
// Target: ratio <= 4. Measured once (Release, a shared 8-core machine under load, 10,000 polygons,
// 100 overlaps): ratio 2.6 (engine 957 ms, GEOS 368 ms).
//
// KESTRUM_BENCH_SMALL keeps a hundredth of the polygons (a 10 by 10 grid).
//
// BM_ValidateDenseShape: GK_Graph_Validate of one feature whose vertices crowd within the cluster
// tolerance (0.01) of each other, beside the same shape spread out (steps of 1 for steps of 0.004,
// its spokes apart): a road star of 500 parts meeting at one point (rules 40 and 44), a road
// zig-zagging 5 up and down over 500 vertices (rule 39), the same stored as a road and a parcel (the
// integration refuses it: {8, 1}), a parcel comb of 200 teeth (rules 3 and 1), and road stars of
// 2000, 4000 and 8000 parts whose outer ends also crowd within the tolerance (rules 39 and 40;
// CrowdedStar: one shape at three scales, so that the three show how the work grows with the
// parts), and such stars of 1000 and 2000 whose spokes start within the tolerance of the centre.
// Counters: engine_ms (the dense shape), baseline_ms (the spread one) and ratio. Target:
// engine_ms <= 250 each. Measured (Release, a shared 8-core machine): star 6 ms (spread 7), zig-zag
// 5 ms (0.2), refused zig-zag 135 ms (51), comb 5 ms (0.6); through a topology on a file the star
// took 2 s and the zig-zag road and parcel 15 s before (sanitizers: 6 s and 60 s). The stars of
// 2000, 4000 and 8000: 0.4, 1.7 and 7.9 s when every pair of spokes was tried (growing as the
// count to the power 2.1), 30, 62 and 131 ms since pairs of segments sharing an end are settled
// at their shared end (power 1.1); the spread stars, whose long spokes share no end and whose boxes
// all meet, 34, 135 and 570 ms either way. Fuzzy stars of 1000 and 2000 (FuzzyStar: CrowdedStar
// with its spokes starting within the tolerance of the centre): refused ({8, 1}) after 32 passes,
// 4.0 and 7.8 s, when the crossings of spokes whose starts were about to merge were put on both;
// 21 and 68 ms since they are not (two passes, as the star of 1000 whose spokes meet at one point).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench_samples.h"
#include "overlap_grid.h"
#include "test_support/engine_harness.h"

namespace topoengine_validate_bench {

using namespace overlap_grid;

// The engine: validate the whole grid; the number of errors it added.
size_t EngineOverlaps(test_support::EngineHarness& harness) {
  if (harness.Open() != GK_Status{0, 0}) return 0;
  harness.added.clear();
  GK_RuleInstance overlap{3, 1, 1, 1, 0, 0, 0, 0};
  GK_RuleInstance* rules[] = {&overlap, nullptr};
  const double edge = GridEdge() + 1;
  const std::vector<uint8_t> area = test_support::RectangleBuffer(-1, -1, edge, edge);
  const GK_Status status = GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, rules);
  harness.Close();
  harness.ClearLog();
  return status == GK_Status{0, 0} ? harness.added.size() : 0;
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

using Points = std::vector<std::pair<double, double>>;

// A shape of `type` of `parts`.
std::vector<uint8_t> ShapeOf(int32_t type, const std::vector<Points>& parts) {
  geometry::Shape shape(type);
  for (const Points& part : parts) {
    shape.parts.push_back(int32_t(shape.points.size()));
    for (const auto& [x, y] : part) shape.points.push_back(geometry::MakeVertex(x, y));
  }
  return test_support::ShapeBufferOf(shape);
}

// `count` spokes from (250, 250), each from `inner` to `outer` away from it.
std::vector<Points> Star(int count, double inner, double outer) {
  std::vector<Points> star;
  for (int i = 0; i < count; ++i) {
    const double c = std::cos(2 * M_PI * i / count), s = std::sin(2 * M_PI * i / count);
    star.push_back({{250 + inner * c, 250 + inner * s}, {250 + outer * c, 250 + outer * s}});
  }
  return star;
}

// `count` spokes meeting at one point whose outer ends crowd within the tolerance (0.01), 0.0079
// apart whatever the count: count / 800 long (dense, `step` 0.004); spread, from count / 500 to
// count / 25 away from the centre (its inner ends 0.0126 apart). The stars of every count are one
// shape at another scale, so that their times show how the work grows with the count.
std::vector<Points> CrowdedStar(int count, double step) {
  const double scale = count / 8000.0;
  return step > 0.01 ? Star(count, 16 * scale, 320 * scale) : Star(count, 0, 10 * scale);
}

// CrowdedStar with the inner end of spoke i moved by (0.001 (i mod 4), 0.001 (i mod 3)): the
// dense star's spokes no longer meet at one point but within the tolerance of it.
std::vector<Points> FuzzyStar(int count, double step) {
  std::vector<Points> star = CrowdedStar(count, step);
  for (int i = 0; i < count; ++i) star[i][0].first += 0.001 * (i % 4), star[i][0].second += 0.001 * (i % 3);
  return star;
}

// 500 vertices zig-zagging 5 up and down, `step` a step; closed into a ring for a parcel.
std::vector<Points> ZigZag(double step, bool ring) {
  Points line;
  for (int i = 0; i < 500; ++i) line.emplace_back(100 + step * i, 100 + (i % 2 ? 5 : 0));
  if (ring) line.push_back(line.front());
  return {line};
}

// 200 teeth 0.02 wide and `gap` apart, 4 high on a base 1 high.
std::vector<Points> Comb(double gap) {
  Points ring;
  for (int i = 0; i < 200; ++i) {
    const double left = 300 + i * (0.02 + gap);
    ring.insert(ring.end(),
                {{left, i == 0 ? 300 : 301}, {left, 305}, {left + 0.02, 305}, {left + 0.02, i == 199 ? 300 : 301}});
  }
  ring.push_back(ring.front());
  return {ring};
}

// The engine's status of validating `roads` and `parcels` (either may be empty) with `rules` (rule
// type, class number: 1 roads, 2 parcels).
GK_Status ValidateDense(const std::vector<Points>& roads, const std::vector<Points>& parcels,
                        std::vector<std::pair<int32_t, int32_t>> rules) {
  test_support::EngineHarness harness;
  harness.params.cluster_tolerance = 0.01;
  harness.AddClass("roads", GK_CLASS_POLYLINE);
  harness.AddClass("parcels", GK_CLASS_POLYGON);
  harness.AddClass("point errors", GK_CLASS_POINT_ERRORS);
  harness.AddClass("line errors", GK_CLASS_LINE_ERRORS);
  harness.AddClass("polygon errors", GK_CLASS_POLYGON_ERRORS);
  if (!roads.empty()) harness.classes[0].features.emplace_back(1, ShapeOf(kGeometryPolyline, roads));
  if (!parcels.empty()) harness.classes[1].features.emplace_back(1, ShapeOf(kGeometryPolygon, parcels));
  std::vector<GK_RuleInstance> instances;
  for (const auto& [type, owner] : rules)
    instances.push_back({type, int32_t(instances.size() + 1), owner, owner, 0, 0, 0, 0});
  std::vector<GK_RuleInstance*> pointers;
  for (GK_RuleInstance& instance : instances) pointers.push_back(&instance);
  pointers.push_back(nullptr);
  if (harness.Open() != GK_Status{0, 0}) return {-1, -1};
  const std::vector<uint8_t> area = test_support::RectangleBuffer(0, 0, 1000, 1000);
  const GK_Status status = GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, pointers.data());
  harness.Close();
  return status;
}

void BM_ValidateDenseShape(benchmark::State& state) {
  const struct {
    const char* name;
    std::vector<Points> (*roads)(double step), (*parcels)(double step);
    std::vector<std::pair<int32_t, int32_t>> rules;
    GK_Status dense;  // what the dense shape answers
  } cases[] = {
      {"star", [](double step) { return Star(500, step > 0.01 ? 0.5 : 0, 10); }, nullptr, {{40, 1}, {44, 1}}, {0, 0}},
      {"zig-zag", [](double step) { return ZigZag(step, false); }, nullptr, {{39, 1}}, {0, 0}},
      {"zig-zag road and parcel", [](double step) { return ZigZag(step, false); },
       [](double step) { return ZigZag(step, true); }, {{3, 2}, {44, 1}},
       {GK_KIND_BOUND, GK_ERROR_INTEGRATION_UNSETTLED}},
      {"comb", nullptr, Comb, {{3, 2}, {1, 2}}, {0, 0}},
      {"star of 2000", [](double step) { return CrowdedStar(2000, step); }, nullptr, {{39, 1}, {40, 1}}, {0, 0}},
      {"star of 4000", [](double step) { return CrowdedStar(4000, step); }, nullptr, {{39, 1}, {40, 1}}, {0, 0}},
      {"star of 8000", [](double step) { return CrowdedStar(8000, step); }, nullptr, {{39, 1}, {40, 1}}, {0, 0}},
      {"fuzzy star of 1000", [](double step) { return FuzzyStar(1000, step); }, nullptr, {{39, 1}, {40, 1}}, {0, 0}},
      {"fuzzy star of 2000", [](double step) { return FuzzyStar(2000, step); }, nullptr, {{39, 1}, {40, 1}}, {0, 0}},
  };
  const auto& c = cases[state.range(0)];
  state.SetLabel(c.name);
  auto shapes = [&](double step) {
    return std::pair{c.roads ? c.roads(step) : std::vector<Points>{},
                     c.parcels ? c.parcels(step) : std::vector<Points>{}};
  };
  const auto [denseRoads, denseParcels] = shapes(0.004);
  const auto [spreadRoads, spreadParcels] = shapes(1.0);
  BenchSamples engine, baseline;
  for (auto _ : state) {
    GK_Status dense{}, spread{};
    TimeSideBySide(
        engine, [&] { return (dense = ValidateDense(denseRoads, denseParcels, c.rules)) == c.dense; }, baseline,
        [&] { return (spread = ValidateDense(spreadRoads, spreadParcels, c.rules)) == GK_Status{0, 0}; });
    if (dense != c.dense || spread != GK_Status{0, 0}) {
      std::fprintf(stderr, "%s: dense {%d, %d}, spread {%d, %d}\n", c.name, dense.kind, dense.error, spread.kind,
                   spread.error);
      std::abort();
    }
  }
  ReportRatio(state, engine, "engine_ms", baseline);
}

BENCHMARK(BM_ValidateDenseShape)->DenseRange(0, 8)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace topoengine_validate_bench
