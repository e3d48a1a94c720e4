// What the network benchmarks lay out: a square grid of unit segments of spacing `spacing` (from
// each node in row order the segment to its right, then the one above it, until `count` are made),
// its nodes as points and segments as lines, the feature dataset they go into (XY units 1000 from
// the origin (-1000, -1000)), PipeNetScene, the pipe network with plain copies of its classes, and
// RebuiltGridScene, that network holding a grid whose elements a rebuild made, with the helpers of
// the benchmarks over it (rows written without the network, edit sessions, a bulk element look-up).
// A failure gives a null pointer, which the benchmark reports.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_objects.h"
#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/logical_network.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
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

// A row of `featureClass` with `shape` written as it is, without the network; its object ID or -1.
inline LONG StoreRowOnly(IGeometryClass* featureClass, IImportedGeometry* shape) {
  InterfacePtr<IFeatureRow> feature;
  LONG oid = -1;
  auto storage = [&] { return InterfacePtr<IRowStorage>::ConstructQuery(feature); };
  if (FAILED(featureClass->CreateFeature(feature.Reset())) || FAILED(feature->SetShape(shape)) || !storage() ||
      FAILED(storage()->StoreNewRow()) || FAILED(feature->OID(&oid)))
    return -1;
  return oid;
}

inline HRESULT StartEditing(IWorkspace* workspace) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  return editing ? editing->StartEditing(VARIANT_FALSE) : E_NOINTERFACE;
}

// Stops editing, saving when `save`; whether it saved.
inline bool StopEditing(IWorkspace* workspace, bool save) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  return editing && SUCCEEDED(editing->StopEditing(save ? VARIANT_TRUE : VARIANT_FALSE)) && save;
}

// The elements of `oids` of class `classId` and `type`, through one bulk look-up.
inline bool ReadElements(ILogicalNetworkBulkLookup* lookup, LONG classId, LONG type, const std::vector<LONG>& oids,
                         std::vector<LONG>* eids) {
  InterfacePtr<IEnumNetworkEID> list;
  if (FAILED(lookup->ElementsOfFeatures(classId, type, LONG(oids.size()), oids.data(), list.Reset())) || !list)
    return false;
  LONG eid = 0;
  while (list->Next(&eid) == S_OK) eids->push_back(eid);
  return true;
}

// PipeNetScene with `count` edges of a grid of spacing `spacing`: each edge a pipe and each node an
// orphan junction, their rows written without the network (and, with `plainCopies`, the same shapes
// as rows of the plain classes), then given their elements by a rebuild over the grid's extent.
// `pipes` is empty when a step failed.
struct RebuiltGridScene : PipeNetScene {
  std::vector<Edge> edges;
  std::vector<LONG> pipeIds;     // by edge
  std::map<Node, LONG> nodeIds;  // orphan junction object IDs by grid node
  LONG pipesId = -1, orphansId = -1;
  int count;
  double spacing;

  RebuiltGridScene(const std::string& file, int edgeCount, double gridSpacing, bool plainCopies)
      : PipeNetScene(file), edges(GridEdges(edgeCount)), count(edgeCount), spacing(gridSpacing) {
    if (!pipes || FAILED(pipes->ObjectClassID(&pipesId)) || FAILED(orphans->ObjectClassID(&orphansId)) ||
        !WriteRows(plainCopies))
      pipes = nullptr;
  }

  // The grid's extent with room around it.
  InterfacePtr<IImportedShape> Extent() const {
    const int side = int(std::ceil(std::sqrt(count / 2.0)));
    auto box = Make<IImportedShape>(CLSID_EnvelopeGeometry);
    box->PutCoords(-1, -1, (side + 1) * spacing + 1, (count / side + 2) * spacing + 1);
    return box;
  }

  // The baseline's element edits straight through the logical network: every element of the grid's
  // features read with one bulk look-up per class and deleted (DeleteGridElements), then a junction
  // per node and an edge per pipe between the junctions of its end nodes, known from the grid
  // (AddGridElements). Whether every call succeeded.
  bool DeleteGridElements() {
    auto lookup = InterfacePtr<ILogicalNetworkBulkLookup>::ConstructQuery(Logical());
    auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(Logical());
    std::vector<LONG> nodeOids, junctions, edgeEids;
    for (const auto& [node, oid] : nodeIds) nodeOids.push_back(oid);
    return lookup && edit && ReadElements(lookup.Get(), orphansId, 1, nodeOids, &junctions) &&
           ReadElements(lookup.Get(), pipesId, 2, pipeIds, &edgeEids) &&
           SUCCEEDED(edit->DeleteElements(1, LONG(junctions.size()), junctions.data())) &&
           SUCCEEDED(edit->DeleteElements(2, LONG(edgeEids.size()), edgeEids.data()));
  }
  bool AddGridElements() {
    auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(Logical());
    auto descriptor = Make<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor);
    bool done = edit && ids;
    std::map<Node, LONG> junctionAt;
    for (const auto& [node, oid] : nodeIds) {
      LONG eid = 0;
      done = done && SUCCEEDED(descriptor->SetElementType(1)) && SUCCEEDED(descriptor->SetUserClassID(orphansId)) &&
             SUCCEEDED(descriptor->SetUserID(oid)) && SUCCEEDED(descriptor->SetUserSubID(0)) &&
             SUCCEEDED(edit->AddJunction(ids.Get(), &eid));
      junctionAt[node] = eid;
    }
    for (size_t i = 0; i < edges.size(); ++i) {
      LONG eid = 0;
      done = done && SUCCEEDED(descriptor->SetElementType(2)) && SUCCEEDED(descriptor->SetUserClassID(pipesId)) &&
             SUCCEEDED(descriptor->SetUserID(pipeIds[i])) && SUCCEEDED(descriptor->SetUserSubID(0)) &&
             SUCCEEDED(edit->AddEdge(ids.Get(), junctionAt[edges[i].first], junctionAt[edges[i].second], &eid));
    }
    return done;
  }

 private:
  InterfacePtr<IUnknown> Logical() const {
    InterfacePtr<IUnknown> logical;
    if (FAILED(network->GetLogicalNetwork(logical.Reset()))) return nullptr;
    return logical;
  }

  bool WriteRows(bool plainCopies) {
    if (FAILED(StartEditing(geodatabase.workspace.Get()))) return false;
    bool written = true;
    for (const Edge& edge : edges) {
      pipeIds.push_back(StoreRowOnly(pipes.Get(), GridLine(edge, spacing).Get()));
      written = written && pipeIds.back() >= 0 &&
                (!plainCopies || StoreNewFeature(plainPipes.Get(), GridLine(edge, spacing).Get()) >= 0);
      for (const Node& node : {edge.first, edge.second}) {
        if (nodeIds.count(node)) continue;
        nodeIds[node] = StoreRowOnly(orphans.Get(), GridPoint(node, spacing).Get());
        written = written && nodeIds[node] >= 0 &&
                  (!plainCopies || StoreNewFeature(plainNodes.Get(), GridPoint(node, spacing).Get()) >= 0);
      }
    }
    auto tools = InterfacePtr<INetworkConnectivityTools>::ConstructQuery(network);
    written = written && tools && SUCCEEDED(tools->RebuildConnectivity(Extent().Get()));
    return StopEditing(geodatabase.workspace.Get(), written);
  }
};

}  // namespace network_grid
