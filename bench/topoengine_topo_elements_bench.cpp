// The engine's graph elements against GEOS noding the same linework: kPolygonCount polygons of a
// grid of 10 m squares sharing their edges, every hundredth moved a third of a side onto its right
// neighbour (so that their boundaries cross), held by the in-memory harness as one polygon class;
//   - GK_Graph_Get_Topo_Elements over their extent: reading them through the callbacks,
//     integrating them within the cluster tolerance (0.001, on a grid of 1,000 units per metre),
//     cutting the shared edges and nodes with their parents and sides, and handing each out;
//   - GEOSNode of their boundaries: the same shape buffers decoded, each ring made a GEOS line
//     string, all of them one collection, noded.
// Both start from the shape buffers and end with the noded linework; GEOS neither tolerates nor
// rounds, and finds no parents or sides.
//
// Counters (medians over the iterations): elements_ms, baseline_ms and ratio (elements over GEOS);
// elements, the number handed out. Target: ratio <= 5. Measured once (Release, a shared 8-core
// machine under load, 10,000 polygons, 30,888 elements): 600 ms against 276 ms, ratio 2.2.
//
// KESTRUM_BENCH_SMALL divides the polygon count by 100.
#include <benchmark/benchmark.h>

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <cmath>
#include <vector>

#include "bench_samples.h"
#include "bench_size.h"
#include "geometry/shape_codec.h"
#include "test_support/engine_harness.h"

namespace topoengine_topo_elements_bench {

const int kPolygonCount = BenchSize(10000);
constexpr double kSide = 10.0;
constexpr int kShiftEvery = 100;

struct Grid {
  std::vector<std::vector<uint8_t>> buffers;
  GK_Mbr extent;
};

const Grid& PolygonGrid() {
  static const Grid grid = [] {
    Grid made;
    const int columns = int(std::ceil(std::sqrt(double(kPolygonCount))));
    for (int i = 0; i < kPolygonCount; ++i) {
      const double x = (i % columns) * kSide + (i % kShiftEvery == kShiftEvery / 2 ? kSide / 3 : 0);
      const double y = (i / columns) * kSide;
      made.buffers.push_back(test_support::RectangleBuffer(x, y, x + kSide, y + kSide));
    }
    made.extent = {-kSide, -kSide, (columns + 1) * kSide, (kPolygonCount / columns + 2) * kSide};
    return made;
  }();
  return grid;
}

// Each ring of every buffer as a GEOS line string, all in one collection, noded.
bool NodeWithGeos(GEOSContextHandle_t h, const Grid& grid) {
  std::vector<GEOSGeometry*> rings;
  for (const auto& buffer : grid.buffers) {
    geometry::Shape shape(kGeometryPolygon);
    if (FAILED(geometry::DecodeShape(buffer.data(), buffer.size(), &shape))) return false;
    for (size_t p = 0; p < shape.parts.size(); ++p) {
      const size_t first = shape.PartStart(p), end = shape.PartEnd(p);
      GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(h, unsigned(end - first), 2);
      for (size_t i = first; i < end; ++i)
        GEOSCoordSeq_setXY_r(h, sequence, unsigned(i - first), shape.points[i].x, shape.points[i].y);
      rings.push_back(GEOSGeom_createLineString_r(h, sequence));
    }
  }
  GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, rings.data(), unsigned(rings.size()));
  GEOSGeometry* noded = GEOSNode_r(h, all);
  const bool done = noded && GEOSGetNumGeometries_r(h, noded) > 0;
  if (noded) GEOSGeom_destroy_r(h, noded);
  GEOSGeom_destroy_r(h, all);
  return done;
}

void BM_TopoElementsAgainstGeosNode(benchmark::State& state) {
  const Grid& grid = PolygonGrid();
  test_support::EngineHarness harness;
  auto& parcels = harness.AddClass("parcels", GK_CLASS_POLYGON);
  for (size_t i = 0; i < grid.buffers.size(); ++i) parcels.features.emplace_back(int32_t(i + 1), grid.buffers[i]);
  const GK_Status opened = harness.Open();
  if (opened.kind != 0 || opened.error != 0) {
    state.SkipWithError("the graph did not open");
    return;
  }
  test_support::HarnessClass chains{"chains", GK_CLASS_CHAINS, {}, 0, 0, {}};
  test_support::HarnessClass nodes{"nodes", GK_CLASS_NODES, {}, 0, 0, {}};
  GK_Class edge_class{harness.graph, {}, &chains}, node_class{harness.graph, {}, &nodes};
  GEOSContextHandle_t h = GEOS_init_r();
  BenchSamples measured, baseline;
  int32_t count = 0;
  for (auto _ : state) {
    harness.added.clear();
    harness.calls.clear();
    const bool done = TimeSideBySide(
        measured,
        [&] {
          const GK_Status status =
              GK_Graph_Get_Topo_Elements(&grid.extent, harness.graph, &edge_class, &node_class, &count);
          return status.kind == 0 && status.error == 0;
        },
        baseline, [&] { return NodeWithGeos(h, grid); });
    if (!done) {
      state.SkipWithError("an element build or the noding failed");
      break;
    }
  }
  GEOS_finish_r(h);
  harness.Close();
  ReportRatio(state, measured, "elements_ms", baseline);
  state.counters["elements"] = count;
}
BENCHMARK(BM_TopoElementsAgainstGeosNode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace topoengine_topo_elements_bench
