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
// integration's passes do not settle it, and its passes that always end do), a parcel comb of 200 teeth (rules 3 and 1), and road stars of
// 2000, 4000 and 8000 parts whose outer ends also crowd within the tolerance (rules 39 and 40;
// CrowdedStar: one shape at three scales, so that the three show how the work grows with the
// parts), such stars of 1000 and 2000 whose spokes start within the tolerance of the centre, and
// every rule type at once over fans, the zig-zag and the comb.
// Counters: engine_ms (the dense shape), baseline_ms (the spread one) and ratio. Target:
// engine_ms <= 250 each. Measured (Release, a shared 8-core machine): star 6 ms (spread 7), zig-zag
// 5 ms (0.2), zig-zag road and parcel 135 ms (51) when refused, 5.7 s (0.16) since it settles
// (most of it GEOS noding in the rule checks of the settled parcel), 1.1 s (63 ms) since the
// restarted passes look for crossings once their places are in, 0.45 to 0.6 s (65 ms) since its
// parcel, folded onto itself, is written back simplified (1.9 to 2.3 s just before), comb 5 ms
// (0.6); through a topology on a file the star took 2 s and the zig-zag road and parcel 15 s before
// (sanitizers: 6 s and 60 s). The stars of 2000, 4000 and 8000: 0.4, 1.7 and 7.9 s when every pair of spokes was
// tried (growing as the
// count to the power 2.1), 30, 62 and 131 ms since pairs of segments sharing an end are settled
// at their shared end (power 1.1); the spread stars, whose long spokes share no end and whose boxes
// all meet, 34, 135 and 570 ms either way. Fuzzy stars of 1000 and 2000 (FuzzyStar: CrowdedStar
// with its spokes starting within the tolerance of the centre): refused ({8, 1}) after 32 passes,
// 4.0 and 7.8 s, when the crossings of spokes whose starts were about to merge were put on both;
// 21 and 68 ms since they are not (two passes, as the star of 1000 whose spokes meet at one point).
// Every rule type at once (EveryRule: roads, parcels, wells, trails and blocks) over a fan of 500
// and of 2000 parts 5 long (Fan), the zig-zag road and the comb, each with its copy, a square
// across it and wells: the fan of 500 took 6.1 s (12.7 s on a busier machine), the fan of 2000
// minutes (its square's buffer of the fan alone 9 minutes), the zig-zag 0.2 s and the comb 34 ms
// when lines were overlaid and buffered whole; 111 ms, 2.15 s, 80 ms and 57 ms when they no longer
// were and each of the integration's 13 passes over the fan of 2000 walked its 4.6 million meeting
// boxes again; 64 ms, 0.64 s, 66 ms and 52 ms since a pass looks again only at what moved
// (CandidateCache) and the point rules settle most segments in doubles; 55 ms, 0.53 s, 57 ms and
// 43 ms since a point's distance to a shape goes through the shape's prepared index and a pass
// finds its clusters for the crossing test only when it meets a crossing. The fan grows about as
// the count to the power 1.6: boxes of long spokes side by side meet by the square of their count.
// A random fan of 61 two-vertex parts by its copy a tolerance away (rules 39 and 40: a user's fan,
// RandomFan), whose spokes the integration cracks into a mesh of short segments many of them share:
// 11.9 s (and 159 MB at the peak of the whole run) when every overlapping pair's piece went into
// one GEOS union; 33 ms (24 MB) since overlaps on one line are found in one sweep along it.
// Denser random fans of 750 parts (1,500 vertices; the users' fans have 600 to 1,700): by its copy
// (rules 39 and 40) and under every rule type (beside a square, with a well at every vertex); the
// spread fan's long spokes cross each other some 100,000 times. Fans of 850 by their copy took 8.6 s
// dense and 215 s spread (417 MB at the peak of the run) when the integration tested each new
// crossing against every crossing taken before it and every vertex near it; 1.9 s and 31 s once it
// asked by cells and stopped at the first vertex near. Under every rule type the spread fan of 850
// then took more than 10 minutes: restarted, its passes put in one crossing a pass along two spokes
// within the tolerance of each other for a few units (650 passes over 400,000 vertices), until the
// crossings were looked for once the pass's places were in. The fans of 750 now: by its copy 1.0 s
// dense, 16 s spread (204 MB); every rule 0.9 s and 12 s (243 MB). The spread fans' time follows
// their crossings (about 300,000 vertices integrated, each pass sorting them all). Spread, 14.3 and
// 11.5 s became 35.4 and 22.4 s (29.5 and 23.4 s on a quieter machine) once the integration held
// every vertex within reach of what it stands for: the fan by its copy no longer has a vertex gone
// too far at pass 8, which started the restart there, so its passes run on to the 32nd without
// settling (each puts in a few crossings more) before the restart all the same, whose result alone
// is written (traced: passes 1 to 8 12.0 s, 9 to 32 18.0 s, the restart 3.3 s). 21.1 and 17.7 s
// (212 MB by its copy) since a pass costs less: the candidate cache keeps its index of every target
// from pass to pass and finds values in a flat table, and the sorts sort keys made once (passes 1
// to 8 8.4 s, 9 to 32 10.1 s, the restart 2.4 s). Of the passes now: the clusters 31 % (an index of
// every vertex, twice a pass), crossings 24 %, vertices near segments 21 %, holding moves within
// reach 8 %; the restart 9 %, the rule checks 4 %. The passes after the 8th, thrown away, are the
// rest of the difference: ending them sooner would change what a scene settling late is given.
// Roads of 3000 and 12000 two-vertex parts on one slanted line (rules 39 and 40: OnOneLine, copies
// and stretches cracked into a mesh of pieces, some hundreds at each of its 64 places): 17.9 and
// 295 s (1.16 GB at the peak of the 12000's run) when segments on one line were tried pair by pair,
// the dense one's pieces a rounding off one another at every place; 1.2 and 37.6 s (294 MB) since
// segments on one exact line are swept along it and spokes on different exact lines meet at their
// shared point alone, the rule checks no longer to be seen in a profile: the rest is the
// integration's, as all of the spread ones' time (17.0 and 294 s before, 12.6 and 211 s since);
// 0.57 and 8.7 s (293 MB), spread 9.8 and 174 s, once the integration asked by cells; the spread
// ones 0.29 and 1.5 s since its crossing search passes over segments exactly on one line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "bench_samples.h"
#include "bench_size.h"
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

// `count` spokes 5 long meeting at one point (dense) or starting `count` / 500 from it (spread: their
// starts 0.0126 apart).
std::vector<Points> Fan(int count, double step) { return Star(count, step > 0.01 ? count / 500.0 : 0, 5); }

// `count` spokes from within 0.015 (one and a half tolerances) of (250, 250), their starts on a grid
// of 0.003, their ends anywhere within 0.5 of it (from a fixed seed): a user's fan of two-vertex
// parts (dense, `step` 0.004; spread 250 times as large). Crossing one another near the centre,
// its spokes are cracked and clustered there into a mesh of short segments many of them share.
std::vector<Points> RandomFan(int count, double step) {
  const double scale = step / 0.004;  // spread: 250 times as large, its starts 0.75 apart
  std::mt19937 random(61);
  std::uniform_int_distribution<int> start(-2, 2);
  std::uniform_real_distribution<double> end(-0.5, 0.5);
  std::vector<Points> fan;
  while (int(fan.size()) < count) {
    const double x = end(random), y = end(random);
    if (x * x + y * y > 0.25) continue;
    fan.push_back({{250 + 0.003 * scale * start(random), 250 + 0.003 * scale * start(random)},
                   {250 + scale * x, 250 + scale * y}});
  }
  return fan;
}

// `count` two-vertex parts on the line through (100, 100) rising 1 for 3 across: random stretches of
// 1 to 8 steps between 64 places `step` apart along it (from a fixed seed), so that every place is
// the end of some hundreds of parts, copies of one another by the dozen, which the integration
// cracks into a mesh of short pieces on one line, as many at each place as the parts over it.
std::vector<Points> OnOneLine(int count, double step) {
  std::mt19937 random(39);
  std::uniform_int_distribution<int> start(0, 55), length(1, 8);
  const auto at = [&](int place) { return std::pair{100 + 3 * step * place, 100 + step * place}; };
  std::vector<Points> parts;
  for (int i = 0; i < count; ++i) {
    const int from = start(random), to = from + length(random);
    parts.push_back(i % 2 ? Points{at(to), at(from)} : Points{at(from), at(to)});
  }
  return parts;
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

// What one validation reads: one feature of its parts in each class (roads and trails lines,
// parcels and blocks polygons; none when empty) and a well at each point of `wells`.
struct Layout {
  std::vector<Points> roads, parcels, trails, blocks;
  Points wells;
};

// `roads` and `parcels` alone.
Layout Alone(std::vector<Points> roads, std::vector<Points> parcels = {}) {
  Layout layout;
  layout.roads = std::move(roads);
  layout.parcels = std::move(parcels);
  return layout;
}

// A rule instance: its type and its origin and destination class numbers (1 roads, 2 parcels, 3
// wells, 4 trails, 5 blocks; destination 0: the origin).
struct Rule {
  int32_t type, origin, destination = 0;
};

// Every rule type at once, each between the classes of the kinds it reads; a rule between two
// classes of one kind from roads to trails or from parcels to blocks.
std::vector<Rule> EveryRule() {
  const auto number = [](int32_t kind, bool second) {
    return kind == GK_CLASS_POLYLINE ? (second ? 4 : 1) : kind == GK_CLASS_POLYGON ? (second ? 5 : 2) : 3;
  };
  std::vector<Rule> rules;
  for (const auto& [type, origin, destination] : test_support::kEveryRuleType)
    rules.push_back({type, number(origin, false), destination ? number(destination, destination == origin) : 0});
  return rules;
}

// The dense line `lines` under every rule: as a road and as a trail, beside a parcel and a block
// whose square (`x`, `y`) to (`x` + 6, `y` + 6) its parts cross, with a well at each of its vertices.
Layout LinesAmong(std::vector<Points> lines, double x, double y) {
  const Points square{{x, y}, {x, y + 6}, {x + 6, y + 6}, {x + 6, y}, {x, y}};
  Points wells;
  for (const Points& part : lines) wells.insert(wells.end(), part.begin(), part.end());
  return {lines, {square}, lines, {square}, wells};
}

// The dense polygon `rings` under every rule: as a parcel and as a block, its rings as a road and
// a trail, with a well at each of its vertices.
Layout PolygonAmong(std::vector<Points> rings) {
  Points wells;
  for (const Points& ring : rings) wells.insert(wells.end(), ring.begin(), ring.end() - 1);
  return {rings, rings, rings, rings, wells};
}

// `fan` as a road, and moved by (0.006, 0.008) as a trail: its copy a tolerance (0.01) away, whose
// spokes the integration brings onto its own.
Layout FanByItsCopy(std::vector<Points> fan) {
  Layout layout;
  layout.trails = fan;
  for (Points& part : layout.trails)
    for (auto& [x, y] : part) x += 0.006, y += 0.008;
  layout.roads = std::move(fan);
  return layout;
}

// The engine's status of validating `layout` with `rules`.
GK_Status ValidateDense(const Layout& layout, const std::vector<Rule>& rules) {
  test_support::EngineHarness harness;
  harness.params.cluster_tolerance = 0.01;
  harness.AddClass("roads", GK_CLASS_POLYLINE);
  harness.AddClass("parcels", GK_CLASS_POLYGON);
  harness.AddClass("wells", GK_CLASS_POINT);
  harness.AddClass("trails", GK_CLASS_POLYLINE);
  harness.AddClass("blocks", GK_CLASS_POLYGON);
  harness.AddClass("point errors", GK_CLASS_POINT_ERRORS);
  harness.AddClass("line errors", GK_CLASS_LINE_ERRORS);
  harness.AddClass("polygon errors", GK_CLASS_POLYGON_ERRORS);
  const std::pair<const std::vector<Points>*, int32_t> features[] = {
      {&layout.roads, kGeometryPolyline}, {&layout.parcels, kGeometryPolygon}, {nullptr, 0},
      {&layout.trails, kGeometryPolyline}, {&layout.blocks, kGeometryPolygon}};
  for (size_t i = 0; i < std::size(features); ++i) {
    const auto& [parts, type] = features[i];
    if (parts && !parts->empty()) harness.classes[i].features.emplace_back(1, ShapeOf(type, *parts));
  }
  int32_t well = 0;
  for (const auto& [x, y] : layout.wells) harness.classes[2].features.emplace_back(++well, test_support::PointBuffer(x, y));
  std::vector<GK_RuleInstance> instances;
  for (const auto& [type, origin, destination] : rules)
    instances.push_back({type, int32_t(instances.size() + 1), origin, destination ? destination : origin, 0, 0, 0, 0});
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
    Layout (*layout)(double step);
    std::vector<Rule> rules;
    GK_Status dense;  // what the dense shape answers
  } cases[] = {
      {"star", [](double step) { return Alone(Star(500, step > 0.01 ? 0.5 : 0, 10)); }, {{40, 1}, {44, 1}}, {0, 0}},
      {"zig-zag", [](double step) { return Alone(ZigZag(step, false)); }, {{39, 1}}, {0, 0}},
      {"zig-zag road and parcel", [](double step) { return Alone(ZigZag(step, false), ZigZag(step, true)); },
       {{3, 2}, {44, 1}}, {0, 0}},
      {"comb", [](double step) { return Alone({}, Comb(step)); }, {{3, 2}, {1, 2}}, {0, 0}},
      {"star of 2000", [](double step) { return Alone(CrowdedStar(2000, step)); }, {{39, 1}, {40, 1}}, {0, 0}},
      {"star of 4000", [](double step) { return Alone(CrowdedStar(4000, step)); }, {{39, 1}, {40, 1}}, {0, 0}},
      {"star of 8000", [](double step) { return Alone(CrowdedStar(8000, step)); }, {{39, 1}, {40, 1}}, {0, 0}},
      {"fuzzy star of 1000", [](double step) { return Alone(FuzzyStar(1000, step)); }, {{39, 1}, {40, 1}}, {0, 0}},
      {"fuzzy star of 2000", [](double step) { return Alone(FuzzyStar(2000, step)); }, {{39, 1}, {40, 1}}, {0, 0}},
      {"fan of 500, every rule", [](double step) { return LinesAmong(Fan(500, step), 247, 247); }, EveryRule(), {0, 0}},
      {"fan of 2000, every rule", [](double step) { return LinesAmong(Fan(2000, step), 247, 247); }, EveryRule(), {0, 0}},
      {"zig-zag, every rule", [](double step) { return LinesAmong(ZigZag(step, false), 99, 101); }, EveryRule(),
       {0, 0}},
      {"comb, every rule", [](double step) { return PolygonAmong(Comb(step)); }, EveryRule(), {0, 0}},
      {"fan of 61 by its copy", [](double step) { return FanByItsCopy(RandomFan(61, step)); }, {{39, 1}, {40, 1}},
       {0, 0}},
      {"fan of 750 by its copy", [](double step) { return FanByItsCopy(RandomFan(BenchSize(750), step)); },
       {{39, 1}, {40, 1}}, {0, 0}},
      {"fan of 750, every rule",
       [](double step) { return LinesAmong(RandomFan(BenchSize(750), step), 249.8, 249.8); }, EveryRule(), {0, 0}},
      {"3000 parts on one line", [](double step) { return Alone(OnOneLine(BenchSize(3000), step)); },
       {{39, 1}, {40, 1}}, {0, 0}},
      {"12000 parts on one line", [](double step) { return Alone(OnOneLine(BenchSize(12000), step)); },
       {{39, 1}, {40, 1}}, {0, 0}},
  };
  const auto& c = cases[state.range(0)];
  state.SetLabel(c.name);
  const Layout dense = c.layout(0.004), spread = c.layout(1.0);
  BenchSamples engine, baseline;
  for (auto _ : state) {
    GK_Status denseStatus{}, spreadStatus{};
    TimeSideBySide(
        engine, [&] { return (denseStatus = ValidateDense(dense, c.rules)) == c.dense; }, baseline,
        [&] { return (spreadStatus = ValidateDense(spread, c.rules)) == GK_Status{0, 0}; });
    if (denseStatus != c.dense || spreadStatus != GK_Status{0, 0}) {
      std::fprintf(stderr, "%s: dense {%d, %d}, spread {%d, %d}\n", c.name, denseStatus.kind, denseStatus.error,
                   spreadStatus.kind, spreadStatus.error);
      std::abort();
    }
  }
  ReportRatio(state, engine, "engine_ms", baseline);
}

BENCHMARK(BM_ValidateDenseShape)->DenseRange(0, 17)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace topoengine_validate_bench
