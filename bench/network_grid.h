// What the network benchmarks lay out: a square grid of unit segments of spacing `spacing` (from
// each node in row order the segment to its right, then the one above it, until `count` are made),
// its nodes as points and segments as lines, and the feature dataset they go into (XY units 1000
// from the origin (-1000, -1000)). A failure gives a null pointer, which the benchmark reports.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "com/class_ids.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/datasets.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "wendle/bstring.h"

namespace network_grid {

using Node = std::pair<int, int>;
using Edge = std::pair<Node, Node>;

inline std::vector<Edge> GridEdges(int count) {
  const int side = int(std::ceil(std::sqrt(count / 2.0)));
  std::vector<Edge> edges;
  for (int y = 0; int(edges.size()) < count; ++y)
    for (int x = 0; x < side && int(edges.size()) < count; ++x) {
      edges.push_back({{x, y}, {x + 1, y}});
      if (int(edges.size()) < count) edges.push_back({{x, y}, {x, y + 1}});
    }
  return edges;
}

inline InterfacePtr<IImportedGeometry> GridPoint(const Node& node, double spacing) {
  auto point = Make<IPointCoords>(CLSID_PointGeometry);
  point->PutCoords(node.first * spacing, node.second * spacing);
  return InterfacePtr<IImportedGeometry>::ConstructQuery(point);
}

inline InterfacePtr<IImportedGeometry> GridLine(const Edge& edge, double spacing) {
  auto line = Make<IPointSequence>(CLSID_LineGeometry);
  for (const Node& node : {edge.first, edge.second})
    line->AddPoint(InterfacePtr<IPointCoords>::ConstructQuery(GridPoint(node, spacing)).Get());
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

// The feature dataset `name` made in `geodatabase` and opened.
inline InterfacePtr<IFeatureDataset> MakeGridDataset(test_support::ScratchGeodatabase& geodatabase,
                                                     const char16_t* name) {
  auto reference = Make<ISpatialReference>(CLSID_SpatialReference);
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  auto* workspace = dynamic_cast<SqliteWorkspace*>(geodatabase.workspace.Get());
  InterfacePtr<IFeatureDataset> dataset;
  if (!precision || FAILED(precision->SetXYOriginAndUnits(-1000, -1000, 1000)) || !workspace ||
      FAILED(workspace->CreateFeatureDataset(BString(name), reference.Get(), nullptr)) ||
      FAILED(geodatabase.Access()->OpenFeatureDataset(BString(name), dataset.Reset())))
    return nullptr;
  return dataset;
}

}  // namespace network_grid
