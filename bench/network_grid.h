// What the network benchmarks lay out: a square grid of unit segments of spacing `spacing` (from
// each node in row order the segment to its right, then the one above it, until `count` are made),
// its nodes as points and segments as lines, the feature dataset they go into (XY units 1000 from
// the origin (-1000, -1000)), and PipeNetScene, the pipe network with plain copies of its classes.
// A failure gives a null pointer, which the benchmark reports.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "com/class_ids.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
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

// A fresh geodatabase file `file` with the feature dataset "Water" holding the simple edge class
// "Pipes" (feature type 8, an "Enabled" field) made a member of the utility network "PipeNet" (which
// makes the orphan junction class "PipeNet_Junctions") and the plain classes "PlainPipes" (lines)
// and "PlainNodes" (points), opened again with the network's members linked to it. `pipes` is empty
// when a step failed.
struct PipeNetScene {
  test_support::ScratchGeodatabase geodatabase;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IGeometryClass> pipes, orphans, plainPipes, plainNodes;

  explicit PipeNetScene(const std::string& file) : geodatabase(file) {
    if (!Build()) return;
    network = nullptr;
    if (!geodatabase.Reopen() || !Open())
      pipes = nullptr;
  }

 private:
  static constexpr const char16_t* kNetworkName = u"PipeNet";

  bool Build() {
    InterfacePtr<IFeatureDataset> dataset = MakeGridDataset(geodatabase, u"Water");
    if (!dataset) return false;
    InterfacePtr<IGeometryClass> made;
    if (FAILED(dataset->CreateFeatureClassInDataset(BString(u"Pipes"), FeatureFields(kGeometryPolyline, true).Get(),
                                                    &CLSID_SimpleEdgeFeature, nullptr, 8, BString(u"SHAPE"), nullptr,
                                                    made.Reset())))
      return false;
    for (const auto& [name, type] : {std::pair{u"PlainPipes", kGeometryPolyline}, std::pair{u"PlainNodes", kGeometryPoint}}) {
      InterfacePtr<IGeometryClass> plain;
      if (FAILED(dataset->CreateFeatureClassInDataset(BString(name), FeatureFields(type, false).Get(), &CLSID_Feature,
                                                      nullptr, 1, BString(u"SHAPE"), nullptr, plain.Reset())))
        return false;
    }
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    return networks && SUCCEEDED(networks->CreateNetworkInDataset(BString(kNetworkName), 1, 0, nullptr, 0, network.Reset())) &&
           SUCCEEDED(network->AddNetworkClass(made.Get(), BString(u"Enabled"), 0, nullptr));
  }

  bool Open() {
    InterfacePtr<IFeatureDataset> dataset;
    if (FAILED(geodatabase.Access()->OpenFeatureDataset(BString(u"Water"), dataset.Reset()))) return false;
    auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(dataset);
    InterfacePtr<IEnumDatasetClasses> edges;
    if (!networks || FAILED(networks->NetworkByName(BString(kNetworkName), network.Reset())) ||
        FAILED(network->GetMemberClassesOfType(8, edges.Reset())) || edges->Next(pipes.Reset()) != S_OK ||
        FAILED(network->GetOrphanJunctionClass(orphans.Reset())))
      return false;
    // Opening the network does not link its member classes to it, as the open of a member class is to.
    auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
    if (!maintenance || FAILED(maintenance->AttachNetworkClass(pipes.Get())) ||
        FAILED(maintenance->AttachNetworkClass(orphans.Get())))
      return false;
    const char16_t* names[] = {u"PlainPipes", u"PlainNodes"};
    InterfacePtr<IGeometryClass>* plain[] = {&plainPipes, &plainNodes};
    for (int i = 0; i < 2; ++i) {
      InterfacePtr<IRowTable> table;
      if (FAILED(geodatabase.Access()->OpenTable(BString(names[i]), table.Reset())) ||
          FAILED(plain[i]->QueryFrom(table.Get())))
        return false;
    }
    return true;
  }
};

}  // namespace network_grid
