// The polygons of the overlap benchmarks and the baseline they are measured against: GEOS finding
// the same overlaps directly.
//
// The layout: kSide by kSide squares of kCell units sharing their edges (kSide² = 10,000, a hundredth
// with KESTRUM_BENCH_SMALL); 1 % of them (chosen from a fixed seed, never in the last column)
// shifted by kShift units onto their right-hand neighbour, so that each shifted square overlaps
// one neighbour: ExpectedOverlaps() of them.
//
// The baseline (GeosOverlaps): the polygons made from their coordinates, an STRtree over them, and
// for each pair of candidates an intersects test and then the interior-overlap relate ("2********").
#pragma once

#ifndef GEOS_USE_ONLY_R_API
#define GEOS_USE_ONLY_R_API
#endif
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <set>
#include <vector>

#include "bench_size.h"

namespace overlap_grid {

inline const int kSide = int(std::lround(std::sqrt(double(BenchSize<int>(10000)))));
constexpr double kCell = 10.0;
constexpr double kShift = 3.0;

struct Square {
  double xmin, ymin;  // the square reaches kCell further in x and y
};

inline const std::vector<Square>& Squares() {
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

inline size_t ExpectedOverlaps() { return size_t(std::max(1, kSide * kSide / 100)); }

// The far corner of the grid in x and y: every square lies between (0, 0) and it.
inline double GridEdge() { return kSide * kCell + kShift; }

inline GEOSGeometry* SquareGeometry(GEOSContextHandle_t context, const Square& square) {
  GEOSCoordSequence* ring = GEOSCoordSeq_create_r(context, 5, 2);
  const double xs[] = {square.xmin, square.xmin, square.xmin + kCell, square.xmin + kCell, square.xmin};
  const double ys[] = {square.ymin, square.ymin + kCell, square.ymin + kCell, square.ymin, square.ymin};
  for (unsigned i = 0; i < 5; ++i) GEOSCoordSeq_setXY_r(context, ring, i, xs[i], ys[i]);
  return GEOSGeom_createPolygon_r(context, GEOSGeom_createLinearRing_r(context, ring), nullptr, 0);
}

// GEOS directly: make the polygons, index them, test each pair of candidates; the overlaps found.
inline size_t GeosOverlaps() {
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

}  // namespace overlap_grid
